#pragma once

#include "importexport/QVOperation.h"
#include "platform/foundation/SerialQueue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace rr {

// Runs operations off the main thread, one after the other: imports and exports share one vault
// connection, so a second one never runs inside the first one's transaction.
class QVOperationQueue {
  public:
    // Runs `proceed` once no sync session is running any more, on any thread; the main window
    // passes the session framework's waiter, which also shows the action name while it waits.
    using SessionWaiter = std::function<void(const QString& actionName, std::function<void()> proceed)>;

    QVOperationQueue();
    ~QVOperationQueue(); // waits for the running operation

    void setSessionWaiter(SessionWaiter waiter);
    // Asked on the main thread once the session has ended: false drops the operation unstarted
    // (the vault was locked while it waited).
    void setStartCondition(std::function<bool()> mayStart);

    // Queues the operation at once.
    void addOperation(std::shared_ptr<QVOperation> operation);
    // Waits for the sync session to end, then runs beforeStart on the main thread and queues the
    // operation; without a waiter this happens right away (beforeStart still on the main thread).
    void addOperationAfterSessionEnds(std::shared_ptr<QVOperation> operation,
                                      std::function<void()> beforeStart = {});

    void waitUntilAllOperationsAreFinished();
    // True from the queueing of an operation until it has returned; any thread.
    bool hasOperations() const { return m_pending->load() > 0; }
    // The same wait as a block for any thread, valid after the queue's owner has gone: the lock
    // runs it before it closes the vault, so that no operation reads or writes a closed vault.
    std::function<void()> waitForQueuedOperations() const;

  private:
    std::shared_ptr<SerialQueue> m_queue;
    std::shared_ptr<std::atomic_int> m_pending = std::make_shared<std::atomic_int>(0);
    SessionWaiter m_sessionWaiter;
    std::function<bool()> m_mayStart;
};

} // namespace rr
