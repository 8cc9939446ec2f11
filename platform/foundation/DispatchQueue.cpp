#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/Log.h"

#include <exception>

namespace rr {

void DispatchQueue::runReportingExceptions(const DispatchBlock& block, const QString& queueLabel)
{
    // The last resort of a block that did not handle its own failure: the queue must go on
    // serving the blocks after it.
    try {
        block();
    } catch (const std::exception& exception) {
        QVLog(QStringLiteral("An exception left a block on the queue %1: %2")
                  .arg(queueLabel, QString::fromUtf8(exception.what())));
    } catch (...) {
        QVLog(QStringLiteral("An exception left a block on the queue %1").arg(queueLabel));
    }
}

} // namespace rr
