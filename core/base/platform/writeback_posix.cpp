#include "platform/writeback.h"

#include <fcntl.h>

namespace zef {

void startWriteback(std::FILE *file, std::uint64_t offset, std::uint64_t length) noexcept
{
#ifdef __linux__
    ::sync_file_range(::fileno(file), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
    (void)offset;
    (void)length;
#endif
}

} // namespace zef
