#include "platform/foundation/DispatchQueue.h"

#include "platform/foundation/Log.h"

#include <exception>

namespace rr {

void DispatchQueue::runReportingExceptions(const DispatchBlock& block, const QString& queueLabel)
{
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
