#pragma once

#include <QString>
#include <QVariantMap>

namespace rr {

// The application's information dictionary: the Info.plist resource with the version and build
// of this build added ("CFBundleShortVersionString", "CFBundleVersion").
namespace QKBundleInfo {

QVariantMap infoDictionary();
// The build number, an integer that grows with every release (major·10000 + minor·100 + patch).
qint64 buildNumber();

} // namespace QKBundleInfo

} // namespace rr
