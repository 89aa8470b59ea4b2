#include "fatalexit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

namespace degrib {
namespace {

// The temporary's native name, copied in ahead, for a handler that may not
// allocate.
std::filesystem::path::value_type doomed[4096];
std::atomic<bool> haveDoomed = false;

void writeError(const char *text) noexcept
{
    const std::size_t length = std::strlen(text);
#ifdef _WIN32
    _write(2, text, unsigned(length));
#else
    for (std::size_t written = 0; written < length;) {
        const ssize_t count = ::write(2, text + written, length - written);
        if (count <= 0)
            break;
        written += std::size_t(count);
    }
#endif
}

} // namespace

void removeOnFatalExit(const std::filesystem::path &path)
{
    haveDoomed = false;
    const auto &name = path.native();
    if (name.size() >= std::size(doomed))
        return;
    std::copy(name.begin(), name.end(), doomed);
    doomed[name.size()] = 0;
    haveDoomed = true;
}

void keepOnFatalExit()
{
    haveDoomed = false;
}

void fatalExit(const char *line) noexcept
{
    // One line, from the first thread: the others wait for the end, which
    // is moments away.
    static std::atomic<bool> exiting = false;
    if (exiting.exchange(true))
        for (;;)
            std::atomic_signal_fence(std::memory_order_seq_cst);
    writeError(line);
    if (haveDoomed) {
#ifdef _WIN32
        _wunlink(doomed);
#else
        ::unlink(doomed);
#endif
    }
    std::_Exit(1);
}

} // namespace degrib
