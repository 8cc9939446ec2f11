/*
 * Exercises the dispatch layer end to end: the main queue, the prioritised global queues, serial
 * queues, groups, semaphores and delayed blocks. The test bodies run on the GUI thread, so blocks
 * sent to the main queue get their turn only while a test pumps events, through test::waitUntil or
 * processEvents. Results written on a worker are read only after an atomic flag, a group wait or a
 * sync on the same queue has ordered the two threads. Blocks capture locals by reference, so a
 * test has to see its blocks finish before it returns.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Semaphore.h"
#include "platform/foundation/SerialQueue.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace rr;

namespace {
// The application object must already exist, as its pointer is used unchecked. Workers call this
// too, to compare their own thread with the one the application object lives in.
QThread* guiThread()
{
    return QCoreApplication::instance()->thread();
}

// Collects log lines for the length of a test.
class CapturedLog {
  public:
    CapturedLog()
    {
        // The sink keeps a pointer to this object and may be called from whichever thread logs,
        // hence the lock around the append.
        setLogSink([this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines << line;
        });
    }
    // Replaces the sink before the mutex and the list are destroyed, since the lambda would
    // otherwise still point at them.
    ~CapturedLog() { setLogSink(nullptr); }
    // Returns a copy made under the lock, so the caller can go through it while other threads keep
    // logging.
    QStringList lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

  private:
    std::mutex m_mutex;
    QStringList m_lines;
};
} // namespace

TEST(MainQueue, RunsBlocksFromOtherThreadsInOrderOnTheGuiThread)
{
    // Needs no lock: the blocks that append and the polling below share the GUI thread.
    std::vector<int> order;
    std::atomic<bool> allOnGui{true};
    Dispatch::global(Priority::Default, [&] {
        for (int i = 0; i < 200; ++i)
            Dispatch::main([&, i] {
                // Once false, the flag stays false, so a single block on the wrong thread fails
                // the test.
                allOnGui = allOnGui && QThread::currentThread() == guiThread();
                order.push_back(i);
            });
    });
    ASSERT_TRUE(test::waitUntil([&] { return order.size() == 200; }));
    EXPECT_TRUE(allOnGui);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(MainQueue, AsyncNeverRunsBeforeTheCallerReturns)
{
    bool ran = false;
    Dispatch::main([&] { ran = true; });
    // Holds although the caller is on the GUI thread: the block is queued, not run in place.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(test::waitUntil([&] { return ran; }));
}

TEST(MainQueue, SyncRunsAtOnceOnTheGuiThreadAndWaitsFromOthers)
{
    // Called on the GUI thread, this has to run in place; waiting for a queued block would stall
    // the one thread able to run it.
    EXPECT_EQ(Dispatch::mainSync([] { return 7; }), 7);

    std::atomic<bool> done{false};
    std::atomic<bool> ranOnGui{false};
    int answer = 0;
    Dispatch::global(Priority::High, [&] {
        answer = Dispatch::mainSync([&] {
            ranOnGui = QThread::currentThread() == guiThread();
            return 42;
        });
        // Set last, so that a reader who sees true also sees the plain int written before it.
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(ranOnGui);
    EXPECT_EQ(answer, 42);
}

TEST(MainQueue, ExceptionInsideSyncReachesTheCallerOnAnotherThread)
{
    std::atomic<bool> done{false};
    QString caught;
    Dispatch::global(Priority::Default, [&] {
        try {
            Dispatch::mainSync([] { throw std::runtime_error("statement failed"); });
        } catch (const std::runtime_error& error) {
            caught = QString::fromUtf8(error.what());
        }
        done = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return done.load(); }));
    EXPECT_EQ(caught, QStringLiteral("statement failed"));
}

TEST(GlobalQueues, EveryPriorityRunsConcurrentlyOffTheGuiThread)
{
    // Each block waits for the next one to start: this only finishes when they run side by side.
    Semaphore started;
    // Holds the blocks inside the group until all three have signalled started. If one priority
    // had to wait for another to finish, the third started.wait would time out.
    Semaphore release;
    std::atomic<int> offGui{0};
    DispatchGroup group;
    for (Priority priority : {Priority::High, Priority::Default, Priority::Low})
        group.async(Dispatch::globalQueue(priority), [&] {
            if (QThread::currentThread() != guiThread())
                ++offGui;
            started.signal();
            release.wait();
        });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(started.wait(5000));
    for (int i = 0; i < 3; ++i)
        release.signal();
    ASSERT_TRUE(group.wait(5000));
    EXPECT_EQ(offGui.load(), 3);
}

TEST(AsyncBlocks, AnExceptionIsLoggedAndTheQueueGoesOn)
{
    // Declared before the queue and so destroyed after it, which keeps the sink in place while the
    // queue shuts down.
    CapturedLog log;
    SerialQueue queue(QStringLiteral("org.rurureru.test.throwing"));
    queue.async([] { throw std::runtime_error("broken block"); });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
    bool mainRan = false;
    Dispatch::main([] { throw std::logic_error("broken main block"); });
    Dispatch::main([&] { mainRan = true; });
    ASSERT_TRUE(test::waitUntil([&] { return mainRan; }));
    const QString lines = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("org.rurureru.test.throwing: broken block")))
        << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("main: broken main block"))) << lines.toStdString();
}

TEST(SerialQueue, RunsBlocksOneAtATimeInOrder)
{
    SerialQueue queue(QStringLiteral("org.rurureru.test.order"));
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    for (int i = 0; i < 500; ++i)
        queue.async([&, i] {
            // The increment counts this block as well: alone it yields 1, while two overlapping
            // blocks would yield 2 and raise the maximum.
            mostAtOnce = std::max(mostAtOnce.load(), ++running);
            order.push_back(i);
            --running;
        });
    // sync waits for everything queued before it.
    const size_t seen = queue.sync([&] { return order.size(); });
    EXPECT_EQ(seen, 500u);
    EXPECT_EQ(mostAtOnce.load(), 1);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(order[i], i);
}

TEST(SerialQueue, SyncFromManyThreadsNeverOverlapsWithAsyncBlocks)
{
    SerialQueue queue(QStringLiteral("org.rurureru.test.mixed"));
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    int counter = 0; // guarded by the queue alone
    auto critical = [&] {
        if (++running > 1)
            overlapped = true;
        ++counter;
        --running;
    };
    DispatchGroup group;
    for (int t = 0; t < 8; ++t)
        group.async(Dispatch::globalQueue(Priority::Default), [&] {
            for (int i = 0; i < 200; ++i) {
                // Each worker queues 100 async and 100 sync blocks, so 8 workers make 1600. The
                // last index, 199, is odd, so a worker ends on a sync that returns only after its
                // earlier async blocks have run.
                if (i % 2)
                    queue.sync(critical);
                else
                    queue.async(critical);
            }
        });
    ASSERT_TRUE(group.wait(20000));
    EXPECT_EQ(queue.sync([&] { return counter; }), 1600);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncFromTheQueueItselfRunsAtOnce)
{
    SerialQueue first(QStringLiteral("org.rurureru.test.first"));
    SerialQueue second(QStringLiteral("org.rurureru.test.second"));
    EXPECT_FALSE(first.isCurrent());

    // From an asynchronous block on the queue's own thread.
    Semaphore done;
    std::atomic<bool> nestedRan{false};
    first.async([&] {
        // The queue is busy with the enclosing block, so a nested sync that waited its turn would
        // never return.
        first.sync([&] { nestedRan = first.isCurrent(); });
        done.signal();
    });
    ASSERT_TRUE(done.wait(5000)) << "a sync from the queue's own block deadlocked";
    EXPECT_TRUE(nestedRan);

    // Down a chain: first -> second -> first.
    const int depth = first.sync([&] {
        return second.sync([&] {
            EXPECT_TRUE(first.isCurrent());
            EXPECT_TRUE(second.isCurrent());
            return first.sync([] { return 3; });
        });
    });
    EXPECT_EQ(depth, 3);
    EXPECT_FALSE(first.isCurrent());
    EXPECT_FALSE(second.isCurrent());
}

TEST(SerialQueue, ExceptionInsideSyncReachesTheCallerAndFreesTheQueue)
{
    SerialQueue queue(QStringLiteral("org.rurureru.test.exception"));
    queue.async([] { QThread::msleep(20); }); // sync has to wait its turn
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("constraint failed"); }), std::runtime_error);
    // The exception has to pass through two nested syncs on the same queue and keep its type.
    EXPECT_THROW(queue.sync([&] { queue.sync([] { throw std::out_of_range("inner"); }); }),
                 std::out_of_range);
    bool ranAfterwards = false;
    queue.async([&] { ranAfterwards = true; });
    // An empty sync serves as a barrier: once it returns, the async block before it has run and
    // its plain bool can be read.
    queue.sync([] {});
    EXPECT_TRUE(ranAfterwards);
}

TEST(SerialQueue, DestructionRunsWhatIsQueued)
{
    // Outlives the inner scope, because the blocks still queued at the closing brace increment it
    // while the queue is being destroyed.
    std::atomic<int> ran{0};
    {
        SerialQueue queue(QStringLiteral("org.rurureru.test.drain"));
        for (int i = 0; i < 50; ++i)
            queue.async([&] {
                QThread::usleep(100);
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 50);
}

TEST(DispatchGroup, NotifiesOnTheGivenQueueOnceEveryBlockLeft)
{
    DispatchGroup group;
    SerialQueue serial(QStringLiteral("org.rurureru.test.group"));
    std::atomic<int> finished{0};
    Semaphore gate;
    for (int i = 0; i < 4; ++i)
        group.async(Dispatch::globalQueue(Priority::Default), [&] {
            gate.wait();
            ++finished;
        });
    group.enter(); // outside work, left by hand
    // -1 means not notified yet, which a count of 0 could not express.
    int finishedAtMainNotify = -1;
    bool notifiedOnGui = false;
    std::atomic<bool> notifiedOnSerial{false};
    group.notify(Dispatch::mainQueue(), [&] {
        finishedAtMainNotify = finished;
        notifiedOnGui = QThread::currentThread() == guiThread();
    });
    group.notify(serial, [&] { notifiedOnSerial = serial.isCurrent(); });

    // Five entries are open here, four gated blocks and the manual enter, so the wait must time
    // out.
    EXPECT_FALSE(group.wait(30));
    for (int i = 0; i < 4; ++i)
        gate.signal();
    // Gives a notification sent too early the chance to run, so that the check below can catch it.
    QCoreApplication::processEvents();
    EXPECT_EQ(finishedAtMainNotify, -1) << "notified while the group was still entered";
    group.leave();
    EXPECT_TRUE(group.wait(5000));
    // The group wait covers the blocks, not the delivery of the notifications, so both are awaited
    // separately.
    ASSERT_TRUE(test::waitUntil([&] { return finishedAtMainNotify != -1 && notifiedOnSerial; }));
    EXPECT_EQ(finishedAtMainNotify, 4);
    EXPECT_TRUE(notifiedOnGui);
}

TEST(DispatchGroup, EmptyGroupNotifiesAtOnceAndUnbalancedLeaveThrows)
{
    DispatchGroup group;
    EXPECT_TRUE(group.wait(0));
    bool notified = false;
    group.notify(Dispatch::mainQueue(), [&] { notified = true; });
    ASSERT_TRUE(test::waitUntil([&] { return notified; }));
    // Nothing has entered the group, so there is no entry for this leave to match.
    EXPECT_THROW(group.leave(), std::logic_error);
}

TEST(DispatchGroup, BlockThatThrowsStillLeaves)
{
    CapturedLog log;
    DispatchGroup group;
    group.async(Dispatch::globalQueue(Priority::Low), [] { throw std::runtime_error("failed"); });
    EXPECT_TRUE(group.wait(5000));
    // Polls instead of checking once, as the log line may arrive after the group has been left.
    EXPECT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
}

TEST(Semaphore, WaitTimesOutUntilSignalled)
{
    EXPECT_THROW(Semaphore(-1), std::invalid_argument);
    Semaphore two(2);
    // A timeout of 0 only tries: the two initial units satisfy two waits, and the third has to
    // time out.
    EXPECT_TRUE(two.wait(0));
    EXPECT_TRUE(two.wait(0));
    EXPECT_FALSE(two.wait(20));

    Semaphore semaphore;
    EXPECT_FALSE(semaphore.wait(20));
    Dispatch::global(Priority::Default, [&] {
        QThread::msleep(20);
        semaphore.signal();
    });
    EXPECT_TRUE(semaphore.wait(5000));
    EXPECT_FALSE(semaphore.wait(0)) << "one signal gives one wait";
}

TEST(DispatchAfter, RunsOnTheMainQueueOnceTheDelayPassed)
{
    // Every append happens on the main queue, even for the block scheduled by a worker, so no lock
    // is needed.
    std::vector<QString> fired;
    QElapsedTimer clock;
    clock.start();
    qint64 elapsedAtLong = 0;
    Dispatch::after(80, [&] {
        fired.push_back(QStringLiteral("long"));
        elapsedAtLong = clock.elapsed();
    });
    Dispatch::after(10, [&] { fired.push_back(QStringLiteral("short")); });
    std::atomic<bool> fromWorkerOnGui{false};
    Dispatch::global(Priority::Default, [&] {
        Dispatch::after(5, [&] {
            fromWorkerOnGui = QThread::currentThread() == guiThread();
            fired.push_back(QStringLiteral("worker"));
        });
    });
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::find(fired.begin(), fired.end(), QStringLiteral("long")) == fired.end());
    ASSERT_TRUE(test::waitUntil([&] { return fired.size() == 3; }));
    // Only the last place is checked. The worker's 5 ms start when its block gets to run, so it
    // may land before or after the 10 ms one.
    EXPECT_EQ(fired.back(), QStringLiteral("long"));
    // Leaves 5 ms of slack below the requested 80 for a timer that fires slightly early: 76
    // passes, 74 fails.
    EXPECT_GE(elapsedAtLong, 75);
    EXPECT_TRUE(fromWorkerOnGui);
}
