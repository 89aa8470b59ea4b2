#pragma once

// Memory for buffers of megabytes that are filled whole right away (all the
// values of a field, 8 MB at 0.25 degrees). The first pass over fresh memory
// takes a page fault every 4 KB, and a fault costs microseconds: on Linux
// such a buffer is mapped in 2 MB pages where the system grants them (4
// faults for 8 MB, not 2048); elsewhere it comes from the usual heap.

#include <cstddef>
#include <new>

namespace zef {

// Throws std::bad_alloc.
void *allocateLarge(std::size_t bytes);
void freeLarge(void *memory, std::size_t bytes) noexcept;

// For std::vector: large blocks from allocateLarge, small ones from the
// heap, and elements that a resize adds left uninitialised, as they are
// written over next.
template <class T>
class LargeMemoryAllocator {
public:
    using value_type = T;
    static constexpr std::size_t largeBytes = std::size_t(1) << 21;

    LargeMemoryAllocator() = default;
    template <class U>
    LargeMemoryAllocator(const LargeMemoryAllocator<U> &) noexcept
    {
    }

    T *allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        const std::size_t bytes = count * sizeof(T);
        return static_cast<T *>(bytes >= largeBytes ? allocateLarge(bytes) : ::operator new(bytes));
    }
    void deallocate(T *memory, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes >= largeBytes)
            freeLarge(memory, bytes);
        else
            ::operator delete(memory);
    }

    template <class U>
    void construct(U *at) noexcept
    {
        ::new (static_cast<void *>(at)) U;
    }
    template <class U, class... Args>
    void construct(U *at, Args &&...args)
    {
        ::new (static_cast<void *>(at)) U(static_cast<Args &&>(args)...);
    }

    template <class U>
    friend bool operator==(const LargeMemoryAllocator &, const LargeMemoryAllocator<U> &) noexcept
    {
        return true;
    }
};

} // namespace zef
