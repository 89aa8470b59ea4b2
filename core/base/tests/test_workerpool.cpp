#include "error.h"
#include "shelf.h"
#include "testutil.h"
#include "workerpool.h"

#include <QTest>

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <iterator>
#include <chrono>
#include <thread>
#include <vector>

class TestWorkerPool : public QObject {
    Q_OBJECT
private slots:
    void finishesInStartOrder_data();
    void finishesInStartOrder();
    void firstErrorStopsLaterFinishes_data();
    void firstErrorStopsLaterFinishes();
    void earlierErrorWinsOverTheCallersFault();
    void threadsFollowTheAllowedCores();
    void shelfLendsEachBufferToOneTaskAtATime();
    void shelfGivesAThreadItsOwnBufferBack();
};

namespace {

// Tasks that take uneven times, so that later ones often end first.
void unevenWork(std::size_t i)
{
    std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 300));
}

// A buffer that tells whether it is destroyed on memory still its own, and
// whether two tasks ever held it at once.
struct Canary {
    static constexpr std::uint64_t alive = 0x5a5a5a5a5a5a5a5aull;
    static inline std::atomic<int> made{0}, destroyedIntact{0}, destroyedOverwritten{0}, usesAtEnd{0};
    std::uint64_t marks[4] = {alive, alive, alive, alive};
    std::atomic<bool> held{false};
    int uses = 0;
    Canary() { ++made; }
    ~Canary()
    {
        const bool intact = std::all_of(std::begin(marks), std::end(marks), [](std::uint64_t m) { return m == alive; });
        ++(intact ? destroyedIntact : destroyedOverwritten);
        usesAtEnd += uses;
    }
};

} // namespace

void TestWorkerPool::finishesInStartOrder_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::newRow("one thread") << 1u;
    QTest::newRow("three threads") << 3u;
    QTest::newRow("eight threads") << 8u;
}

void TestWorkerPool::finishesInStartOrder()
{
    QFETCH(unsigned, threads);
    constexpr std::size_t count = 200;
    std::vector<std::size_t> finished;
    // A task's buffer is busy from its start to its finish; the next task to
    // use it must find it free.
    const std::size_t inFlight = threads + 1;
    std::vector<std::atomic<bool>> busy(inFlight);
    std::atomic<int> reused{0};
    {
        zef::WorkerPool pool(threads);
        QCOMPARE(pool.threads(), threads);
        zef::TasksInOrder tasks(pool, inFlight, [&](std::size_t i) {
            finished.push_back(i);
            busy[i % inFlight] = false;
        });
        for (std::size_t i = 0; i < count; ++i) {
            tasks.makeRoom();
            if (busy[i % inFlight].exchange(true))
                ++reused;
            tasks.start([i] { unevenWork(i); });
        }
        tasks.finishAll();
    }
    QCOMPARE(reused.load(), 0);
    std::vector<std::size_t> expected(count);
    for (std::size_t i = 0; i < count; ++i)
        expected[i] = i;
    QCOMPARE(finished, expected);
}

void TestWorkerPool::firstErrorStopsLaterFinishes_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<bool>("inFinish");
    for (unsigned threads : {1u, 4u}) {
        const QByteArray n = QByteArray::number(threads);
        QTest::newRow("task fails, " + n + " threads") << threads << false;
        QTest::newRow("finish fails, " + n + " threads") << threads << true;
    }
}

void TestWorkerPool::firstErrorStopsLaterFinishes()
{
    QFETCH(unsigned, threads);
    QFETCH(bool, inFinish);
    std::vector<std::size_t> finished;
    std::atomic<std::size_t> ran{0};
    zef::WorkerPool pool(threads);
    const QString error = testutil::errorOf([&] {
        zef::TasksInOrder tasks(pool, threads + 1, [&](std::size_t i) {
            if (inFinish && (i == 5 || i == 9))
                throw zef::Error("finish " + std::to_string(i));
            finished.push_back(i);
        });
        for (std::size_t i = 0; i < 20; ++i)
            tasks.start([&ran, i, inFinish] {
                unevenWork(i);
                ++ran;
                if (!inFinish && (i == 5 || i == 9))
                    throw zef::Error("task " + std::to_string(i));
            });
        tasks.finishAll();
    });
    QCOMPARE(error, inFinish ? QString("finish 5") : QString("task 5"));
    QCOMPARE(finished, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    // The tasks after the error were left to end, not dropped mid-way.
    QVERIFY(ran.load() >= 6);
}

void TestWorkerPool::earlierErrorWinsOverTheCallersFault()
{
    zef::WorkerPool pool(4);
    const QString error = testutil::errorOf([&] {
        zef::TasksInOrder tasks(pool, 5, [](std::size_t) {});
        try {
            for (std::size_t i = 0; i < 4; ++i)
                tasks.start([i] {
                    unevenWork(i * 31);
                    if (i == 2)
                        throw zef::Error("task 2");
                });
            throw zef::Error("the caller's fault after them");
        } catch (...) {
            tasks.raiseEarlierError();
            throw;
        }
    });
    QCOMPARE(error, QString("task 2"));
    const QString callers = testutil::errorOf([&] {
        zef::TasksInOrder tasks(pool, 5, [](std::size_t) {});
        try {
            tasks.start([] {});
            throw zef::Error("the caller's fault");
        } catch (...) {
            tasks.raiseEarlierError();
            throw;
        }
    });
    QCOMPARE(callers, QString("the caller's fault"));
}

// A process held to fewer cores than the machine has (taskset, a container)
// starts no more threads than it may run at once.
void TestWorkerPool::threadsFollowTheAllowedCores()
{
#ifndef __linux__
    QSKIP("CPU affinity is read on Linux only");
#else
    cpu_set_t before;
    QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned held = zef::workerThreads(8);
    const unsigned conversion = zef::conversionThreads(0, 1'000'000);
    QCOMPARE(sched_setaffinity(0, sizeof before, &before), 0);
    QCOMPARE(held, 1u);
    QCOMPARE(conversion, 1u);
    QCOMPARE(zef::availableCores(), unsigned(CPU_COUNT(&before)));
#endif
}

// The tasks' buffers outlive the pool's threads and end whole with the
// shelf: held in thread_local storage, the Windows build destroyed them on
// freed memory as each thread ended.
void TestWorkerPool::shelfLendsEachBufferToOneTaskAtATime()
{
    constexpr unsigned threads = 8;
    constexpr int tasks = 200;
    std::atomic<int> sharedUse{0};
    {
        zef::Shelf<Canary> shelf;
        {
            zef::WorkerPool pool(threads);
            std::vector<std::future<void>> done;
            for (int i = 0; i < tasks; ++i)
                done.push_back(pool.run([&shelf, &sharedUse, i] {
                    const zef::Shelf<Canary>::Taken canary = shelf.take();
                    if (canary->held.exchange(true))
                        ++sharedUse;
                    unevenWork(std::size_t(i));
                    ++canary->uses;
                    canary->held = false;
                }));
            for (std::future<void> &task : done)
                task.get();
        }
        QCOMPARE(sharedUse.load(), 0);
        QVERIFY(shelf.size() >= 1 && shelf.size() <= threads);
        QCOMPARE(std::size_t(Canary::made.load()), shelf.size());
    }
    QCOMPARE(Canary::destroyedOverwritten.load(), 0);
    // Each buffer kept what the tasks before left in it.
    QCOMPARE(Canary::usesAtEnd.load(), tasks);
    QCOMPARE(Canary::destroyedIntact.load(), Canary::made.load());
}

// The buffer still in the thread's cache comes first, whoever gave one
// back since; a thread with none of its own takes the last given back.
void TestWorkerPool::shelfGivesAThreadItsOwnBufferBack()
{
    zef::Shelf<int> shelf;
    {
        const zef::Shelf<int>::Taken first = shelf.take();
        const zef::Shelf<int>::Taken second = shelf.take();
        *first = 1;
        *second = 2;
    } // 2 given back, then 1
    int other = 0;
    std::thread([&shelf, &other] {
        const zef::Shelf<int>::Taken taken = shelf.take();
        other = *taken;
        *taken = 10;
    }).join(); // 10 given back last, by the other thread
    QCOMPARE(other, 1);
    QCOMPARE(*shelf.take(), 2);
    QCOMPARE(shelf.size(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestWorkerPool)
#include "test_workerpool.moc"
