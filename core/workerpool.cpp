#include "workerpool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace zef {

unsigned workerThreads(unsigned cap)
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, std::max(cap, 1u));
}

WorkerPool::WorkerPool(unsigned threads)
{
    if (threads <= 1)
        return;
    threads_.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            threads_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // One worker still does the whole job, a little later.
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

std::future<void> WorkerPool::run(std::function<void()> task)
{
    std::packaged_task<void()> job(std::move(task));
    std::future<void> done = job.get_future();
    if (threads_.empty()) {
        job();
        return done;
    }
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return done;
}

void WorkerPool::work()
{
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job();
    }
}

TasksInOrder::TasksInOrder(WorkerPool &pool, std::size_t inFlight, std::function<void(std::size_t)> finish)
    : pool_(pool), inFlight_(std::max<std::size_t>(inFlight, 1)), finish_(std::move(finish))
{
}

void TasksInOrder::makeRoom()
{
    while (finished_ < done_.size()
           && (done_.size() - finished_ >= inFlight_
               || done_[finished_].wait_for(std::chrono::seconds(0)) == std::future_status::ready))
        finishNext();
}

void TasksInOrder::start(std::function<void()> task)
{
    makeRoom();
    done_.push_back(pool_.run(std::move(task)));
}

void TasksInOrder::finishAll()
{
    while (finished_ < done_.size())
        finishNext();
}

void TasksInOrder::raiseEarlierError()
{
    if (failed_)
        return;
    for (; finished_ < done_.size(); ++finished_)
        done_[finished_].get();
}

void TasksInOrder::finishNext()
{
    failed_ = true;
    done_[finished_].get();
    finish_(finished_++);
    failed_ = false;
}

} // namespace zef
