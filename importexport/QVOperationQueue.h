#pragma once

#include "importexport/QVOperation.h"
#include "platform/foundation/SerialQueue.h"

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

    // Queues the operation at once.
    void addOperation(std::shared_ptr<QVOperation> operation);
    // Waits for the sync session to end, then runs beforeStart on the main thread and queues the
    // operation; without a waiter this happens right away (beforeStart still on the main thread).
    void addOperationAfterSessionEnds(std::shared_ptr<QVOperation> operation,
                                      std::function<void()> beforeStart = {});

    void waitUntilAllOperationsAreFinished();

  private:
    std::shared_ptr<SerialQueue> m_queue;
    SessionWaiter m_sessionWaiter;
};

} // namespace rr
