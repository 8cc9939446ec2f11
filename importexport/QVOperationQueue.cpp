/*
 * Hands imports and exports to one serial queue and keeps a shared count of those queued or
 * running. An operation goes there directly, or by way of the session wait, the main thread and
 * the start condition; both ways end in runCounted. Waiter and condition must be set before an
 * operation is added, since the ones in place at that moment are used.
 */
#include "importexport/QVOperationQueue.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

namespace rr {

QVOperationQueue::QVOperationQueue() : m_queue(std::make_shared<SerialQueue>(QStringLiteral("operations"))) {}

// The serial queue runs what is queued before it stops.
QVOperationQueue::~QVOperationQueue() = default;

void QVOperationQueue::setSessionWaiter(SessionWaiter waiter)
{
    m_sessionWaiter = std::move(waiter);
}

void QVOperationQueue::setStartCondition(std::function<bool()> mayStart)
{
    m_mayStart = std::move(mayStart);
}

namespace {
void runCounted(SerialQueue& queue, const std::shared_ptr<std::atomic_int>& pending,
                std::shared_ptr<QVOperation> operation)
{
    // Counted before queueing, so that hasOperations() is already true when the caller returns.
    // The block shares the counter, which may therefore outlive the queue object.
    ++*pending;
    queue.async([pending, operation = std::move(operation)] {
        operation->main();
        --*pending;
    });
}
} // namespace

void QVOperationQueue::addOperation(std::shared_ptr<QVOperation> operation)
{
    runCounted(*m_queue, m_pending, std::move(operation));
}

void QVOperationQueue::addOperationAfterSessionEnds(std::shared_ptr<QVOperation> operation,
                                                    std::function<void()> beforeStart)
{
    // The queue may be gone by the time the session ends (the window closed): then nothing runs.
    std::weak_ptr<SerialQueue> queue = m_queue;
    // While it waits for the session, the operation is neither queued nor counted, so
    // hasOperations() and both waits do not see it yet.
    auto proceed = [queue, pending = m_pending, operation, beforeStart = std::move(beforeStart),
                    mayStart = m_mayStart] {
        Dispatch::main([queue, pending, operation, beforeStart, mayStart] {
            auto alive = queue.lock();
            if (!alive)
                return;
            // A refusal comes before beforeStart and before the count, so it leaves nothing to
            // undo.
            if (mayStart && !mayStart()) {
                QVLog(QStringLiteral("%1 not started: the vault was locked").arg(operation->operationName()));
                return;
            }
            if (beforeStart)
                beforeStart();
            runCounted(*alive, pending, operation);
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
    // On a serial queue an empty block gets its turn only after everything queued before it.
    m_queue->sync([] {});
}

std::function<void()> QVOperationQueue::waitForQueuedOperations() const
{
    return [queue = m_queue] { queue->sync([] {}); };
}

} // namespace rr
