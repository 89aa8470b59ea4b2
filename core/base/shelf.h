#pragma once

// Buffers that the tasks of a pool take and give back, so that each task
// reuses the memory of one that ran before it rather than growing its own:
// there are only ever as many as the tasks running at once. A thread gets
// back the buffer it gave back last where it can, still in its core's cache.
//
// A thread_local buffer would serve as well on Linux, but not in the
// Windows build: under MinGW's emulated thread-local storage a thread's
// thread_local objects are destroyed, as the thread ends, on memory that
// winpthreads has already freed, and a worker's vector then freed whatever
// its stale pointers held (degrib.exe crashed now and then as its pool
// ended). Objects with destructors stay out of thread_local for that.

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zef {

template <class T>
class Shelf {
public:
    // One buffer, the shelf's own until the Taken ends; it keeps what its
    // last user left in it.
    class Taken {
    public:
        T &operator*() const { return *item_; }
        T *operator->() const { return item_.get(); }
        ~Taken() { shelf_.giveBack(std::move(item_)); }
        Taken(const Taken &) = delete;
        Taken &operator=(const Taken &) = delete;

    private:
        friend class Shelf;
        Taken(Shelf &shelf, std::unique_ptr<T> item) : shelf_(shelf), item_(std::move(item)) {}
        Shelf &shelf_;
        std::unique_ptr<T> item_;
    };

    Shelf() = default;
    Shelf(const Shelf &) = delete;
    Shelf &operator=(const Shelf &) = delete;

    // The buffer this thread gave back last, else the one given back last,
    // else a new one; safe on any thread. The shelf must outlive what is
    // taken from it.
    Taken take()
    {
        std::unique_ptr<T> item;
        {
            std::lock_guard lock(mutex_);
            if (!items_.empty()) {
                const std::thread::id self = std::this_thread::get_id();
                auto mine = std::find_if(items_.rbegin(), items_.rend(),
                                         [self](const Item &given) { return given.user == self; });
                auto chosen = mine != items_.rend() ? std::prev(mine.base()) : std::prev(items_.end());
                item = std::move(chosen->item);
                items_.erase(chosen);
            }
        }
        return Taken(*this, item ? std::move(item) : std::make_unique<T>());
    }

    // The buffers given back so far and not taken again.
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    void giveBack(std::unique_ptr<T> item) noexcept
    {
        std::lock_guard lock(mutex_);
        // A full shelf (no memory for one more place) lets the buffer go.
        try {
            items_.push_back({std::move(item), std::this_thread::get_id()});
        } catch (...) {
        }
    }

    struct Item {
        std::unique_ptr<T> item;
        std::thread::id user; // who gave it back
    };
    mutable std::mutex mutex_;
    std::vector<Item> items_;
};

} // namespace zef
