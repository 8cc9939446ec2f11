#include "sync/QVLocalFolderStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rr {

namespace {
Error fileError(const QString& description, const QString& path, int error)
{
    return Error(QStringLiteral("NSCocoaErrorDomain"), error, description,
                 QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                              QString::fromLocal8Bit(std::strerror(error))));
}

bool fail(Error* error, const QString& description, const QString& path, int code)
{
    if (error)
        *error = fileError(description, path, code);
    return false;
}

QVRemoteFile describe(const QString& name, const struct stat& info)
{
    QVRemoteFile file;
    file.name = name;
    file.size = info.st_size;
    file.modified =
        QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    file.revision = QStringLiteral("%1:%2.%3")
                        .arg(info.st_ino)
                        .arg(info.st_mtim.tv_sec)
                        .arg(info.st_mtim.tv_nsec)
                        .toLatin1();
    return file;
}

std::optional<QVRemoteFile> describePath(const QString& name, const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return describe(name, info);
}
} // namespace

void QVLocalFolderStore::setFolder(const QString& chosenFolder, const QString& shardsFolder)
{
    m_chosen = chosenFolder;
    m_shards = shardsFolder;
}

QString QVLocalFolderStore::identifier() const
{
    const QString canonical = QFileInfo(m_chosen).canonicalFilePath();
    return QStringLiteral("folder:") + (canonical.isEmpty() ? QDir::cleanPath(m_chosen) : canonical);
}

QString QVLocalFolderStore::path(const QString& name) const
{
    return QDir(m_shards).filePath(name);
}

QString QVLocalFolderStore::location(const QString& name) const
{
    return path(name);
}

bool QVLocalFolderStore::isUsable(Error* error) const
{
    (void)error;
    return true;
}

bool QVLocalFolderStore::hasFolder(std::stop_token cancel)
{
    (void)cancel;
    return QFileInfo(m_shards).isDir();
}

bool QVLocalFolderStore::ensureFolder(std::stop_token cancel, Error* error)
{
    (void)cancel;
    if (QDir().mkpath(m_shards) && QFileInfo(m_shards).isDir())
        return true;
    return fail(error, L("Unable to create the sync folder"), m_shards,
                QFileInfo::exists(m_shards) ? EEXIST : EACCES);
}

void QVLocalFolderStore::recover(std::stop_token cancel)
{
    (void)cancel;
    // A replacement interrupted before the new file was in place: the previous one comes back.
    const QDir shards(m_shards);
    for (const QString& temp : shards.entryList({QStringLiteral("*.temp")}, QDir::Files | QDir::Hidden)) {
        const QString original = shards.filePath(temp.chopped(5));
        if (!QFile::exists(original))
            AtomicFile::replace(shards.filePath(temp), original);
    }
}

std::optional<QList<QVRemoteFile>> QVLocalFolderStore::list(QDateTime* storeNow, std::stop_token cancel,
                                                            Error* error)
{
    (void)cancel;
    if (storeNow)
        *storeNow = QDateTime::currentDateTime();
    const QDir shards(m_shards);
    if (!QFileInfo(m_shards).isDir()) {
        fail(error, L("The folder could not be read"), m_shards, ENOENT);
        return std::nullopt;
    }
    QList<QVRemoteFile> files;
    for (const QString& name :
         shards.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (const std::optional<QVRemoteFile> file = describePath(name, shards.filePath(name)))
            files.append(*file);
    return files;
}

std::optional<QByteArray> QVLocalFolderStore::get(const QString& name, qint64 maxBytes,
                                                  std::stop_token cancel, Error* error)
{
    (void)cancel;
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, L("The file could not be copied"), file.fileName(), errno ? errno : ENOENT);
        return std::nullopt;
    }
    const qint64 size = file.size();
    QByteArray contents;
    // Never more than the file held when it was measured, nor more than the caller takes.
    if (maxBytes < 0 || size <= maxBytes)
        contents = file.read(size + 1);
    if ((maxBytes >= 0 && size > maxBytes) || contents.size() > size) {
        if (error)
            *error = Error(ErrorDomain, ErrorTooLarge, L("The file could not be copied"),
                           L("%1 is larger than expected").arg(name));
        return std::nullopt;
    }
    return contents;
}

std::optional<QVRemoteFile> QVLocalFolderStore::putIfAbsent(const QString& name, const QByteArray& contents,
                                                            std::stop_token cancel, Error* error,
                                                            const Staged& staged)
{
    (void)cancel;
    (void)staged;
    // Creating it exclusively is what makes taking a name atomic between devices.
    const QString target = path(name);
    const QByteArray encoded = QFile::encodeName(target);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        if (code == EEXIST) {
            if (error)
                *error = Error(ErrorDomain, ErrorAlreadyExists, L("The file already exists"), name);
            return std::nullopt;
        }
        fail(error, L("The file could not be copied"), target, code);
        return std::nullopt;
    }
    bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    written = ::fsync(fd) == 0 && written;
    const int code = errno;
    ::close(fd);
    if (!written) {
        ::unlink(encoded.constData());
        fail(error, L("The file could not be copied"), target, code ? code : EIO);
        return std::nullopt;
    }
    return describePath(name, target);
}

bool QVLocalFolderStore::replaceFile(const QString& path, const QByteArray& contents, Error* error)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".temp";
    if (::access(temp.constData(), F_OK) == 0 && ::unlink(temp.constData()) != 0)
        return fail(error, L("The file could not be replaced"), QString::fromLocal8Bit(temp), errno);
    // The previous version stays reachable under the temporary name, and the destination never
    // disappears: the new file is renamed over it.
    if (::link(target.constData(), temp.constData()) != 0)
        return fail(error, L("The file could not be replaced"), path, errno);
    if (!AtomicFile::write(path, contents, error)) {
        ::unlink(temp.constData());
        return false;
    }
    ::unlink(temp.constData());
    return true;
}

bool QVLocalFolderStore::replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                                 Error* error)
{
    (void)cancel;
    return replaceFile(path(name), contents, error);
}

std::optional<QVRemoteFile> QVLocalFolderStore::touch(const QString& name, std::stop_token cancel,
                                                      Error* error, const Staged& staged)
{
    (void)cancel;
    (void)staged;
    const QString target = path(name);
    if (::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), nullptr, 0) != 0) {
        fail(error, L("The file could not be updated"), target, errno);
        return std::nullopt;
    }
    return describePath(name, target);
}

bool QVLocalFolderStore::remove(const QString& name, std::stop_token cancel, Error* error,
                                const QByteArray& revision)
{
    (void)cancel;
    (void)revision;
    const QString target = path(name);
    const QFileInfo info(target);
    if (info.isDir() && !info.isSymLink()) {
        if (QDir(target).removeRecursively())
            return true;
        return fail(error, L("The file could not be removed"), target, EACCES);
    }
    if (::unlink(QFile::encodeName(target).constData()) == 0)
        return true;
    return fail(error, L("The file could not be removed"), target, errno);
}

QByteArray QVLocalFolderStore::revisionOf(const QString& path)
{
    const std::optional<QVRemoteFile> file = describePath(QFileInfo(path).fileName(), path);
    return file ? file->revision : QByteArray();
}

} // namespace rr
