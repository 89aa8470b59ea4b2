#pragma once

// A fixed set of threads that run queued tasks in the order they came. A pool
// of no threads runs each task at once, inside submit().

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace degrib {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    // Drops the tasks not yet started (their futures report a broken
    // promise) and waits for the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The task's result or exception comes through the future.
    template <class Task>
    auto submit(Task task) -> std::future<decltype(task())>
    {
        using Result = decltype(task());
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
        std::future<Result> result = packaged->get_future();
        if (threads_.empty()) {
            (*packaged)();
            return result;
        }
        {
            std::lock_guard lock(mutex_);
            tasks_.emplace_back([packaged] { (*packaged)(); });
        }
        ready_.notify_one();
        return result;
    }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace degrib
