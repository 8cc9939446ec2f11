#pragma once

#include "frameworks/CoreRurureru/QVSessionClient.h"
#include "frameworks/CoreRurureru/QVSessionEngine.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Semaphore.h"
#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace rr {

class QVSessionApplyDelegate;

// The one sync session. It is started after every unlock, vault creation, re-key and sync, and
// from then on records local edits; each end hands what was recorded to the sync engine. Ends
// run one at a time on the session's thread and hold the end-session semaphore while they
// work, so that the lock, which takes the same semaphore, never closes the database under one.
// Detaching stops the session before the database is closed or re-keyed.
class QVSession {
  public:
    using Completion = std::function<void()>;
    using SuccessCompletion = std::function<void(bool success)>;

    static QVSession& sharedSession();

    QVSession();
    ~QVSession();
    QVSession(const QVSession&) = delete;
    QVSession& operator=(const QVSession&) = delete;

    void startSession();
    // Hands the recorded edits over, on the session's thread. Requests made while one end waits
    // to run are served by it; nothing happens while no session runs.
    void endSession();
    // Ends the session exchanging with the remote, then runs completion once, on the session's
    // thread, with whether the hand-over succeeded. With restart the session goes on recording;
    // without it the session stays stopped until the next startSession().
    void endSessionAndRestart(bool restart, SuccessCompletion completion);
    // Queues what the session recorded and stops it, after any end under way has returned.
    // detach (the lock, the password change) also makes the engine let go of the database; the
    // completion then runs on the session's thread. Without detach it runs on the main queue.
    // It runs exactly once, also when no session was running.
    void deleteAndQueueSessionAndDetach(bool detach, Completion completion = {});

    // Free (1) while no end works. The lock waits on it for at most 10 seconds and signals it
    // back once the database is closed; an end cannot start in between.
    Semaphore& endSessionSemaphore() { return m_endSemaphore; }

    bool isSessionRunning() const;
    // True from an end request until that end has finished.
    bool isEndingSession() const;
    // True while an end works or incoming changes are applied: bulk database work must wait.
    bool shouldBlockDatabaseOperations() const;
    // Drops ends that have not started, asks the one under way to stop, and makes pending
    // endSessionAndRestart() calls finish unsuccessfully.
    void invalidateAndCancelPendingTasks();

    // Runs callback once no end is requested or under way: at once on this thread when none
    // is, else on the session's thread when the last one finished.
    void whenNotEnding(Completion callback);

    void setLastError(const Error& error, bool halting = false);
    Error lastError() const;
    bool isLastErrorHaltingError() const;

    void setApplyDelegate(QVSessionApplyDelegate* delegate);
    QVSessionApplyDelegate* applyDelegate() const;
    void forgetApplyDelegate(QVSessionApplyDelegate* delegate);

    QVSessionClient& sessionClient() { return m_client; }

    // The sync engine; without one an end has nothing recorded to hand over.
    void setEngine(std::shared_ptr<QVSessionEngine> engine);

  private:
    using HandOver = QVSessionEngine::HandOver;
    struct EndRequest {
        HandOver kind;
        quint64 generation;
        bool restart;
        SuccessCompletion completion;
    };

    void runEnd(const EndRequest& request);
    bool takeSemaphore();
    void finishEnd();

    mutable std::mutex m_mutex;
    std::condition_variable m_engineIdle;
    bool m_running = false;
    bool m_localEndQueued = false;
    int m_endsOutstanding = 0;
    bool m_engineBusy = false;
    std::atomic_bool m_closing = false;
    quint64 m_generation = 0;
    std::stop_source m_stop;
    Error m_lastError;
    bool m_lastErrorIsHalting = false;
    QVSessionApplyDelegate* m_applyDelegate = nullptr;
    std::shared_ptr<QVSessionEngine> m_engine;
    std::vector<Completion> m_notEndingCallbacks;

    Semaphore m_endSemaphore{1};
    QVSessionClient m_client;

    // Last, so that they stop before the state their blocks use goes away.
    SerialQueue m_endQueue{QStringLiteral("QVSession.end")};
    SerialQueue m_detachQueue{QStringLiteral("QVSession.detach")};
};

} // namespace rr
