#include "workerpool.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#ifdef __linux__
#include <sched.h>
#endif

namespace zef {

unsigned availableCores()
{
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::max(std::thread::hardware_concurrency(), 1u);
}

unsigned workerThreads(unsigned cap)
{
    return std::clamp(availableCores(), 1u, std::max(cap, 1u));
}

unsigned conversionThreads(unsigned requested, std::size_t points)
{
    if (requested > 0)
        return requested;
    const auto useful = static_cast<unsigned>(std::min<std::size_t>(points / 4096, maxConversionThreads));
    return std::min(workerThreads(maxConversionThreads), std::max(useful, 1u));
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

TasksInOrder::~TasksInOrder()
{
    for (std::size_t i = takenBack_; i < done_.size(); ++i)
        if (done_[i].valid())
            done_[i].wait();
}

void TasksInOrder::makeRoom()
{
    while (takenBack_ < done_.size()
           && (done_.size() - takenBack_ >= inFlight_
               || done_[takenBack_].wait_for(std::chrono::seconds(0)) == std::future_status::ready))
        takeBack();
}

void TasksInOrder::start(std::function<void()> task)
{
    makeRoom();
    const std::size_t i = done_.size();
    done_.push_back(pool_.run([this, i, task = std::move(task)] {
        std::exception_ptr error;
        try {
            task();
        } catch (...) {
            error = std::current_exception();
        }
        // Every task takes its turn, even a failed one, so that none waits
        // for a turn that never comes.
        std::unique_lock lock(turnMutex_);
        turnPassed_.wait(lock, [&] { return turn_ == i; });
        if (!error && !broken_) {
            try {
                finish_(i);
            } catch (...) {
                error = std::current_exception();
            }
        }
        broken_ = broken_ || error;
        ++turn_;
        lock.unlock();
        turnPassed_.notify_all();
        if (error)
            std::rethrow_exception(error);
    }));
}

void TasksInOrder::finishAll()
{
    while (takenBack_ < done_.size())
        takeBack();
}

void TasksInOrder::raiseEarlierError()
{
    if (taskErrorRaised_)
        return;
    finishAll();
}

void TasksInOrder::takeBack()
{
    // get() rethrows what the task threw: the flag stays set only then.
    taskErrorRaised_ = true;
    done_[takenBack_].get();
    taskErrorRaised_ = false;
    ++takenBack_;
}

} // namespace zef
