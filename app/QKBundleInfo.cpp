/*
 * Builds the information dictionary afresh on each call, laying the compiled-in version and build
 * number over whatever the property list resource holds under those keys.
 */
#include "app/QKBundleInfo.h"

#include "app/AppDelegate.h"
#include "platform/foundation/PropertyList.h"

namespace rr::QKBundleInfo {

QVariantMap infoDictionary()
{
    QVariantMap info = PropertyList::readFromFile(AppDelegate::InfoResource).toMap();
    info.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral(RR_VERSION));
    info.insert(QStringLiteral("CFBundleVersion"), QString::number(buildNumber()));
    return info;
}

qint64 buildNumber()
{
    return RR_BUILD_NUMBER;
}

} // namespace rr::QKBundleInfo
