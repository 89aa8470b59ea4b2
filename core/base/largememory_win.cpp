#include "largememory.h"

namespace zef {

// Large pages on Windows need a privilege that a user's account lacks.
void *allocateLarge(std::size_t bytes)
{
    return ::operator new(bytes);
}

void freeLarge(void *memory, std::size_t) noexcept
{
    ::operator delete(memory);
}

} // namespace zef
