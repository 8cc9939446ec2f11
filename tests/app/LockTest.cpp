/*
 * Tests how the application locks: by idle time, command, screen lock, window close, quit and a
 * password changed elsewhere, and what it waits for first. LockTest supplies an unlocked vault and
 * a clock that moves only when a test moves it, so waits of seconds or minutes pass at once.
 * HeldEngine and HeldImport stop a session end or an import half way, which lets a test look at
 * the vault while the lock is pending. Most results arrive through the event loop or from other
 * threads, so tests use waitUntil() for what should happen and settle() for what should not.
 */
#include "tests/app/HeldEngine.h"
#include "tests/app/StartupFixture.h"
#include "tests/app/TestClock.h"

#include "app/AppKeys.h"
#include "app/QKApplication.h"
#include "app/QKAutolockConfiguration.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionEngine.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "importexport/QVImportOperation.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/MainWindowImportExport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/ScreenLockObserver.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/RecordPasteboard.h"
#include "sync/QVLocalFolderSyncManager.h"
#include "sync/QVSyncController.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rr::test {
namespace {

// The test clock counts in milliseconds.
constexpr qint64 kSecond = 1000;

// Qt's warnings about objects used from the wrong thread while it lives.
class ThreadWarnings {
  public:
    ThreadWarnings() : m_previous(qInstallMessageHandler(&ThreadWarnings::record))
    {
        std::lock_guard lock(mutex());
        lines().clear();
    }
    // Puts the previous handler back, so objects of this kind must end in the reverse order of
    // their making.
    ~ThreadWarnings() { qInstallMessageHandler(m_previous); }
    QStringList seen() const
    {
        std::lock_guard lock(mutex());
        return lines();
    }

  private:
    // Warnings come from any thread.
    static std::mutex& mutex()
    {
        static std::mutex guard;
        return guard;
    }
    static QStringList& lines()
    {
        static QStringList recorded;
        return recorded;
    }
    // Qt takes a plain function as its handler, which is why the lines and their mutex are static.
    // Messages about anything else are dropped while this handler is installed, not passed on to
    // the previous one.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (!message.contains(QLatin1String("different thread")))
            return;
        std::lock_guard lock(mutex());
        lines() << message;
    }
    QtMessageHandler m_previous;
};

// An import that stops inside its transaction, between two records, until the test lets it go on.
class HeldImport final : public QVImportOperation {
  public:
    HeldImport() : QVImportOperation(QUrl()) {}
    QString operationName() const override { return QStringLiteral("Import Held Records"); }
    int statisticsAction() const override { return 0; }
    // False when the import has not got that far within 30 seconds.
    bool waitUntilInside()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_inside; });
    }
    void release()
    {
        // The flag stays set, so a release that comes before the import reaches its wait is not
        // lost.
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // Written on the import's worker and read by the test, hence atomic.
    std::atomic_bool finished = false;

  protected:
    // Hands over one record before the stop and one after it, so that an import cut off in the
    // middle would show as a missing "Second". The wait ends after 30 seconds even without
    // release(), so a failed test does not hold the worker for ever.
    bool readInto(ImportSink& sink, Error*) override
    {
        sink.addRecord(record("First"));
        {
            // Held only around the wait; the second record is added without the mutex.
            std::unique_lock lock(m_mutex);
            m_inside = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_released; });
        }
        sink.addRecord(record("Second"));
        finished = true;
        return true;
    }

  private:
    static ImportRecord record(const QString& name)
    {
        ImportRecord record;
        record.name = name;
        // The category by which the test later tells these records from the vault's own.
        record.category = QStringLiteral("Imported");
        return record;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_inside = false;
    bool m_released = false;
};

// An unlocked vault with its main window and a clock the test moves.
class LockTest : public ::testing::Test {
  protected:
    LockTest()
    {
        // Installed before the unlock, so that the times taken from here on are on the test's
        // clock.
        Clock::install(clock);
        startup.createAndUnlock();
        // Idle time counts from this moment of the test clock.
        delegate().userIsStillActive();
        delegate().startAutolockTimer();
    }
    ~LockTest() override
    {
        // The sync controller, the session and the clock are shared by the whole process; what one
        // test set on them must not reach the next. This runs before the fixture's members are
        // destroyed.
        QVSyncController::sharedController()->setSyncInProgress(false);
        QVSession::sharedSession().setEngine(nullptr);
        QVSession::sharedSession().setLastError({});
        Clock::install(nullptr);
    }

    AppDelegate& delegate() { return *startup.delegate; }
    VeilDBManager& manager() { return VeilDBManager::sharedManager(); }
    EditWindowController* window() { return startup.document()->editWindowController(); }
    // The delegate counts as locked before the database has closed, for instance while a session
    // end is awaited, so a finished lock needs both.
    bool fullyLocked() { return delegate().isLocked() && !manager().isDatabaseUnlocked(); }
    // Moves the clock and runs the idle check by hand instead of waiting for the timer to fire.
    void idleFor(qint64 ms)
    {
        clock->advance(ms);
        delegate()._checkLastActiveDate();
        QCoreApplication::processEvents(); // the check queues the lock
    }
    // Waits long enough for a lock that should not come.
    void settle()
    {
        // The condition never holds, so this runs for the full 200 ms while events are handled.
        waitUntil([] { return false; }, 200);
    }

    // Declared before the application fixture and so destroyed after it.
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    StartupFixture startup;
};

TEST_F(LockTest, IdleVaultLocksOnTheFirstCheckPastTheIntervalNotBefore)
{
    LogCapture log;
    EXPECT_FLOAT_EQ(delegate().autolockConfiguration().timerInterval(), 300.0f);
    // 299 s and 1 s make exactly 300 s, which is not yet past the interval; the single millisecond
    // further down is.
    idleFor(299 * kSecond);
    idleFor(1 * kSecond); // exactly the interval
    settle();
    EXPECT_FALSE(delegate().isLocked());
    EXPECT_TRUE(delegate().autolockTimerIsRunning());

    idleFor(1);
    ASSERT_TRUE(waitUntil([&] { return fullyLocked(); }));
    EXPECT_EQ(log.count("Autolock timer interval has elapsed, locking Rurureru."), 1);
    // The timer does not run while the vault is locked.
    EXPECT_FALSE(delegate().autolockTimerIsRunning());
    EXPECT_TRUE(window()->isShowingLoginView());
}

TEST_F(LockTest, UserInputStartsTheIdleTimeAgainButProgramEventsDoNot)
{
    // The filter is handed every event of the application but reports only those that came from
    // the user, which Qt marks as spontaneous.
    QKUserActivityFilter filter([&] { delegate().userIsStillActive(); });
    qApp->installEventFilter(&filter);
    QWidget* shown = window()->window();

    idleFor(250 * kSecond);
    // QTest marks its key events as spontaneous, so this one counts as the user's. Without it the
    // next step would make 500 s of idle time.
    QTest::keyClick(shown, Qt::Key_A);
    idleFor(250 * kSecond);
    settle();
    EXPECT_FALSE(delegate().isLocked()) << "250 s since the key press";

    QKeyEvent madeByTheProgram(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    // sendEvent() clears the spontaneous mark, so this key press does not restart the idle time:
    // 250 s + 51 s = 301 s.
    QCoreApplication::sendEvent(shown, &madeByTheProgram);
    idleFor(51 * kSecond);
    EXPECT_TRUE(waitUntil([&] { return fullyLocked(); })) << "301 s since the last user input";
}

TEST_F(LockTest, ASyncThatOutlastsTheWaitIsCancelledAndTheLockGoesOn)
{
    LogCapture log;
    QVSyncController* controller = QVSyncController::sharedController();
    // Only marks a sync as running. No real run stands behind it, so nothing ends it until the
    // test does.
    controller->setSyncInProgress(true);
    delegate().lockApplication();
    // The request is not refused; it waits for the sync.
    settle();
    EXPECT_FALSE(delegate().isLocked()) << "locked under a running sync";

    // Ten seconds on: the run is cancelled, and the lock waits for it to stop.
    clock->advance(AppDelegate::kLockSyncWaitMs + 1);
    ASSERT_TRUE(waitUntil([&] {
        return log.count("The running sync did not end in time; cancelling it before the lock") == 1;
    }));
    // Cancelling is only a request: the controller counts as running until the run reports its
    // end.
    EXPECT_TRUE(controller->isRunningOperation());
    settle();
    EXPECT_FALSE(delegate().isLocked()) << "locked before the cancelled run stopped";

    // A run that never stops does not keep the vault open for ever.
    clock->advance(AppDelegate::kLockSyncWaitMs + 1);
    ASSERT_TRUE(waitUntil([&] { return fullyLocked(); }));

    // What the stopped run would report, so that later tests find the coordinator idle.
    controller->syncManagerDidCompleteOperation(controller->localFolderSyncManager(), 1, Error());
    ASSERT_TRUE(waitUntil([&] { return !controller->isRunningOperation(); }));
}

TEST_F(LockTest, NoIdleLockWhileASyncRunsOrTheSessionIsEnding)
{
    LogCapture log;
    QVSyncController::sharedController()->setSyncInProgress(true);
    // Well past the 300 s interval, so only the sync holds the lock back.
    idleFor(400 * kSecond);
    settle();
    EXPECT_FALSE(delegate().isLocked());
    QVSyncController::sharedController()->setSyncInProgress(false);

    // Returns once the engine is inside its hand-over, so the session is surely ending when the
    // checks run.
    const auto engine = startHeldSessionEnd();
    // The idle time is already past the interval, so each of these two passes would lock; each is
    // put off and logs its line, hence the count of 2.
    idleFor(10 * kSecond);
    idleFor(10 * kSecond);
    settle();
    EXPECT_FALSE(delegate().isLocked());
    EXPECT_EQ(log.count("Ignoring autolock timer while session is ending, will lock on next pass."), 2);

    engine->release();
    ASSERT_TRUE(waitUntil([] { return !QVSession::sharedSession().isEndingSession(); }));
    // Nothing queued a lock meanwhile; it takes another pass of the check.
    idleFor(10 * kSecond);
    EXPECT_TRUE(waitUntil([&] { return fullyLocked(); }));
    // The session end finished by itself and was not cancelled, so no error is recorded.
    EXPECT_TRUE(QVSession::sharedSession().lastError().isNull());
}

TEST_F(LockTest, SwitchingAutoLockOffStopsTheTimerAndOnWhileLockedWaitsForTheUnlock)
{
    QKAutolockConfiguration& configuration = delegate().autolockConfiguration();
    configuration.setEnabled(false);
    // The delegate hears of the change by notification, so the timer is awaited and not checked at
    // once.
    ASSERT_TRUE(waitUntil([&] { return !delegate().autolockTimerIsRunning(); }));
    idleFor(1000 * kSecond);
    settle();
    EXPECT_FALSE(delegate().isLocked());

    // A timer started by someone else stops itself on its next pass.
    delegate().startAutolockTimer();
    delegate()._checkLastActiveDate();
    EXPECT_FALSE(delegate().autolockTimerIsRunning());

    delegate().lockApplication();
    ASSERT_TRUE(waitUntil([&] { return fullyLocked(); }));
    // There is nothing to lock yet; a timer started now would run behind the lock screen.
    configuration.setEnabled(true);
    settle();
    EXPECT_FALSE(delegate().autolockTimerIsRunning());
}

TEST_F(LockTest, ScreenLockSignalOnTheBusLocksOnce)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "tools/run-tests provides a private bus";
    // A session path of our own, so that tests running beside this one neither hear nor send it.
    const QString sessionPath =
        QStringLiteral("/org/freedesktop/login1/session/locktest%1").arg(QCoreApplication::applicationPid());
    // The session bus takes both bus arguments, so the test needs no system bus.
    delegate().setScreenLockObserver(
        new ScreenLockObserver(QDBusConnection::sessionBus(), QDBusConnection::sessionBus(), sessionPath));
    delegate().startObservingScreenSaverAndScreenLock();
    // Counts announcements that a lock is coming, not finished locks.
    int completions = 0;
    // A second lock request on the screen lock while locked must change nothing.
    NotificationCenter::defaultCenter().addObserver(&completions, QKApplicationWillLockNotification, nullptr,
                                                    [&](const Notification&) { ++completions; });

    // A second connection with its own name, so the signal travels over the bus as if another
    // program had sent it.
    QDBusConnection peer =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("lock-test-logind"));
    // An ASSERT in a lambda leaves only the lambda; the waits and checks after each call show
    // whether the signal had its effect.
    const auto sendLock = [&] {
        ASSERT_TRUE(peer.send(QDBusMessage::createSignal(
            sessionPath, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"))));
    };
    sendLock();
    ASSERT_TRUE(waitUntil([&] { return fullyLocked(); }));
    EXPECT_FALSE(delegate().isObservingScreenNotifications()) << "the lock stops observing";

    // The lock ended the observation. It is taken up again by hand, since otherwise the second
    // signal would go unheard and prove nothing.
    delegate().startObservingScreenSaverAndScreenLock();
    sendLock();
    settle();
    EXPECT_EQ(completions, 1);
    // The observer writes to a local variable, so it must go before the test returns.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(&completions);
    QDBusConnection::disconnectFromBus(QStringLiteral("lock-test-logind"));
}

TEST_F(LockTest, TwoRequestsInOneTurnLockOnceAndOnlyTheFirstCompletionRuns)
{
    // Atomic because a completion may run on another thread than the test's.
    std::atomic_int first = 0, second = 0;
    delegate().lockApplicationWithCompletion([&] { ++first; });
    delegate().lockApplicationWithCompletion([&] { ++second; });
    ASSERT_TRUE(waitUntil([&] { return first == 1; }));
    // Gives the second completion the time to run if it were going to.
    settle();
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(fullyLocked());
}

TEST_F(LockTest, LockWaitsForARunningSessionEndAndNeverClosesUnderIt)
{
    const auto engine = startHeldSessionEnd();
    std::atomic_int completions = 0;
    delegate().lockApplicationWithCompletion([&] { ++completions; });
    // The lock shows itself at once; closing the database is the part that waits for the session.
    ASSERT_TRUE(waitUntil([&] { return delegate().isLocked(); }));
    clock->advance(9 * kSecond);
    settle();
    EXPECT_TRUE(manager().isDatabaseUnlocked()) << "the end still works; 9 s of the 10 have passed";
    EXPECT_EQ(completions, 0);

    engine->release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
    EXPECT_FALSE(manager().isDatabaseUnlocked());
    // The hand-over ended because it was released, not because the lock cancelled it.
    EXPECT_FALSE(engine->sawCancel);
    EXPECT_TRUE(engine->released) << "the session let go of the database";
    EXPECT_TRUE(QVSession::sharedSession().lastError().isNull());
    // A wait of 0 takes the semaphore only if it is free, which shows that the session end and the
    // lock have both given it back. The signal after it leaves it as it was found.
    EXPECT_TRUE(QVSession::sharedSession().endSessionSemaphore().wait(0)) << "given back";
    QVSession::sharedSession().endSessionSemaphore().signal();
}

TEST_F(LockTest, SessionEndThatOutlastsTenSecondsIsCancelledAndRecorded)
{
    const auto engine = startHeldSessionEnd();
    std::atomic_int completions = 0;
    delegate().lockApplicationWithCompletion([&] { ++completions; });
    ASSERT_TRUE(waitUntil([&] { return delegate().isLocked(); }));
    // Lets the lock begin its wait first. Were the clock moved earlier, the ten seconds would be
    // counted from the later time and would not run out.
    settle();
    // One millisecond past the limit.
    clock->advance(10 * kSecond + 1);

    ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
    EXPECT_FALSE(manager().isDatabaseUnlocked());
    // The cancelled path must forget the password just like the ordinary one.
    EXPECT_FALSE(manager().hasCachedPassword());
    EXPECT_TRUE(engine->sawCancel);
    const Error error = QVSession::sharedSession().lastError();
    EXPECT_EQ(error.domain(), QVSessionClientErrorDomain);
    EXPECT_EQ(error.code(), 0);
    EXPECT_EQ(error.localizedDescription(), "Sync canceled from lock");
    EXPECT_EQ(error.localizedFailureReason(), "Rurureru locked while the previous sync was in progress");
    // The cancelled end gives the semaphore back itself.
    ASSERT_TRUE(waitUntil([] { return !QVSession::sharedSession().isEndingSession(); }));
    EXPECT_TRUE(QVSession::sharedSession().endSessionSemaphore().wait(0));
    QVSession::sharedSession().endSessionSemaphore().signal();
}

// An unlock typed while the lock still waits to close the vault (here for a sync session's
// end) waits for that close: the close must not take the vault from under the new session.
TEST_F(LockTest, AnUnlockBeforeTheLocksCloseHasRunKeepsTheVaultOpen)
{
    const auto engine = startHeldSessionEnd();
    std::atomic_int completions = 0;
    delegate().lockApplicationWithCompletion([&] { ++completions; });
    // The login view is up while the database is still open, which is the moment a quick user
    // could type the password.
    ASSERT_TRUE(waitUntil([&] { return window()->isShowingLoginView(); }));

    std::atomic_bool opened = false;
    // The open blocks until the pending close is done, so it has a thread of its own; the test's
    // thread must stay free to release the engine and handle events.
    std::thread unlock([&] {
        opened = manager().openRurureruDatabaseWithPassword(StartupFixture::secret("correct horse"));
    });
    settle();
    EXPECT_FALSE(opened) << "opened before the lock's close";
    engine->release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1 && opened; }));
    // opened is already set, so this does not hold up the event loop for long.
    unlock.join();
    // Time for a close that comes too late to do its harm before the vault is checked.
    settle();
    EXPECT_TRUE(manager().isDatabaseUnlocked());
    // Reading entries shows that the vault can really be used and does not merely report itself
    // open.
    EXPECT_FALSE(DMEntry::getEntries().isEmpty());
    // The vault was opened directly through the manager, behind the delegate's back, so the test
    // closes it the same way.
    manager().reallyCloseDatabase();
    EXPECT_TRUE(QVSession::sharedSession().endSessionSemaphore().wait(0)) << "given back";
    QVSession::sharedSession().endSessionSemaphore().signal();
}

// The Lock command in the middle of an import: the lock follows once the import has committed
// on its worker, the vault never closes under it, and an import whose session wait ends after
// the lock never starts. Unlocked again, the vault holds the whole import.
TEST_F(LockTest, LockDuringAnImportWaitsForItsCommitAndLaterImportsDoNotStart)
{
    LogCapture log;
    settle(); // the start-up's own reads of the vault go first: they would wait for the import
    MainWindowImportExport& commands = MainWindowImportExport::of(*window());
    const auto running = std::make_shared<HeldImport>();
    running->setDelegate(&commands);
    commands.queue().addOperation(running);
    // From here the import is inside its transaction with one record added.
    ASSERT_TRUE(running->waitUntilInside());

    std::atomic_int completions = 0;
    delegate().lockApplicationWithCompletion([&] { ++completions; });
    settle();
    EXPECT_TRUE(manager().isDatabaseUnlocked()) << "closed under the import";
    // The lock has not even shown its screen yet; it stays out of sight until the import is done.
    EXPECT_FALSE(window()->isShowingLoginView());
    EXPECT_EQ(completions, 0);

    running->release();
    ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
    // The completion runs after the import's second record, so the lock did not cut it short.
    EXPECT_TRUE(running->finished);
    EXPECT_TRUE(fullyLocked());
    EXPECT_TRUE(window()->isShowingLoginView());

    const auto late = std::make_shared<HeldImport>();
    late->setDelegate(&commands);
    // Never released: if this import did start, it would stop at its first record and the log line
    // awaited below would not come.
    commands.queue().addOperationAfterSessionEnds(late);
    ASSERT_TRUE(
        waitUntil([&] { return log.contains("Import Held Records not started: the vault was locked"); }));
    // An import that was refused must leave the queue and not stay to run after the next unlock.
    EXPECT_FALSE(commands.queue().hasOperations());

    ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret("correct horse")));
    QStringList imported;
    for (const DMEntryPtr& entry : DMEntry::getEntries())
        if (entry->category() && entry->category()->name() == "Imported")
            imported << entry->name();
    // The order of the entries is not what is tested, so the names are sorted before the
    // comparison.
    imported.sort();
    EXPECT_EQ(imported, QStringList({"First", "Second"}));
    manager().reallyCloseDatabase();
}

// The menu's Lock and Quit reach the application delegate at the end of the chain, from the
// content and from the lock screen alike.
TEST_F(LockTest, LockAndQuitCommandsOfTheMenuReachTheApplication)
{
    // The application menu of the main window's menu bar holds them.
    QWidget* shell = window()->window();
    ASSERT_TRUE(shell);
    QAction* lock = shell->findChild<QAction*>(QStringLiteral("toggleApplicationLock"));
    QAction* quit = shell->findChild<QAction*>(QStringLiteral("dismissLoginSheetAndQuit"));
    ASSERT_TRUE(lock && quit);
    EXPECT_EQ(lock->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QWidget* focus = window()->entriesView();
    CommandRouter& router = CommandRouter::shared();
    // Starts at the entry list and ends at the delegate when nothing nearer takes the command.
    EXPECT_EQ(router.targetForCommand(QStringLiteral("toggleApplicationLock"), focus), &delegate());

    lock->trigger();
    ASSERT_TRUE(waitUntil([&] { return fullyLocked(); }));
    // The enabled state is worked out on request; without this the actions would still show their
    // state from before the lock.
    router.validateAction(lock);
    router.validateAction(quit);
    EXPECT_FALSE(lock->isEnabled()) << "nothing to lock";
    EXPECT_TRUE(quit->isEnabled());
    quit->trigger();
    // The fixture records the request to terminate, so the test process goes on.
    EXPECT_EQ(startup.termination.requests, 1);
    EXPECT_EQ(startup.termination.lastExitCode, 0);
}

// What an unlock leaves in the log (standard error in the program) is for an administrator:
// no notes about features this build does not have, no threading warnings from Qt.
TEST(UnlockLog, AWrongPasswordThenTheRightOneLogsNoDeveloperMessages)
{
    // Both recorders are made before the application, so that its start is covered as well.
    ThreadWarnings threads;
    LogCapture log;
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("correct horse");
    VeilDBManager::sharedManager().reallyCloseDatabase();
    // As at the first login of a new vault: the open records its fix in the defaults, off the
    // main thread, and the screen lock is watched.
    UserDefaults::standardUserDefaults().setBool(false, QKPreferenceIDFixKey);
    UserDefaults::standardUserDefaults().setBool(true, QKPreferenceLockWithScreenKey);
    // No observer yet, as at the first start: the delegate makes it when the change comes.
    startup.delegate->setScreenLockObserver(nullptr);
    EditWindowController* window = startup.document()->editWindowController();
    window->showLoginView();
    window->activeMasterPasswordField()->setText(QStringLiteral("wrong horse"));
    window->login();
    // The error text marks the end of the first attempt; the second must not begin while the first
    // is still running.
    ASSERT_TRUE(waitUntil([&] { return !window->loginErrorLabel()->text().isEmpty(); }));
    window->activeMasterPasswordField()->setText(QStringLiteral("correct horse"));
    window->login();
    ASSERT_TRUE(waitUntil([&] { return !startup.delegate->isLocked() && !window->isShowingLoginView(); }));
    QCoreApplication::processEvents();

    // Other threads may still be logging, so the lines are read under the log's own mutex.
    std::lock_guard lock(log.mutex);
    for (const char* text :
         {"Post-login step skipped", "does not take incoming change sets", "Out of bounds"})
        for (const QString& line : log.lines)
            EXPECT_FALSE(line.contains(QLatin1String(text))) << line.toStdString();
    EXPECT_EQ(threads.seen(), QStringList());
    // Shows that the open really wrote to the defaults; otherwise the absence of thread warnings
    // would say nothing about that path.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QKPreferenceIDFixKey));
    // The observer and the preference would otherwise reach into later tests.
    startup.delegate->stopObservingScreenSaverAndScreenLock();
    UserDefaults::standardUserDefaults().setBool(false, QKPreferenceLockWithScreenKey);
}

// The vault's first open records a fix in the defaults from the thread that opened it (the login
// opens off the main thread); what the delegate makes in answer belongs to the main thread.
TEST_F(LockTest, DefaultsChangedOffTheMainThreadAreAnsweredOnTheMainThread)
{
    ThreadWarnings threads;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // With the preference off and no observer, the observation seen below can only come from the
    // worker's change.
    defaults.setBool(false, QKPreferenceLockWithScreenKey);
    delegate().setScreenLockObserver(nullptr);
    ASSERT_FALSE(delegate().isObservingScreenNotifications());

    std::thread worker([&] { defaults.setBool(true, QKPreferenceLockWithScreenKey); });
    // The worker is finished before the wait begins, so whatever is still to be done has to run on
    // the main thread's event loop.
    worker.join();
    EXPECT_TRUE(waitUntil([&] { return delegate().isObservingScreenNotifications(); }));
    EXPECT_EQ(threads.seen(), QStringList());
    delegate().stopObservingScreenSaverAndScreenLock();
    defaults.setBool(false, QKPreferenceLockWithScreenKey);
}

TEST_F(LockTest, QuitWhileEditingEndsEditingFirstAndWaitsForTheLockDuringASession)
{
    window()->setIsEditing(true);
    ASSERT_TRUE(QVSession::sharedSession().isSessionRunning()) << "every unlock starts the session";
    // Later means that the quit is confirmed by a separate request once editing has ended and the
    // lock is complete.
    EXPECT_EQ(delegate().applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    // The request does not come from inside the call itself.
    EXPECT_EQ(startup.termination.requests, 0);
    ASSERT_TRUE(waitUntil([&] { return startup.termination.requests == 1; }));
    EXPECT_TRUE(fullyLocked()) << "termination confirmed only once the database is closed";
    EXPECT_FALSE(window()->isEditing());
    EXPECT_FALSE(delegate().autolockTimerIsRunning()) << "ending edit mode while locking restarted auto-lock";
    // The flag is cleared again, so a later quit starts afresh.
    EXPECT_FALSE(delegate().waitingForApplicationToTerminate());
}

TEST_F(LockTest, QuitWhileEditingWithoutASessionEndsEditingAndQuitsUnlocked)
{
    bool stopped = false;
    // The unlock started a session, and a running one makes quitting wait for a lock. It is
    // detached here to reach the other path.
    QVSession::sharedSession().deleteAndQueueSessionAndDetach(false, [&] { stopped = true; });
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    window()->setIsEditing(true);
    // Still Later, though no lock is needed: editing has to end first.
    EXPECT_EQ(delegate().applicationShouldTerminate(), AppDelegate::TerminateReply::Later);
    ASSERT_TRUE(waitUntil([&] { return startup.termination.requests == 1; }));
    EXPECT_FALSE(window()->isEditing());
    EXPECT_FALSE(delegate().isLocked());

    window()->setIsEditing(false);
    // With neither a session nor an edit there is nothing to wait for.
    EXPECT_EQ(delegate().applicationShouldTerminate(), AppDelegate::TerminateReply::Now);
}

TEST_F(LockTest, ClosingTheMainWindowLocksThenClosesTheDocumentButNotWhileLocked)
{
    window()->close();
    // Once the document is gone window() has nothing to return, so what follows asks only the
    // delegate and the manager.
    ASSERT_TRUE(waitUntil([&] { return startup.document() == nullptr; }));
    EXPECT_TRUE(fullyLocked());
}

TEST_F(LockTest, ClosingTheMainWindowWhileLockedKeepsTheDocument)
{
    delegate().lockApplication();
    ASSERT_TRUE(waitUntil([&] { return fullyLocked(); }));
    // Calls the step behind the window's close directly; on a locked vault it must leave the
    // document alone.
    startup.document()->lockAndClose();
    settle();
    EXPECT_NE(startup.document(), nullptr);
}

// Every way into the lock leaves the same state behind.
// Another program re-keys the vault (here a second manager, as the AutoFill host would): the
// next statement finds the file replaced, the application locks and says why, and only the new
// password unlocks.
TEST_F(LockTest, ARekeyByAnotherProgramLocksAndAsksForTheNewPassword)
{
    // A second manager on the same file has its own connection and its own password, as another
    // process would.
    VeilDBManager other(manager().databaseUrl());
    // The key is derived with this count, so it has to match the one the fixture made the vault
    // with.
    other.setKdfIterations(StartupFixture::kIterations);
    ASSERT_TRUE(other.openRurureruDatabaseWithPassword(StartupFixture::secret("correct horse")));
    ASSERT_TRUE(other.rekeyDatabaseWithPassword(StartupFixture::secret("battery staple")));
    other.reallyCloseDatabase();

    // The first manager notices nothing until it runs a statement. That statement fails, and the
    // lock and the alert follow through the event loop.
    EXPECT_THROW(manager().getScalar(QStringLiteral("SELECT count(*) FROM entries")), DatabaseException);
    ASSERT_TRUE(waitUntil([&] { return fullyLocked() && !startup.alerts.shown().isEmpty(); }));
    // The remembered password no longer fits the file, so it must not be kept.
    EXPECT_FALSE(manager().hasCachedPassword());
    EXPECT_TRUE(window()->isShowingLoginView());
    EXPECT_EQ(startup.alerts.shown().last().messageText,
              QStringLiteral("The master password was changed by another program."));
    EXPECT_FALSE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret("correct horse")));
    EXPECT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret("battery staple")));
}

TEST(Lock, EveryTriggerClosesTheDatabaseForgetsThePasswordAndEmptiesThePasteboards)
{
    // Each way into the lock, with a name for the trace; the same checks run for each of them.
    struct Trigger {
        const char* name;
        std::function<void(AppDelegate&)> lock;
    };
    const QList<Trigger> triggers{
        {"Lock command", [](AppDelegate& d) { d.lockApplication(); }},
        {"lock menu item", [](AppDelegate& d) { d.toggleApplicationLock(); }},
        {"screen lock or idle check", [](AppDelegate& d) { d._lockWithNotification(); }},
        {"with completion", [](AppDelegate& d) { d.lockApplicationWithCompletion({}); }},
    };
    for (const Trigger& trigger : triggers) {
        SCOPED_TRACE(trigger.name);
        // A new application for each trigger, because the previous one ends locked.
        StartupFixture startup;
        startup.createAndUnlock();
        AppDelegate& delegate = *startup.delegate;
        VeilDBManager& manager = VeilDBManager::sharedManager();
        RecordPasteboard& records = RecordPasteboard::named(EditWindowController::RecordPasteboardName);
        // Puts a record on the pasteboard first, so that finding it empty later means the lock
        // emptied it.
        records.writeObjects<QString>("DMEntry", {"record"});
        int announced = 0;
        NotificationCenter::defaultCenter().addObserver(&announced, QKApplicationWillLockNotification,
                                                        nullptr, [&](const Notification&) { ++announced; });

        trigger.lock(delegate);
        // The close, the password and the pasteboard go one after the other on the lock's queue.
        ASSERT_TRUE(waitUntil([&] {
            return !manager.isDatabaseUnlocked() && !manager.hasCachedPassword() &&
                   !records.canReadObjects({"DMEntry"});
        }));
        EXPECT_TRUE(delegate.isLocked());
        // Each way in announces the lock once, even if it passes through another one.
        EXPECT_EQ(announced, 1);
        EXPECT_TRUE(startup.document()->editWindowController()->isShowingLoginView());
        // The document drops the labels it had loaded, so no vault data stays behind the lock
        // screen.
        EXPECT_TRUE(startup.document()->types().isEmpty());
        NotificationCenter::defaultCenter().removeObserversOwnedBy(&announced);
    }
}

TEST(Lock, LockMenuItemWhileLockedShowsTheLockScreen)
{
    StartupFixture startup;
    startup.launch();
    QWidget* window = startup.document()->editWindowController()->window();
    // Hidden first, so that its being visible afterwards is the command's work. The vault has not
    // been unlocked since the launch, so the toggle has nothing to lock.
    window->hide();
    startup.delegate->toggleApplicationLock();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(startup.delegate->isLocked());
}

TEST(AutolockConfiguration, RowsRoundTripAndMissingRowsKeepTheDefaults)
{
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("pw");
    VeilDBManager& manager = VeilDBManager::sharedManager();
    // Removes whatever rows the new vault came with, so that the load finds none and the defaults
    // stand.
    manager.execute("DELETE FROM preferences");
    // Reads a row as stored text, past the configuration class, so that a mistake made alike in
    // saving and loading would still show.
    const auto rowValue = [&](const QString& name) {
        return manager
            .getScalar("SELECT value FROM preferences WHERE scope = ? AND name = ?",
                       {VeilDBManager::applicationIdentifier(), name})
            .toString();
    };

    QKAutolockConfiguration configuration;
    configuration.loadConfiguration();
    EXPECT_TRUE(configuration.isEnabled());
    EXPECT_FLOAT_EQ(configuration.timerInterval(), 300.0f);
    configuration.saveConfiguration();
    EXPECT_EQ(rowValue(QKAutolockEnabledPreferenceKey), "1");
    // A whole number of seconds is stored without a decimal point.
    EXPECT_EQ(rowValue(QKAutolockTimerDurationPreferenceKey), "300");

    configuration.setEnabled(false);
    // 90.5 is exact in a binary float, so it survives the way through text and back unchanged.
    configuration.setTimerInterval(90.5f);
    configuration.saveConfiguration();
    EXPECT_EQ(rowValue(QKAutolockEnabledPreferenceKey), "0");
    EXPECT_EQ(rowValue(QKAutolockTimerDurationPreferenceKey), "90.5");
    EXPECT_EQ(manager.getScalar("SELECT COUNT(*) FROM preferences").toInt(), 2) << "one row each, replaced";

    // A fresh object starts from the defaults, so false and 90.5 can only have come from the rows.
    QKAutolockConfiguration loaded;
    loaded.loadConfiguration();
    EXPECT_FALSE(loaded.isEnabled());
    EXPECT_FLOAT_EQ(loaded.timerInterval(), 90.5f);
}

TEST(AutolockConfiguration, OnlyRealChangesAreAnnounced)
{
    StartupFixture startup;
    QKAutolockConfiguration configuration;
    QStringList changed;
    NotificationCenter::defaultCenter().addObserver(
        &changed, QKAutolockConfigurationChangeNotification, &configuration, [&](const Notification& n) {
            changed << n.userInfo().value(QKAutolockConfigurationWhatChangedKey).toString();
        });
    // Both values equal the defaults, so neither setter announces anything.
    configuration.setEnabled(true);
    configuration.setTimerInterval(300.0f);
    EXPECT_TRUE(changed.isEmpty());
    configuration.setEnabled(false);
    configuration.setTimerInterval(60.0f);
    // The second 60 changes nothing, so "timerInterval" appears once in the list.
    configuration.setTimerInterval(60.0f);
    EXPECT_EQ(changed, (QStringList{"enabled", "timerInterval"}));
    NotificationCenter::defaultCenter().removeObserversOwnedBy(&changed);
}

TEST(AutolockConfiguration, FailedSaveKeepsTheStoredRow)
{
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("pw");
    VeilDBManager& manager = VeilDBManager::sharedManager();
    QKAutolockConfiguration configuration;
    // Stores the default of 300 s, the row that has to survive the failed save.
    configuration.saveConfiguration();
    // Saving replaces a row by deleting the old one and inserting the new one. The trigger lets
    // the delete through and refuses the insert, so the failure comes between the two.
    manager.execute(
        "CREATE TRIGGER refuse BEFORE INSERT ON preferences BEGIN SELECT RAISE(ABORT, 'no'); END;");

    configuration.setTimerInterval(60.0f);
    EXPECT_THROW(configuration.saveConfiguration(), DatabaseException);
    // A transaction left open would draw later writes into it.
    EXPECT_FALSE(manager.inTransaction());
    // The first object still holds 60; only a new one shows what the table holds.
    QKAutolockConfiguration loaded;
    loaded.loadConfiguration();
    EXPECT_FLOAT_EQ(loaded.timerInterval(), 300.0f) << "the delete was rolled back with the failed insert";
}

} // namespace
} // namespace rr::test
