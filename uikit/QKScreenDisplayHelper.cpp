/*
 * Tells whether a laptop's own panel is in use, from files under sysfs and procfs and from Qt's
 * screens. isBuiltInDisplayActive() gathers the facts and builtInDisplayActive() decides on them,
 * so the rule can also be run on made-up lists. File paths go through systemPath(), whose root is
 * one string shared by the whole process. Mirroring is the exception: it comes from Qt and ignores
 * that root.
 */
#include "uikit/QKScreenDisplayHelper.h"

#include "platform/foundation/Log.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <cerrno>

namespace rr {

namespace {
QString& systemRoot()
{
    static QString root = QStringLiteral("/");
    return root;
}

// A file that cannot be opened reads as an empty string, so callers see it as a value that matches
// nothing.
QString readTrimmed(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.read(256)).trimmed();
}

bool isBuiltInConnector(const QString& connector)
{
    return connector.startsWith(QLatin1String("eDP")) || connector.startsWith(QLatin1String("LVDS")) ||
           connector.startsWith(QLatin1String("DSI"));
}

// A screen whose area another screen shows too: a mirror set.
bool isMirroredScreen(const QString& connector)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        if (screen->name() != connector)
            continue;
        // The areas must be equal, not just overlap. A connector whose name Qt does not list
        // counts as not mirrored.
        for (const QScreen* other : screens) {
            if (other != screen && other->geometry() == screen->geometry())
                return true;
        }
    }
    return false;
}

constexpr int kMaxDisplays = 10;
} // namespace

void QKScreenDisplayHelper::setSystemRoot(const QString& root)
{
    systemRoot() = root;
}

QString QKScreenDisplayHelper::systemPath(const QString& path)
{
    // QDir::filePath() returns an absolute path unchanged, so callers pass paths without a leading
    // slash; otherwise the root would be ignored.
    return QDir(systemRoot()).filePath(path);
}

bool QKScreenDisplayHelper::isLaptop()
{
    // SMBIOS chassis types: portable, laptop, notebook, sub-notebook, convertible, detachable.
    static const QList<int> portable{8, 9, 10, 14, 31, 32};
    bool ok = false;
    const int type = readTrimmed(systemPath(QStringLiteral("sys/class/dmi/id/chassis_type"))).toInt(&ok);
    // A missing or non-numeric chassis type counts as not a laptop.
    return ok && portable.contains(type);
}

// Fails only when the DRM directory is missing. True with an empty list means that no connector
// reports a display, and errorCode is then left as it was.
bool QKScreenDisplayHelper::readOnlineDisplays(QList<Display>& displays, int& errorCode)
{
    displays.clear();
    const QDir drm(systemPath(QStringLiteral("sys/class/drm")));
    if (!drm.exists()) {
        errorCode = ENOENT;
        return false;
    }
    const QStringList entries = drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        // Connector entries are "card<N>-<connector>"; "card<N>" itself is the device.
        const qsizetype dash = entry.indexOf(QLatin1Char('-'));
        if (!entry.startsWith(QLatin1String("card")) || dash < 0)
            continue;
        if (readTrimmed(drm.filePath(entry + QStringLiteral("/status"))) != QLatin1String("connected"))
            continue;
        Display display;
        // Cuts at the first dash only, so "card0-HDMI-A-1" becomes "HDMI-A-1", the form compared
        // with Qt's screen names.
        display.connector = entry.mid(dash + 1);
        display.builtIn = isBuiltInConnector(display.connector);
        display.active =
            readTrimmed(drm.filePath(entry + QStringLiteral("/enabled"))) == QLatin1String("enabled");
        display.mirrored = isMirroredScreen(display.connector);
        displays.append(display);
        // Only connected displays count towards the limit, taken in order of entry name.
        if (displays.size() == kMaxDisplays)
            break;
    }
    return true;
}

bool QKScreenDisplayHelper::isLidClosed()
{
    const QDir lids(systemPath(QStringLiteral("proc/acpi/button/lid")));
    for (const QString& lid : lids.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // The state file has a label before the value, so only its end is compared. A machine
        // without a lid entry counts as open.
        if (readTrimmed(lids.filePath(lid + QStringLiteral("/state"))).endsWith(QLatin1String("closed")))
            return true;
    }
    return false;
}

// The order of the tests matters: a machine that is not a laptop passes whatever the lid and list
// say, and a closed lid outweighs a panel still marked active. With the lid open, an enabled eDP-1
// gives true and a lone HDMI-A-1 false.
bool QKScreenDisplayHelper::builtInDisplayActive(bool laptop, const QList<Display>& onlineDisplays,
                                                 bool lidClosed)
{
    if (!laptop)
        return true;
    if (lidClosed)
        return false;
    for (const Display& display : onlineDisplays) {
        if (display.builtIn && (display.active || display.mirrored))
            return true;
    }
    return false;
}

bool QKScreenDisplayHelper::isBuiltInDisplayActive()
{
    if (!isLaptop())
        return true;
    QList<Display> displays;
    int errorCode = 0;
    // The failure is only logged. The list is empty then, so a laptop gets false.
    if (!readOnlineDisplays(displays, errorCode))
        QVLog(QStringLiteral("Error trying to determine build in displays = %1").arg(errorCode));
    return builtInDisplayActive(true, displays, isLidClosed());
}

} // namespace rr
