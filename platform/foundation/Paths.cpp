/*
 * Works out where data, settings, caches and sockets live, and creates folders and files that
 * other users cannot open. Each path is computed afresh from the environment: RURURERU_HOME comes
 * first, then the XDG variable, then a default. The path functions create nothing, so a caller
 * runs one of the ensure functions before writing. ensureDirectory corrects the mode of an
 * existing target folder, while ensurePrivateDirectory refuses one that does not already fit.
 */
#include "platform/foundation/Paths.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rr::Paths {

namespace {
QString home()
{
    return qEnvironmentVariable("RURURERU_HOME");
}

// Returns false in every case, so a caller can fill in the error and fail in one statement; error
// may be null.
bool refuse(Error* error, const QString& path, const QString& reason)
{
    if (error)
        *error = Error(QStringLiteral("RurureruPaths"), -1,
                       L("The folder %1 cannot be used.").arg(QDir::toNativeSeparators(path)), reason);
    return false;
}

QString xdg(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // A relative value is ignored, as the XDG specification asks, since it would depend on the
    // working directory: XDG_DATA_HOME=data falls back to .local/share under the home folder.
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

QString groupContainer()
{
    return applicationSupport() + QStringLiteral("/Group");
}

QString configDirectory()
{
    if (!home().isEmpty())
        return home() + QStringLiteral("/config/Rurureru");
    return xdg("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/Rurureru");
}

QString standardDefaultsFile()
{
    return configDirectory() + QStringLiteral("/Rurureru.conf");
}
QString groupDefaultsFile()
{
    return configDirectory() + QStringLiteral("/Group.conf");
}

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
    // Without a session runtime folder the sockets go below the cache.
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
    // Each missing folder on the way is made 0700 itself: QDir::mkpath would leave the parents
    // at 0777 less the umask, and under umask 000 another user could swap what is inside them.
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    qsizetype slash = 0;
    // Walks the path from the top. For /a/b the first slash found is at 2, giving /a; the next
    // search finds none, so the whole path is made and the loop ends.
    while (slash >= 0) {
        slash = absolute.indexOf(QLatin1Char('/'), slash + 1);
        const QByteArray part = QFile::encodeName(slash < 0 ? absolute : absolute.left(slash));
        if (::mkdir(part.constData(), 0700) == 0) {
            // mkdir's mode is cut by the umask, which could take away even the owner's bits; chmod
            // sets exactly 0700. Parents that already existed keep their mode.
            if (::chmod(part.constData(), 0700) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    // stat follows links, so a link to a folder is accepted here, unlike in
    // ensurePrivateDirectory.
    struct stat info = {};
    if (::stat(QFile::encodeName(absolute).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    return ::chmod(QFile::encodeName(absolute).constData(), 0700) == 0;
}

bool ensurePrivateDirectory(const QString& path, Error* error)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const QString parent = QFileInfo(absolute).path();
    // Called just for a missing parent, because ensureDirectory would change an existing one to
    // 0700.
    if (!QFileInfo::exists(parent) && !ensureDirectory(parent))
        return refuse(error, absolute, L("Its parent folder could not be made."));
    const QByteArray native = QFile::encodeName(absolute);
    // Creating first and looking at errno afterwards leaves no gap between a check and the
    // creation; EEXIST leads on to the checks below.
    if (::mkdir(native.constData(), 0700) == 0) {
        if (::chmod(native.constData(), 0700) != 0)
            return refuse(error, absolute, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (errno != EEXIST) {
        return refuse(error, absolute, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Whatever was there before us is taken only as it is: a link, another user's folder or one
    // others can enter could hand what is inside to them.
    struct stat info = {};
    // lstat describes the link itself, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.constData(), &info) != 0)
        return refuse(error, absolute, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode))
        return refuse(error, absolute, L("It is not a folder."));
    if (info.st_uid != ::geteuid())
        return refuse(error, absolute, L("It belongs to another user."));
    // The mask 07777 takes in the setuid, setgid and sticky bits too, so 02700 is refused as well
    // as 0755. The mode is shown in octal, as 755.
    if ((info.st_mode & 07777) != 0700)
        return refuse(error, absolute,
                      L("Other users can reach it (its mode is %1, not 700).")
                          .arg(info.st_mode & 07777, 3, 8, QLatin1Char('0')));
    return true;
}

bool ensurePrivateFile(const QString& path)
{
    if (!ensureDirectory(QFileInfo(path).absolutePath()))
        return false;
    // O_EXCL makes the check for an existing file and the creation one step, and with it an
    // existing name, even a link, gives EEXIST. That counts as success and leaves the file
    // untouched.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    // Works on the open descriptor, so it reaches the file just created even if the name is
    // changed meanwhile.
    const bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

} // namespace rr::Paths
