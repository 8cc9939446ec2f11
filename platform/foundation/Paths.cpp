#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace rr::Paths {

namespace {
QString home()
{
    return qEnvironmentVariable("RURURERU_HOME");
}

QString xdg(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}
} // namespace

QString applicationSupport()
{
    if (!home().isEmpty())
        return home() + QStringLiteral("/data/Rurureru");
    return xdg("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Rurureru");
}

QString groupContainer() { return applicationSupport() + QStringLiteral("/Group"); }

QString configDirectory()
{
    if (!home().isEmpty())
        return home() + QStringLiteral("/config/Rurureru");
    return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Rurureru");
}

QString standardDefaultsFile() { return configDirectory() + QStringLiteral("/Rurureru.conf"); }
QString groupDefaultsFile() { return configDirectory() + QStringLiteral("/Group.conf"); }

QString cacheDirectory()
{
    if (!home().isEmpty())
        return home() + QStringLiteral("/cache/Rurureru");
    return xdg("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/Rurureru");
}

QString runtimeDirectory()
{
    if (!home().isEmpty())
        return home() + QStringLiteral("/run");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/Rurureru");
    return cacheDirectory() + QStringLiteral("/run");
}

QString autostartDirectory()
{
    if (!home().isEmpty())
        return home() + QStringLiteral("/config/autostart");
    return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/autostart");
}

bool ensureDirectory(const QString& path)
{
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return false;
    return ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

} // namespace rr::Paths
