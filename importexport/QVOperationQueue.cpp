#include "importexport/QVOperationQueue.h"

#include "platform/foundation/Dispatch.h"

namespace rr {

QVOperationQueue::QVOperationQueue() : m_queue(std::make_shared<SerialQueue>(QStringLiteral("operations"))) {}

// The serial queue runs what is queued before it stops.
QVOperationQueue::~QVOperationQueue() = default;

void QVOperationQueue::setSessionWaiter(SessionWaiter waiter)
{
    m_sessionWaiter = std::move(waiter);
}

void QVOperationQueue::addOperation(std::shared_ptr<QVOperation> operation)
{
    m_queue->async([operation = std::move(operation)] { operation->main(); });
}

void QVOperationQueue::addOperationAfterSessionEnds(std::shared_ptr<QVOperation> operation,
                                                    std::function<void()> beforeStart)
{
    // The queue may be gone by the time the session ends (the window closed): then nothing runs.
    std::weak_ptr<SerialQueue> queue = m_queue;
    auto proceed = [queue, operation, beforeStart = std::move(beforeStart)] {
        Dispatch::main([queue, operation, beforeStart] {
            auto alive = queue.lock();
            if (!alive)
                return;
            if (beforeStart)
                beforeStart();
            alive->async([operation] { operation->main(); });
        });
    };
    const QString actionName = operation->operationName();
    if (m_sessionWaiter)
        m_sessionWaiter(actionName, std::move(proceed));
    else
        proceed();
}

void QVOperationQueue::waitUntilAllOperationsAreFinished()
{
    m_queue->sync([] {});
}

} // namespace rr
