#include "largememory.h"

#include <cstdint>

#include <sys/mman.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEF_LEAK_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZEF_LEAK_SANITIZER 1
#endif
#ifdef ZEF_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace zef {
namespace {

constexpr std::size_t largePage = std::size_t(1) << 21;

std::size_t roundedUp(std::size_t bytes)
{
    return (bytes + largePage - 1) / largePage * largePage;
}

} // namespace

void *allocateLarge(std::size_t bytes)
{
    const std::size_t length = roundedUp(bytes);
    if (length < bytes || length + largePage < length)
        throw std::bad_alloc();
    // A large page needs an address that is a multiple of its size: one page
    // more is mapped, and what lies outside the aligned part is given back.
    void *mapped = ::mmap(nullptr, length + largePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (begin + largePage - 1) / largePage * largePage;
    if (aligned != begin)
        ::munmap(mapped, aligned - begin);
    if (const std::size_t after = largePage - (aligned - begin); after != 0)
        ::munmap(reinterpret_cast<void *>(aligned + length), after);
    void *memory = reinterpret_cast<void *>(aligned);
#ifdef MADV_HUGEPAGE
    // Only a wish: without large pages the memory is as good, only slower
    // to fill.
    ::madvise(memory, length, MADV_HUGEPAGE);
#endif
#ifdef ZEF_LEAK_SANITIZER
    // The leak checker looks for pointers to the heap in the heap and in
    // the program's own memory, not in mapped pages: what ecCodes keeps
    // there would pass for leaks.
    __lsan_register_root_region(memory, length);
#endif
    return memory;
}

void freeLarge(void *memory, std::size_t bytes) noexcept
{
    if (!memory)
        return;
#ifdef ZEF_LEAK_SANITIZER
    __lsan_unregister_root_region(memory, roundedUp(bytes));
#endif
    ::munmap(memory, roundedUp(bytes));
}

} // namespace zef
