/*
 * Keeps the state of a sync session under one mutex and does the slow work on two serial queues.
 * An end is queued with the current generation, waits for the semaphore, lets the engine hand over
 * the edits and reports through its completion and finishEnd(). A detach uses its own queue,
 * clears the running flag and then waits for the busy flag to drop. Cancelling raises the
 * generation, which makes ends queued earlier outdated. Engine calls and callbacks happen with the
 * mutex released, so they can call back into the session.
 */
#include "frameworks/CoreRurureru/QVSession.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVCloudSyncManager.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSessionManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace rr {

namespace {
// How often a waiting end looks whether the session is being destroyed.
constexpr int kSemaphorePollMs = 100;
} // namespace

QVSession& QVSession::sharedSession()
{
    static QVSession* session = [] {
        auto* shared = new QVSession; // lives until exit: its threads may still run then
        shared->setEngine(std::make_shared<QVCloudSessionEngine>(VeilDBManager::sharedManager(),
                                                                 QVCloudClient::sharedClient()));
        return shared;
    }();
    return *session;
}

QVSession::QVSession()
{
    // The application's one vault, until first-run setup gives the client a manager of its own.
    m_client.setDefaultSessionManager(
        [this] { return std::make_shared<QVSessionManager>(VeilDBManager::sharedManager(), *this); });
}

QVSession::~QVSession()
{
    // Set before cancelling, so that an end polling in takeSemaphore() gives up within about 100
    // ms instead of holding up the destruction of its queue.
    m_closing = true;
    invalidateAndCancelPendingTasks();
}

void QVSession::startSession()
{
    std::shared_ptr<QVSessionEngine> engine;
    {
        std::lock_guard lock(m_mutex);
        // A second start while running is a no-op, so the engine is not told to record twice.
        if (m_running)
            return;
        m_running = true;
        engine = m_engine;
    }
    QVLogger::sharedLogger().addTextToLog(QStringLiteral("Session started"));
    if (engine)
        engine->startRecording();
}

void QVSession::endSession()
{
    // The restart flag is true here: recording goes on after the local edits are handed over.
    EndRequest request{HandOver::LocalChanges, 0, true, {}};
    {
        std::lock_guard lock(m_mutex);
        // Three calls before the queued end begins make one end and raise the outstanding count by
        // one, not three.
        if (!m_running || m_localEndQueued)
            return;
        m_localEndQueued = true;
        ++m_endsOutstanding;
        request.generation = m_generation;
    }
    m_endQueue.async([this, request] { runEnd(request); });
}

void QVSession::endSessionAndRestart(bool restart, SuccessCompletion completion)
{
    // Unlike endSession(), this queues even when nothing runs, because the completion is owed in
    // every case; runEnd() then reports false.
    EndRequest request{HandOver::Exchange, 0, restart, std::move(completion)};
    {
        std::lock_guard lock(m_mutex);
        ++m_endsOutstanding;
        request.generation = m_generation;
    }
    m_endQueue.async([this, request] { runEnd(request); });
}

bool QVSession::takeSemaphore()
{
    while (!m_closing) {
        // The short timeout is there only to look at m_closing again; the wait as a whole has no
        // limit.
        if (m_endSemaphore.wait(kSemaphorePollMs))
            return true;
    }
    return false;
}

// Carries out one queued end. A request that may not work skips the engine but still gives back
// the semaphore if it was taken, runs its completion with false and is counted off by finishEnd().
void QVSession::runEnd(const EndRequest& request)
{
    {
        std::lock_guard lock(m_mutex);
        // A request cancelled meanwhile leaves the flag to the requests made since.
        if (request.kind == HandOver::LocalChanges && request.generation == m_generation)
            m_localEndQueued = false;
    }
    const bool haveSemaphore = takeSemaphore();
    std::shared_ptr<QVSessionEngine> engine;
    std::stop_token cancel;
    bool work = false;
    {
        std::lock_guard lock(m_mutex);
        // The session may have been detached or the request cancelled while this waited.
        work = haveSemaphore && m_running && request.generation == m_generation;
        if (work) {
            m_engineBusy = true;
            engine = m_engine;
            cancel = m_stop.get_token();
        }
    }

    bool success = false;
    if (work) {
        Error error;
        // Whatever the engine does, the busy flag must come down: the lock waits for it.
        try {
            // With no engine there is nothing to hand over, which counts as success.
            success = engine ? engine->handOver(request.kind, cancel, &error) : true;
            if (engine && !request.restart)
                engine->stopRecording(false);
        } catch (const std::exception& exception) {
            success = false;
            error = Error(QVSessionClientErrorDomain, 0, QString::fromUtf8(exception.what()));
        }
        // A cancelled end counts as failed even if the engine returned true.
        if (cancel.stop_requested())
            success = false;
        {
            std::lock_guard lock(m_mutex);
            m_engineBusy = false;
            if (!request.restart)
                m_running = false;
            // Only a real error replaces the last one; a successful end leaves the earlier error
            // in place.
            if (!error.isNull()) {
                m_lastError = error;
                m_lastErrorIsHalting = error.userInfo().value(QVSessionHaltingErrorKey).toBool();
            }
        }
        m_engineIdle.notify_all();
        if (!error.isNull())
            QVLogger::sharedLogger().addTextToLog(
                QStringLiteral("Session end failed: %1").arg(error.localizedDescription()));
    }
    // Given back before the completion runs, so that a completion which needs the semaphore does
    // not wait for itself.
    if (haveSemaphore)
        m_endSemaphore.signal();
    if (request.completion)
        request.completion(success);
    // Comes after the completion, during which isEndingSession() is therefore still true.
    finishEnd();
}

void QVSession::finishEnd()
{
    std::vector<Completion> callbacks;
    {
        std::lock_guard lock(m_mutex);
        // With two ends outstanding the first brings the count to 1 and calls nobody; the second
        // reaches 0 and releases the waiting callbacks. They are swapped out first, so one that
        // registers again does not disturb the loop.
        if (--m_endsOutstanding == 0)
            callbacks.swap(m_notEndingCallbacks);
    }
    for (const Completion& callback : callbacks)
        callback();
}

void QVSession::deleteAndQueueSessionAndDetach(bool detach, Completion completion)
{
    // A queue of its own lets the detach overtake ends that are still waiting on the other one.
    m_detachQueue.async([this, detach, completion = std::move(completion)] {
        std::shared_ptr<QVSessionEngine> engine;
        bool wasRunning;
        {
            std::unique_lock lock(m_mutex);
            wasRunning = m_running;
            // Cleared before the wait: the wait releases the mutex, and an end that gets in then
            // must find the session stopped.
            m_running = false;
            // An end that already took the semaphore finishes first (cancelled, when the lock
            // timed out); ends still waiting will find the session stopped.
            m_engineIdle.wait(lock, [this] { return !m_engineBusy; });
            engine = m_engine;
        }
        try {
            // A detach reaches the engine even when nothing was running, since it may still hold
            // the database.
            if (engine && (wasRunning || detach))
                engine->stopRecording(detach);
        } catch (const std::exception& exception) {
            // The completion still runs: the lock closes the database in it.
            QVLogger::sharedLogger().addTextToLog(
                QStringLiteral("Queueing the session failed: %1").arg(QString::fromUtf8(exception.what())));
        }
        QVLogger::sharedLogger().addTextToLog(detach ? QStringLiteral("Session queued and detached")
                                                     : QStringLiteral("Session queued"));
        if (!completion)
            return;
        if (detach)
            completion();
        else
            Dispatch::main(completion);
    });
}

bool QVSession::isSessionRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool QVSession::isEndingSession() const
{
    std::lock_guard lock(m_mutex);
    return m_endsOutstanding > 0;
}

bool QVSession::shouldBlockDatabaseOperations() const
{
    std::shared_ptr<QVSessionEngine> engine;
    {
        std::lock_guard lock(m_mutex);
        // The busy flag answers without asking the engine, which is otherwise queried outside the
        // mutex.
        if (m_engineBusy)
            return true;
        engine = m_engine;
    }
    return engine && engine->isApplyingChanges();
}

void QVSession::invalidateAndCancelPendingTasks()
{
    std::lock_guard lock(m_mutex);
    // Outdates every request queued so far; those ends still run through runEnd(), where they
    // finish without work.
    ++m_generation;
    m_localEndQueued = false;
    // Stop callbacks registered on the token run inside this call with the mutex held, so they
    // must not call into the session. The fresh source afterwards keeps later ends from starting
    // out cancelled.
    m_stop.request_stop();
    m_stop = std::stop_source();
}

void QVSession::whenNotEnding(Completion callback)
{
    {
        std::lock_guard lock(m_mutex);
        // Checked under the same lock that finishEnd() counts down in, so a callback cannot be
        // stored just after the last end has collected them.
        if (m_endsOutstanding > 0) {
            m_notEndingCallbacks.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

void QVSession::setLastError(const Error& error, bool halting)
{
    std::lock_guard lock(m_mutex);
    m_lastError = error;
    // A null error clears the halting flag, whatever the caller passed.
    m_lastErrorIsHalting = halting && !error.isNull();
}

Error QVSession::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool QVSession::isLastErrorHaltingError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastErrorIsHalting;
}

void QVSession::setApplyDelegate(QVSessionApplyDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    m_applyDelegate = delegate;
}

QVSessionApplyDelegate* QVSession::applyDelegate() const
{
    std::lock_guard lock(m_mutex);
    return m_applyDelegate;
}

void QVSession::forgetApplyDelegate(QVSessionApplyDelegate* delegate)
{
    std::lock_guard lock(m_mutex);
    // Compared first, so a delegate that was already replaced does not remove its successor.
    if (m_applyDelegate == delegate)
        m_applyDelegate = nullptr;
}

void QVSession::setEngine(std::shared_ptr<QVSessionEngine> engine)
{
    std::lock_guard lock(m_mutex);
    // Callers copy the pointer under the mutex, so an engine replaced during a call lives until
    // that call returns.
    m_engine = std::move(engine);
}

} // namespace rr
