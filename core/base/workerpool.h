#pragma once

// A few threads that run queued tasks, for work that splits into pieces that
// share nothing while they run: the fields of a GRIB file in the probe
// program, the forecast slots and the result files' pieces of a conversion.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace zef {

// The cores this process may run on: on Linux those of its CPU affinity
// (a container or `taskset` may allow fewer than the machine has), else the
// machine's. At least 1.
unsigned availableCores();

// The threads for such work: the available cores, at most `cap`, at least 1.
unsigned workerThreads(unsigned cap);

// The conversion's threads, where the machine has them: its work comes in
// fifteen slots at most, and reading the table and writing each file, one
// piece at a time, set the pace well before that many.
inline constexpr unsigned maxConversionThreads = 8;

// The threads for a conversion step over a grid of `points` points: as many
// as asked for, or with 0 as the machine has (at most maxConversionThreads)
// but no more than one per 4096 points, so that a small zone runs on the
// caller's thread alone and starts none.
unsigned conversionThreads(unsigned requested, std::size_t points);

class WorkerPool {
public:
    // With one thread or none, run() does each task at once in the caller's
    // thread. Should the system refuse a thread, the pool makes do with fewer.
    explicit WorkerPool(unsigned threads);
    // Waits for the tasks that are running; those still queued are dropped,
    // their futures then report a broken promise.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    // The future ends with the task and carries what it throws.
    std::future<void> run(std::function<void()> task);

    unsigned threads() const { return threads_.empty() ? 1u : static_cast<unsigned>(threads_.size()); }

private:
    void work();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
    bool stopping_ = false;
};

// Tasks numbered 0, 1, 2, ... in the order they are started, run on a pool
// and finished in that order: finish(i) runs right after task i, on the
// thread that ran it, once finish(i - 1) has run, so the finishing steps (the
// writes to one file) take turns while the caller goes on. At most
// `inFlight` tasks are started and not yet finished, so a task may reuse the
// buffers of task i - inFlight. The first error, of a task or of its finish,
// is raised to the caller by the call that would take that task back; no
// finish runs after it.
class TasksInOrder {
public:
    TasksInOrder(WorkerPool &pool, std::size_t inFlight, std::function<void(std::size_t)> finish);
    // Waits for every task started, whatever became of the others.
    ~TasksInOrder();
    TasksInOrder(const TasksInOrder &) = delete;
    TasksInOrder &operator=(const TasksInOrder &) = delete;

    // Takes back the tasks that are finished, and waits for more until
    // another may start: the buffers of task started() - inFlight are then
    // free for the next.
    void makeRoom();
    // Starts the next task, after makeRoom().
    void start(std::function<void()> task);
    // Waits until every task started is finished.
    void finishAll();
    // For a fault the caller met after starting the tasks so far, which all
    // come before it: the first of them that fails has the fault to report,
    // so this raises its error, if one does. Does nothing after an error of
    // the tasks' own.
    void raiseEarlierError();

    std::size_t started() const { return done_.size(); }

private:
    void takeBack();

    WorkerPool &pool_;
    std::size_t inFlight_;
    std::function<void(std::size_t)> finish_;
    std::vector<std::future<void>> done_;
    std::size_t takenBack_ = 0;
    bool taskErrorRaised_ = false; // takeBack() has raised a task's own error

    std::mutex turnMutex_;
    std::condition_variable turnPassed_;
    std::size_t turn_ = 0;  // the task whose finish is next
    bool broken_ = false;   // a task or a finish has failed
};

} // namespace zef
