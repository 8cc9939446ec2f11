#include "frameworks/RAViroDezad/DataModelNotifications.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QCoreApplication>

namespace rr {

void postDataModelChange(const QString& name, const QVariantMap& userInfo)
{
    // Without an application there is no main queue to hand over to (tools, some tests).
    if (Dispatch::isMainThread() || !QCoreApplication::instance()) {
        NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
        return;
    }
    Dispatch::main([name, userInfo] { NotificationCenter::defaultCenter().post(name, nullptr, userInfo); });
}

} // namespace rr
