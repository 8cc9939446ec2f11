#include "importexport/QVOperationQueue.h"

#include "importexport/MainThread.h"

#include <QThreadPool>

namespace rr {

struct QVOperationQueue::Workers {
    QThreadPool pool;
};

QVOperationQueue::QVOperationQueue() : m_workers(std::make_shared<Workers>())
{
    m_workers->pool.setMaxThreadCount(1);
}

QVOperationQueue::~QVOperationQueue()
{
    m_workers->pool.waitForDone();
}

void QVOperationQueue::setSessionWaiter(SessionWaiter waiter)
{
    m_sessionWaiter = std::move(waiter);
}

void QVOperationQueue::addOperation(std::shared_ptr<QVOperation> operation)
{
    m_workers->pool.start([operation = std::move(operation)] { operation->main(); });
}

void QVOperationQueue::addOperationAfterSessionEnds(std::shared_ptr<QVOperation> operation,
                                                    std::function<void()> beforeStart)
{
    // The queue may be gone by the time the session ends (the window closed): then nothing runs.
    std::weak_ptr<Workers> workers = m_workers;
    auto proceed = [workers, operation, beforeStart = std::move(beforeStart)] {
        postToMainThread([workers, operation, beforeStart] {
            auto alive = workers.lock();
            if (!alive)
                return;
            if (beforeStart)
                beforeStart();
            alive->pool.start([operation] { operation->main(); });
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
    m_workers->pool.waitForDone();
}

} // namespace rr
