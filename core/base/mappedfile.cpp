#include "mappedfile.h"

#include "error.h"
#include "textfile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zef {

#ifdef _WIN32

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

#else

MappedFile::MappedFile(const std::filesystem::path &path) : path_(path)
{
    errno = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwFileError(errno, path, true);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        throwFileError(EISDIR, path, true);
    }
    size_ = std::size_t(status.st_size);
    if (size_ != 0) {
        void *at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED) {
            int err = errno;
            ::close(fd);
            throwFileError(err, path, true);
        }
        data_ = static_cast<unsigned char *>(at);
        ::madvise(at, size_, MADV_SEQUENTIAL);
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (data_)
        ::munmap(data_, size_);
}

void MappedFile::release(std::size_t offset, std::size_t length) const noexcept
{
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    if (offset >= size_)
        return;
    std::size_t end = offset + std::min(length, size_ - offset);
    std::size_t first = (offset + page - 1) / page * page;
    std::size_t last = end == size_ ? end : end / page * page;
    if (last > first)
        ::madvise(data_ + first, last - first, MADV_DONTNEED);
}

#endif

} // namespace zef
