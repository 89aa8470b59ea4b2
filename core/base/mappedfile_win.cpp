#include "mappedfile.h"

#include "error.h"
#include "textfile.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>

namespace zef {

MappedFile::MappedFile(const std::filesystem::path &path) : path_(path)
{
    errno = 0;
    int fd = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        throwFileError(errno, path, true);
    struct _stat64 status {};
    if (_fstat64(fd, &status) != 0 || (status.st_mode & _S_IFDIR)) {
        _close(fd);
        throwFileError(EISDIR, path, true);
    }
    size_ = std::size_t(status.st_size);
    if (size_ != 0) {
        HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        mapping_ = CreateFileMappingW(file, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
        if (mapping_)
            data_ = static_cast<unsigned char *>(MapViewOfFile(mapping_, FILE_MAP_COPY, 0, 0, 0));
        if (!data_) {
            if (mapping_)
                CloseHandle(mapping_);
            _close(fd);
            throw Error(std::system_category().message(int(GetLastError())), displayPath(path));
        }
    }
    _close(fd);
}

MappedFile::~MappedFile()
{
    if (data_)
        UnmapViewOfFile(data_);
    if (mapping_)
        CloseHandle(mapping_);
}

void MappedFile::release(std::size_t, std::size_t) const noexcept
{
    // Windows trims a view's working set by itself under pressure.
}

} // namespace zef
