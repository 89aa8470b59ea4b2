#include "mappedfile.h"

#include "error.h"
#include "textfile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zef {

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

} // namespace zef
