/*
 * Drives a QVSession with a fake engine that can be held inside a hand-over, so a test can look at
 * the session while an end is under way. The fixture installs the engine and starts the session;
 * tests then request ends, restarts or detaches, release the engine and wait for the callbacks.
 * The semaphore links the two sides: an end keeps it while it works, and a lock takes it to keep
 * ends out. The remaining tests cover the waiting sheet, the session manager, the apply delegate
 * and the client that matches incoming URLs to requests.
 */
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionApplyDelegate.h"
#include "frameworks/CoreRurureru/QVSessionManager.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/SheetManager.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDialog>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

using namespace rr;

namespace {

// Stands in for the sync engine: counts what the session asks of it, and can hold a hand-over
// until the test lets it go.
class FakeEngine : public QVSessionEngine {
  public:
    void startRecording() override { ++starts; }
    // Marks itself as entered, wakes waitForHandOver() and then blocks while holding is set,
    // unless the stop token ends the wait. Without hold() it passes straight through. throwNext is
    // checked before failNext and neither is reset here, so a flag once set applies to later
    // hand-overs as well.
    bool handOver(HandOver kind, std::stop_token cancel, Error* error) override
    {
        ++handOvers;
        // Exchanges are counted in handOvers too, so handOvers minus exchanges gives the plain
        // ends.
        if (kind == HandOver::Exchange)
            ++exchanges;
        std::unique_lock lock(mutex);
        inHandOver = true;
        changed.notify_all();
        // Wakes on release() and on the session's cancel request.
        changed.wait(lock, cancel, [&] { return !holding; });
        inHandOver = false;
        // Read after the wait, so it also records a cancel that came before the wait began. A
        // cancelled hand-over still returns true unless one of the two flags is set.
        sawCancel = cancel.stop_requested();
        if (throwNext)
            throw std::runtime_error("engine failure");
        if (failNext) {
            *error = Error(QStringLiteral("Test"), 7, QStringLiteral("Upload refused"));
            return false;
        }
        return true;
    }
    // Stops that also release the database are counted a second time, so a test can tell the two
    // kinds apart.
    void stopRecording(bool releaseDatabase) override
    {
        ++stops;
        if (releaseDatabase)
            ++releases;
    }

    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void release()
    {
        {
            // The flag changes under the mutex; otherwise a waiter could test it, miss the
            // notification and sleep on. The inner scope unlocks before the notify, so the woken
            // thread need not wait for the lock.
            std::lock_guard lock(mutex);
            holding = false;
        }
        changed.notify_all();
    }
    // Gives up after five seconds, so a session that never reaches the engine fails the test
    // instead of hanging it. Call hold() first: an unheld hand-over may be over before this looks,
    // and inHandOver is then false again.
    bool waitForHandOver()
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return inHandOver; });
    }

    // Atomic because the tests read and set these without taking the mutex, while a hand-over may
    // be running on another thread.
    std::atomic_int starts = 0, handOvers = 0, exchanges = 0, stops = 0, releases = 0;
    std::atomic_bool sawCancel = false, failNext = false, throwNext = false;

  private:
    std::mutex mutex;
    // The plain std::condition_variable has no wait that takes a stop token, hence the _any form.
    std::condition_variable_any changed;
    bool holding = false;
    bool inHandOver = false;
};

class QVSessionTest : public ::testing::Test {
  protected:
    QVSessionTest()
    {
        // The engine goes in before the start, so this start is the one counted in starts.
        session.setEngine(engine);
        session.startSession();
    }
    // Waits until every queued end of the session has run.
    bool settle()
    {
        // Queues one more request behind the earlier ones and waits for its answer. This adds one
        // exchange to the engine's counts, which a test has to allow for.
        std::atomic_bool done = false;
        session.endSessionAndRestart(true, [&](bool) { done = true; });
        return test::waitUntil([&] { return done.load(); });
    }

    // Declared before the session and so destroyed after it. The fixture keeps its own reference
    // in order to read the counters.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    QVSession session;
};

} // namespace

TEST_F(QVSessionTest, EndHoldsTheSemaphoreAndBlocksDatabaseWork)
{
    // Held before the end is requested, or the hand-over could finish before the expectations
    // below look at it.
    engine->hold();
    session.endSession();
    ASSERT_TRUE(engine->waitForHandOver());
    EXPECT_TRUE(session.isEndingSession());
    EXPECT_TRUE(session.shouldBlockDatabaseOperations());
    EXPECT_FALSE(session.endSessionSemaphore().wait(0)) << "the lock cannot take it while an end works";

    engine->release();
    ASSERT_TRUE(test::waitUntil([&] { return !session.isEndingSession(); }));
    EXPECT_FALSE(session.shouldBlockDatabaseOperations());
    // wait(0) tries without blocking, and success takes the semaphore. The signal on the next line
    // gives it back so that later ends can run.
    ASSERT_TRUE(session.endSessionSemaphore().wait(0));
    session.endSessionSemaphore().signal();
    EXPECT_EQ(engine->handOvers, 1);
    // Still the fixture's single start: a plain end does not start the recording again.
    EXPECT_EQ(engine->starts, 1);
}

// Five requests made during a held end must collapse into one. The engine then sees three
// hand-overs: the held end, the merged one and the exchange from settle(). Taking off the exchange
// leaves 2.
TEST_F(QVSessionTest, EndRequestsWaitingToRunAreServedByOne)
{
    engine->hold();
    session.endSession();
    ASSERT_TRUE(engine->waitForHandOver());
    for (int i = 0; i < 5; ++i)
        session.endSession(); // edits made while the first end works
    engine->release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(engine->handOvers - engine->exchanges, 2) << "one end under way, one for the later edits";
}

// The first argument decides whether the session runs on afterwards. Both forms hand over with an
// exchange, but only false stops the engine, so stops is 1 after the two calls.
TEST_F(QVSessionTest, RestartDecidesWhetherTheSessionGoesOn)
{
    std::atomic_int calls = 0;
    std::atomic_bool succeeded = false;
    session.endSessionAndRestart(true, [&](bool success) {
        ++calls;
        succeeded = success;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    EXPECT_TRUE(succeeded);
    EXPECT_TRUE(session.isSessionRunning());

    session.endSessionAndRestart(false, [&](bool success) {
        ++calls;
        succeeded = success;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; }));
    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(session.isSessionRunning()) << "stopped until started again";
    EXPECT_EQ(engine->stops, 1);

    // No session: nothing is handed over and the caller hears so, once.
    session.endSessionAndRestart(true, [&](bool success) {
        ++calls;
        succeeded = success;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 3; }));
    EXPECT_FALSE(succeeded);
    // Still 2, so the third request never reached the engine.
    EXPECT_EQ(engine->exchanges, 2);
    // Leaves time for a second callback to arrive; checked at once, the count would be 3 even if a
    // duplicate were on its way.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 3);
}

TEST_F(QVSessionTest, FailedHandOverIsRecordedAsLastError)
{
    engine->failNext = true;
    std::atomic_int calls = 0;
    // Starts as true, so the false expected below can only come from the callback.
    std::atomic_bool succeeded = true;
    session.endSessionAndRestart(true, [&](bool success) {
        // Stored before the count goes up, so the result is in place once calls reaches the
        // awaited number.
        succeeded = success;
        ++calls;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 1; }));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(session.lastError().code(), 7);
    // A failed hand-over is not a halting error by itself. The second argument of setLastError()
    // makes it one.
    EXPECT_FALSE(session.isLastErrorHaltingError());
    session.setLastError(
        Error(QStringLiteral("QVSessionClientErrorDomain"), 0, QStringLiteral("Sync canceled from lock")),
        true);
    EXPECT_TRUE(session.isLastErrorHaltingError());

    // An engine that throws fails the end like an error, and leaves nothing stuck for the lock.
    engine->throwNext = true;
    // failNext is still set, but the fake looks at throwNext first, so this request takes the
    // exception path.
    session.endSessionAndRestart(true, [&](bool success) {
        succeeded = success;
        ++calls;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls == 2; }));
    EXPECT_FALSE(succeeded);
    EXPECT_FALSE(session.shouldBlockDatabaseOperations());
    std::atomic_bool detached = false;
    // A detach that completes shows that the session still processes requests after the exception.
    session.deleteAndQueueSessionAndDetach(true, [&] { detached = true; });
    EXPECT_TRUE(test::waitUntil([&] { return detached.load(); }));
}

// The first argument also picks the thread of the completion: with true, which releases the
// database, it runs off the main thread, and with false it runs on the main thread. Both flags
// start with the opposite of the expected value, so a callback that never wrote them would be
// noticed.
TEST_F(QVSessionTest, DetachCompletionRunsOnceOnTheThreadItsCallerNeeds)
{
    std::atomic_int detachedCalls = 0;
    std::atomic_bool detachedOnMain = true;
    session.deleteAndQueueSessionAndDetach(true, [&] {
        detachedOnMain = Dispatch::isMainThread();
        ++detachedCalls;
    });
    ASSERT_TRUE(test::waitUntil([&] { return detachedCalls == 1; }));
    EXPECT_FALSE(detachedOnMain) << "the lock closes the database on the session's thread";
    EXPECT_FALSE(session.isSessionRunning());
    EXPECT_EQ(engine->releases, 1);

    // Again with no session running, and without releasing the database: still exactly once.
    int queuedCalls = 0;
    bool queuedOnMain = false;
    session.deleteAndQueueSessionAndDetach(false, [&] {
        queuedOnMain = Dispatch::isMainThread();
        ++queuedCalls;
    });
    ASSERT_TRUE(test::waitUntil([&] { return queuedCalls == 1; }));
    EXPECT_TRUE(queuedOnMain);
    // Gives a repeated completion of either call time to show up before the counts are compared.
    QThread::msleep(50);
    QCoreApplication::processEvents();
    EXPECT_EQ(detachedCalls, 1);
    EXPECT_EQ(queuedCalls, 1);
}

TEST_F(QVSessionTest, LockHoldingTheSemaphoreKeepsEndsAwayFromTheClosedDatabase)
{
    // The lock's order: take the semaphore, detach, close, give the semaphore back.
    ASSERT_TRUE(session.endSessionSemaphore().wait(1000));
    // The test holds the semaphore, so this end cannot begin its hand-over, yet isEndingSession()
    // is true as soon as the request is made.
    session.endSession();
    EXPECT_TRUE(session.isEndingSession());
    std::atomic_bool detached = false;
    // The detach has to complete while the end is still blocked. If it queued behind that end,
    // neither could go on, because the semaphore is given back only after the detach.
    session.deleteAndQueueSessionAndDetach(true, [&] { detached = true; });
    ASSERT_TRUE(test::waitUntil([&] { return detached.load(); }));
    EXPECT_EQ(engine->handOvers, 0) << "the end waited for the semaphore";
    session.endSessionSemaphore().signal();
    ASSERT_TRUE(test::waitUntil([&] { return !session.isEndingSession(); }));
    EXPECT_EQ(engine->handOvers, 0) << "and then found the session detached";
}

TEST_F(QVSessionTest, LockThatTimedOutCancelsTheEndAndDetachesAfterIt)
{
    // The engine is not released until the last line, so the only thing that can free the
    // hand-over before then is the cancel request.
    engine->hold();
    std::atomic_int pendingCalls = 0;
    std::atomic_bool pendingSucceeded = true;
    session.endSession();
    ASSERT_TRUE(engine->waitForHandOver());
    // Queued behind the held end. It must be answered with false and never reach the engine, which
    // is why exchanges stays 0.
    session.endSessionAndRestart(true, [&](bool success) {
        pendingSucceeded = success;
        ++pendingCalls;
    });
    EXPECT_FALSE(session.endSessionSemaphore().wait(50)) << "stands for the lock's 10 seconds";

    // Requests a stop on the token the engine waits with, so the hand-over returns although
    // holding is still set.
    session.invalidateAndCancelPendingTasks();
    std::atomic_bool detached = false;
    session.deleteAndQueueSessionAndDetach(true, [&] { detached = true; });
    // Waits for both callbacks together, as their order is not part of what is tested.
    ASSERT_TRUE(test::waitUntil([&] { return detached.load() && pendingCalls == 1; }));
    EXPECT_TRUE(engine->sawCancel);
    EXPECT_FALSE(pendingSucceeded) << "a cancelled request finishes unsuccessfully, once";
    EXPECT_EQ(engine->exchanges, 0);
    engine->release();
}

TEST_F(QVSessionTest, WhenNotEndingAnswersAtOnceOrAfterTheLastEnd)
{
    bool atOnce = false;
    // With no end under way the block runs inside the call, so a plain bool can be read on the
    // next line.
    session.whenNotEnding([&] { atOnce = true; });
    EXPECT_TRUE(atOnce);

    engine->hold();
    session.endSession();
    std::atomic_bool after = false;
    // Registered before the hand-over is known to have begun: the session counts as ending from
    // the request on, so the block must be kept back already.
    session.whenNotEnding([&] { after = true; });
    ASSERT_TRUE(engine->waitForHandOver());
    EXPECT_FALSE(after);
    engine->release();
    EXPECT_TRUE(test::waitUntil([&] { return after.load(); }));
}

TEST_F(QVSessionTest, WaiterRunsBulkWorkAfterTheEndWithASheet)
{
    QWidget window;
    int runs = 0;
    QVSessionWaiter::waitWithWindow(session, &window, QStringLiteral("Paste"), [&] { ++runs; });
    EXPECT_EQ(runs, 1) << "no end under way: at once";
    EXPECT_EQ(SheetManager::shared().attachedSheet(&window), nullptr);

    engine->hold();
    session.endSession();
    ASSERT_TRUE(engine->waitForHandOver());
    QVSessionWaiter::waitWithWindow(session, &window, QStringLiteral("Run Integrity Check"), [&] { ++runs; });
    // The sheet is attached before waitWithWindow() returns, without a turn of the event loop.
    QDialog* sheet = SheetManager::shared().attachedSheet(&window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Run Integrity Check"));
    EXPECT_EQ(runs, 1);

    engine->release();
    ASSERT_TRUE(test::waitUntil([&] { return runs == 2; }));
    EXPECT_TRUE(test::waitUntil([&] { return SheetManager::shared().attachedSheet(&window) == nullptr; }));
    // The waiting state is static and outlives the session of this test, so it has to be cleared
    // by the end.
    EXPECT_FALSE(QVSessionWaiter::isWaiting());
}

TEST_F(QVSessionTest, LockClearsTheWaitingBlock)
{
    QWidget window;
    bool ran = false;
    engine->hold();
    session.endSession();
    ASSERT_TRUE(engine->waitForHandOver());
    QVSessionWaiter::waitWithWindow(session, &window, QStringLiteral("Change Password"), [&] { ran = true; });
    ASSERT_NE(SheetManager::shared().attachedSheet(&window), nullptr);

    // Closes the sheet and drops the block, but leaves the end itself alone: the engine is still
    // held here.
    QVSessionWaiter::closeWaitingSheetAndClearFinishEndingSessionBlock();
    EXPECT_TRUE(test::waitUntil([&] { return SheetManager::shared().attachedSheet(&window) == nullptr; }));
    engine->release();
    // The end has to be over, and queued events delivered, before an unset flag proves that the
    // block was dropped and not merely late.
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(QVSessionManager, ReportsWhetherASessionRuns)
{
    QVSession session;
    VeilDBManager vault;
    // Refers to the given vault and session instead of copying them, as the address check and the
    // changing sessionRunning() show. Both are declared first and so outlive it.
    const QVSessionManager manager(vault, session);
    EXPECT_EQ(&manager.veilDBManager(), &vault);
    EXPECT_FALSE(manager.sessionRunning());
    session.startSession();
    EXPECT_TRUE(manager.sessionRunning());
    // The default manager works with the shared database manager but reports on this session,
    // which is already running.
    const std::shared_ptr<QVSessionManager> byDefault = session.sessionClient().sessionManager();
    ASSERT_TRUE(byDefault) << "the client has a manager before first-run setup gives it one";
    EXPECT_EQ(&byDefault->veilDBManager(), &VeilDBManager::sharedManager());
    EXPECT_TRUE(byDefault->sessionRunning());
    session.sessionClient().setSessionManager(std::make_shared<QVSessionManager>(vault, session));
    EXPECT_EQ(&session.sessionClient().sessionManager()->veilDBManager(), &vault);
    std::atomic_bool detached = false;
    session.deleteAndQueueSessionAndDetach(true, [&] { detached = true; });
    ASSERT_TRUE(test::waitUntil([&] { return detached.load(); }));
    EXPECT_FALSE(manager.sessionRunning());
}

TEST(QVSessionApplyDelegate, DestroyedDelegateIsForgotten)
{
    struct Delegate : QVSessionApplyDelegate {
        void willApplyChangesetsOfSize(quint64, std::function<void()> completion) override { completion(); }
    };
    {
        // The inner scope destroys the delegate while the shared session still points to it. The
        // delegate's own code does not unregister, so this has to happen without its help.
        Delegate delegate;
        QVSession::sharedSession().setApplyDelegate(&delegate);
        EXPECT_EQ(QVSession::sharedSession().applyDelegate(), &delegate);
    }
    EXPECT_EQ(QVSession::sharedSession().applyDelegate(), nullptr);
}

TEST(QVSessionClient, AcceptsOnlyTheAnswerItWaitsFor)
{
    QVSessionClient client;
    int answered = 0;
    const QString state = client.expectURL(QStringLiteral("sign-in"), [&](const QUrl&) { ++answered; });
    ASSERT_EQ(state.size(), 32);

    // %1 is replaced by the real state, so the last two URLs are wrong only in scheme or request
    // name. The first two have no state or a different one. None of them may use up the request,
    // since the right answer must still work afterwards.
    for (const char* url : {"rurureru://sign-in?token=abc",                  // no state
                            "rurureru://sign-in?token=abc&state=0123456789", // a guessed state
                            "https://sign-in?token=abc&state=%1",            // another scheme
                            "rurureru://account-delete?state=%1"}) {         // another request
        EXPECT_FALSE(client.handleURL(QUrl(QString::fromLatin1(url).arg(state)))) << url;
    }
    EXPECT_EQ(answered, 0);
    const QUrl answer(QStringLiteral("rurureru://sign-in?token=abc&state=%1").arg(state));
    EXPECT_TRUE(client.handleURL(answer));
    // The first match uses up the state, so the same URL finds nothing to answer.
    EXPECT_FALSE(client.handleURL(answer)) << "each request is answered once";
    EXPECT_EQ(answered, 1);
}
