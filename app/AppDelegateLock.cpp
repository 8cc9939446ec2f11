/*
 * Decides when the vault locks and carries the lock out. The idle timer and the screen-lock
 * observer both end in _lockWithNotification, while lockApplicationWithCompletion first waits for
 * a running sync, then for an import or export, and finally runs _runLockSequence. That last step
 * sets the locked state, stops the timer and the observer and closes what is on screen. The waits
 * go through queued blocks and timers, so that the main thread stays free, and these test a
 * guarded pointer because the delegate may be gone. Settings changes switch the triggers and the
 * lock notice on and off.
 */
#include "app/AppDelegate.h"

#include "app/AppKeys.h"
#include "app/ApplicationTermination.h"
#include "app/QKAutolockConfiguration.h"
#include "app/QKDocument.h"
#include "app/QKDocumentController.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/MainWindowImportExport.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/ScreenLockObserver.h"
#include "platform/linux/UserNotificationCenter.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/WindowController.h"
#include "sync/QVSyncController.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace rr {

namespace {

const QString kNotificationService = QStringLiteral("org.freedesktop.Notifications");

// The desktop grants notifications when a notification server runs or can be started on the bus.
void requestNotificationAuthorization(QObject* context, std::function<void(bool granted)> answer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the answer comes before this function returns; otherwise it comes
    // later from the event loop. Callers have to cope with both.
    if (!bus.isConnected()) {
        answer(false);
        return;
    }
    // The connection by value: the second question is asked after this function has returned.
    const auto ask = [bus](const QString& method, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                           QStringLiteral("/org/freedesktop/DBus"),
                                                           QStringLiteral("org.freedesktop.DBus"), method);
        call.setArguments(arguments);
        // Asynchronous, so a slow bus does not hold up the main thread. After 5000 ms without a
        // reply the call ends in an error.
        return bus.asyncCall(call, 5000);
    };
    // The watcher belongs to the context, which is also the receiver of the connection: if the
    // context is destroyed first, the answer is never called.
    auto* owner =
        new QDBusPendingCallWatcher(ask(QStringLiteral("NameHasOwner"), {kNotificationService}), context);
    QObject::connect(
        owner, &QDBusPendingCallWatcher::finished, context,
        [ask, context, answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<bool> hasOwner = *finished;
            // A running server settles the question. An error here does not mean no: like a
            // missing owner, it leads on to the second question.
            if (!hasOwner.isError() && hasOwner.value()) {
                answer(true);
                return;
            }
            auto* activatable =
                new QDBusPendingCallWatcher(ask(QStringLiteral("ListActivatableNames"), {}), context);
            QObject::connect(activatable, &QDBusPendingCallWatcher::finished, context,
                             [answer](QDBusPendingCallWatcher* listed) {
                                 listed->deleteLater();
                                 const QDBusPendingReply<QStringList> names = *listed;
                                 // The last word: an error, or a list without the service, counts
                                 // as not granted.
                                 answer(!names.isError() && names.value().contains(kNotificationService));
                             });
        });
}

} // namespace

// Auto-lock timer

void AppDelegate::_startAutolockTimer()
{
    // A second start would leave two timers running, of which only the newer could be stopped.
    if (m_autolockTimerIsRunning)
        return;
    auto* timer = new QTimer(this);
    timer->setInterval(kAutolockCheckIntervalMs);
    connect(timer, &QTimer::timeout, this, &AppDelegate::_checkLastActiveDate);
    timer->start();
    m_autolockTimer = timer;
    m_autolockTimerIsRunning = true;
}

void AppDelegate::_stopAutolockTimer()
{
    if (m_autolockTimer) {
        m_autolockTimer->stop();
        // Deleted later and not at once, because this can be reached from the timer's own timeout
        // through _checkLastActiveDate.
        m_autolockTimer->deleteLater();
    }
    m_autolockTimer = nullptr;
    m_autolockTimerIsRunning = false;
}

// Runs at each tick of the timer. Apart from switching the timer off when auto-lock is disabled,
// each early return merely puts the decision off to the next tick.
void AppDelegate::_checkLastActiveDate()
{
    if (!m_autolockConfiguration->isEnabled()) {
        _stopAutolockTimer();
        return;
    }
    // No lock is requested during a sync; the idle time keeps growing, so the first tick after the
    // sync can lock.
    if (QVSyncController::sharedController()->syncInProgress())
        return;
    // Without a valid last activity the idle time is 0, which does not lock. With an interval of
    // 300 seconds, 300000 ms give 300.0 and are not enough, while 300001 ms give 300.001 and lock.
    const double idleSeconds =
        m_lastActiveDate.isValid() ? double(m_lastActiveDate.msecsTo(Clock::current().now())) / 1000.0 : 0.0;
    // Equal to the interval is not yet idle enough.
    if (!(idleSeconds > double(m_autolockConfiguration->timerInterval())))
        return;
    if (isLocked())
        return;
    if (QVSession::sharedSession().isEndingSession()) {
        QVLog("Ignoring autolock timer while session is ending, will lock on next pass.");
        return;
    }
    QVLog("Autolock timer interval has elapsed, locking Rurureru.");
    QPointer<AppDelegate> self(this);
    Dispatch::main([self] {
        if (self)
            self->_lockWithNotification();
    });
}

// Only switching auto-lock on or off matters here. A new interval needs no action, since
// _checkLastActiveDate reads it at each tick.
void AppDelegate::_autolockConfigChanged(const Notification& notification)
{
    if (notification.userInfo().value(QKAutolockConfigurationWhatChangedKey).toString() !=
        QLatin1String("enabled"))
        return;
    QPointer<AppDelegate> self(this);
    Dispatch::main([self] {
        // The setting is read when the block runs, so several quick changes end in the latest
        // state. If timer and setting already agree, nothing is left to do.
        if (!self || self->m_autolockConfiguration->isEnabled() == self->m_autolockTimerIsRunning)
            return;
        // Switched on while locked, the timer is not started here: there is nothing to lock.
        if (!self->m_autolockConfiguration->isEnabled())
            self->_stopAutolockTimer();
        else if (!self->isLocked())
            self->_startAutolockTimer();
    });
}

// Screen lock

void AppDelegate::setScreenLockObserver(ScreenLockObserver* observer)
{
    // Remembered because the stop below clears the flag. An observer exchanged during observation
    // is followed by one that observes as well.
    const bool observing = m_observingScreenNotifications;
    stopObservingScreenSaverAndScreenLock();
    delete m_screenLockObserver;
    m_screenLockObserver = observer;
    if (observer) {
        // The delegate takes ownership, and the next exchange deletes this observer.
        observer->setParent(this);
        connect(observer, &ScreenLockObserver::screenLocked, this, &AppDelegate::_lockWithNotification);
    }
    // Works with a null observer too: startObservingScreenSaverAndScreenLock then has
    // screenLockObserver() create a default one. The flag is false at that point, so the nested
    // call does not start it a second time.
    if (observing)
        startObservingScreenSaverAndScreenLock();
}

ScreenLockObserver* AppDelegate::screenLockObserver()
{
    if (!m_screenLockObserver)
        setScreenLockObserver(new ScreenLockObserver(this));
    return m_screenLockObserver;
}

void AppDelegate::startObservingScreenSaverAndScreenLock()
{
    // Makes repeated calls harmless, which _userDefaultsDidChange relies on: it calls this at each
    // change while the preference is on.
    if (m_observingScreenNotifications)
        return;
    screenLockObserver()->startObserving();
    m_observingScreenNotifications = true;
}

void AppDelegate::stopObservingScreenSaverAndScreenLock()
{
    if (m_screenLockObserver)
        m_screenLockObserver->stopObserving();
    m_observingScreenNotifications = false;
}

// The lock sequence

void AppDelegate::lockApplicationWithCompletion(std::function<void()> completion)
{
    QVLog("Beginning application lock sequence");
    QPointer<AppDelegate> self(this);
    // Even a call from the main thread only queues the request, so the application is not yet
    // locked when this returns.
    Dispatch::main([self, completion = std::move(completion)] {
        if (!self)
            return;
        // A running sync works on the vault and in the sync folder: the lock follows its end.
        if (!self->isLocked() && self->_syncRunning()) {
            QVLog("Lock deferred until the running sync has ended");
            // The first waiting period, with nothing cancelled yet. The deadline uses the
            // monotonic clock, which a change of the system time does not move.
            self->_lockAfterSync(completion, Clock::current().monotonicMs() + kLockSyncWaitMs, false);
            return;
        }
        self->_lockAfterRunningOperations(completion);
    });
}

void AppDelegate::_lockAfterRunningOperations(const std::function<void()>& completion)
{
    // A running import or export holds the vault on its worker, and the lock's own steps use
    // the vault too: the lock follows once the operation has committed or rolled back.
    if (std::function<void()> waitForOperations = _waitForRunningOperations()) {
        QVLog("Lock deferred until the running import or export has ended");
        QPointer<AppDelegate> self(this);
        // The wait blocks its thread, so it runs on a global queue and leaves the main thread
        // free. The lock itself returns to the main queue, where the locked state is tested again.
        Dispatch::global(Priority::High, [self, waitForOperations, completion] {
            waitForOperations();
            Dispatch::main([self, completion] {
                if (self)
                    self->_runLockSequence(completion);
            });
        });
        return;
    }
    _runLockSequence(completion);
}

// Two sources are asked because a vault can be starting a sync before the controller reports a
// running operation; a lock in that gap would otherwise not wait.
bool AppDelegate::_syncRunning() const
{
    if (QVSyncController::sharedController()->isRunningOperation())
        return true;
    for (Document* document : m_docController->documents())
        if (auto* vault = qobject_cast<QKDocument*>(document); vault && vault->isStartingSync())
            return true;
    return false;
}

// Polls until the sync has ended, in two periods of equal length. Were the period 10 seconds, a
// sync that never ends would be cancelled after about 10 and the lock would go ahead after about
// 20. The cancelled argument tells which period is running.
void AppDelegate::_lockAfterSync(std::function<void()> completion, qint64 deadlineMs, bool cancelled)
{
    // Polled on the main queue: the run itself needs the main thread to reach its end.
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(
        kLockSyncPollMs, this, [self, completion = std::move(completion), deadlineMs, cancelled] {
            if (!self)
                return;
            // After a cancel, the deadline ends the wait even if the sync still runs, so a stuck
            // sync cannot keep the vault open forever.
            if (!self->_syncRunning() || (cancelled && Clock::current().monotonicMs() >= deadlineMs)) {
                // Once the run's end has been handled (queued behind it), the lock goes on.
                Dispatch::main([self, completion] {
                    if (self)
                        self->_lockAfterRunningOperations(completion);
                });
                return;
            }
            if (!cancelled && Clock::current().monotonicMs() >= deadlineMs) {
                QVLog("The running sync did not end in time; cancelling it before the lock");
                QVSyncController::sharedController()->cancelSyncOperation();
                // A fresh deadline gives the cancelled sync time to wind up.
                self->_lockAfterSync(completion, Clock::current().monotonicMs() + kLockSyncWaitMs, true);
                return;
            }
            self->_lockAfterSync(completion, deadlineMs, cancelled);
        });
}

// Returns a function that blocks until the import or export found has ended, or an empty one if
// there is nothing to wait for. A locked application has nothing to wait for either.
std::function<void()> AppDelegate::_waitForRunningOperations() const
{
    if (isLocked())
        return {};
    for (Document* document : m_docController->documents())
        if (auto* vault = qobject_cast<QKDocument*>(document))
            if (EditWindowController* window = vault->editWindowController())
                if (std::function<void()> wait = MainWindowImportExport::waitForOperationsOf(*window))
                    return wait;
    return {};
}

void AppDelegate::_runLockSequence(const std::function<void()>& completion)
{
    // Tested and set only here, on the main queue: two requests in a row lock once.
    if (isLocked())
        return;
    // Has to come before the locked state is set, because this step does nothing once isLocked()
    // is true.
    _saveTouchedAtDateOfSelectedEntry();
    setIsLocked(true);
    stopObservingScreenSaverAndScreenLock();
    _stopAutolockTimer();
    // Observers are told before the sheets go and the vault interfaces lock, but isLocked()
    // already answers true to them.
    NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);
    for (Document* document : m_docController->documents()) {
        // Sheets are taken down before the document's interface is locked, so that none stays up
        // over the locked window. A controller whose window is not loaded has none to take down.
        for (WindowController* controller : document->windowControllers())
            if (controller->isWindowLoaded())
                SheetManager::shared().orderOutSheets(controller->window());
        // The completion is not run here but handed to the vault document together with the lock
        // of its interface.
        if (auto* vault = qobject_cast<QKDocument*>(document))
            vault->lockInterfaceWithCompletion(completion);
    }
    // The account window belongs to no document, so the loop above does not reach it.
    if (WindowController* cloudAccount = cloudAccountWindowController()) {
        cloudAccount->close();
        m_cloudAccountWindowController = nullptr;
    }
}

WindowController* AppDelegate::cloudAccountWindowController() const
{
    return static_cast<WindowController*>(m_cloudAccountWindowController.data());
}

void AppDelegate::setCloudAccountWindowController(WindowController* controller)
{
    m_cloudAccountWindowController = controller;
}

void AppDelegate::_saveTouchedAtDateOfSelectedEntry()
{
    if (isLocked())
        return;
    // Looks at the first document only. No document, one of another kind, no edit window or no
    // selected entry all mean that nothing is recorded.
    const QList<Document*> documents = m_docController->documents();
    auto* vault = documents.isEmpty() ? nullptr : qobject_cast<QKDocument*>(documents.first());
    EditWindowController* window = vault ? vault->editWindowController() : nullptr;
    if (const DMEntryPtr entry = window ? window->selectedEntry() : nullptr)
        entry->updateTouchedHistory();
}

void AppDelegate::_replyToApplicationShouldTerminate()
{
    // Reads and clears the flag in one step, so one pending request ends the application once,
    // however many replies come in.
    if (!m_waitingForApplicationToTerminate.exchange(false))
        return;
    terminateApplication(0);
}

void AppDelegate::toggleApplicationLock()
{
    if (isLocked()) {
        unlockApplication();
        return;
    }
    // Only a lock asked for through this command is counted in the statistics; those of the idle
    // timer and the screen lock do not pass here.
    lockApplication();
    QVStatisticsMessenger::postAction(QVStatisticsActionLock);
}

// Does not change the locked state: it only brings up the windows of the first document. Without a
// document nothing happens.
void AppDelegate::unlockApplication()
{
    const QList<Document*> documents = m_docController->documents();
    if (!documents.isEmpty())
        documents.first()->showWindows();
}

// The lock notice

void AppDelegate::_lockWithNotification()
{
    // Read before the lock is requested, so that a trigger arriving when the application is
    // already locked posts no second notice.
    const bool wasLocked = isLocked();
    lockApplication();
    // Queued behind the lock sequence's own block.
    QPointer<AppDelegate> self(this);
    Dispatch::main([self, wasLocked] {
        if (self && self->isLockingNotificationEnabled() && !wasLocked)
            self->_postLockNotification();
    });
}

void AppDelegate::_postLockNotification()
{
    UserNotificationCenter::Notification notice;
    notice.identifier = LockNotificationIdentifier;
    notice.title = tr("Rurureru is locked");
    // The notice follows a second later and is dropped if the delegate is destroyed in the
    // meantime. The lambda keeps its own copy, since the local one is gone by then.
    QTimer::singleShot(1000, this, [notice] {
        UserNotificationCenter::current().add(notice, [](bool delivered) {
            if (!delivered)
                QVLog("Unable to send locking notification, authorization is no longer granted in "
                      "Notification Center");
        });
    });
}

// Settings

void AppDelegate::_observeLockSettings()
{
    // Defaults change on any thread; the observers, watchers and timers this makes belong to the
    // main thread, like the delegate itself.
    NotificationCenter::defaultCenter().addObserver(
        this, NSUserDefaultsDidChangeNotification, nullptr, [this](const Notification& n) {
            // Called directly when the change is posted on the delegate's thread and queued when
            // it comes from another; the notification is copied for the second case.
            QMetaObject::invokeMethod(this, [this, n] { _userDefaultsDidChange(n); });
        });
}

void AppDelegate::_userDefaultsDidChange(const Notification& notification)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Changes of other suites are ignored, among them the shared one that is written further down.
    if (notification.object() != &defaults)
        return;
    if (defaults.boolForKey(QKPreferenceLockWithScreenKey))
        startObservingScreenSaverAndScreenLock();
    else
        stopObservingScreenSaverAndScreenLock();

    // The AutoFill plug-in reads the choice from the shared suite.
    UserDefaults& group = UserDefaults::groupDefaults();
    const QVariant statistics = defaults.objectForKey(QKAnonymousStatisticsPreference);
    // Written only if the values differ, so that unrelated changes of the defaults do not touch
    // the shared suite.
    if (group.objectForKey(QKAnonymousStatisticsPreference) != statistics)
        group.setObject(statistics, QKAnonymousStatisticsPreference);

    const bool postNotice = defaults.boolForKey(QKPreferencesPostLockNotificationKey);
    if (postNotice == m_isLockingNotificationEnabled)
        return;
    // Switching off takes effect at once, while switching on has to wait for the desktop's answer.
    if (!postNotice) {
        m_isLockingNotificationEnabled = false;
        return;
    }
    QPointer<AppDelegate> self(this);
    // Until the answer comes the notice stays off. After a refusal the preference is still true
    // and the member false, so the comparison above fails again and the next change of the
    // defaults repeats the question.
    requestNotificationAuthorization(this, [self](bool granted) {
        if (self)
            self->m_isLockingNotificationEnabled = granted;
    });
}

} // namespace rr
