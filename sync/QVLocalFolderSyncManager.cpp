#include "sync/QVLocalFolderSyncManager.h"

#include "frameworks/CoreRurureru/QVLogger.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QDateTime>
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
const QByteArray kLockContents = QByteArrayLiteral("Blarg123");
// Touching the lock this often keeps it younger than the stale age during long runs.
constexpr qint64 kLockRefreshMs = 30 * 1000;

Error fileError(const QString& description, const QString& path, int error)
{
    return Error(QStringLiteral("NSCocoaErrorDomain"), error, description,
                 QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                              QString::fromLocal8Bit(std::strerror(error))));
}

QString lockIdentity(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QStringLiteral("%1:%2.%3").arg(info.st_ino).arg(info.st_mtim.tv_sec).arg(info.st_mtim.tv_nsec);
}
} // namespace

QVLocalFolderSyncManager::QVLocalFolderSyncManager()
{
    setServiceName(L("Local Folder"));
}

QString QVLocalFolderSyncManager::remoteIdentifier() const
{
    const QString path = m_localFolderURL.toLocalFile();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return QStringLiteral("folder:") + (canonical.isEmpty() ? QDir::cleanPath(path) : canonical);
}

QUrl QVLocalFolderSyncManager::_quorvatFolderURL() const
{
    return QUrl::fromLocalFile(QDir(m_localFolderURL.toLocalFile()).filePath(QVQuorvatDirectoryName));
}

QUrl QVLocalFolderSyncManager::_shardsFolderURL() const
{
    return QUrl::fromLocalFile(QDir(_quorvatFolderURL().toLocalFile()).filePath(QVShardsDirectoryName));
}

QUrl QVLocalFolderSyncManager::_localFolderMetadataURL() const
{
    return QUrl::fromLocalFile(QDir(_shardsFolderURL().toLocalFile()).filePath(rurureruMetadataFileName()));
}

QUrl QVLocalFolderSyncManager::_syncLockURL() const
{
    return QUrl::fromLocalFile(QDir(_shardsFolderURL().toLocalFile()).filePath(syncLockFileName()));
}

void QVLocalFolderSyncManager::startOperation()
{
    setAccountName(QFileInfo(m_localFolderURL.toLocalFile()).fileName());
    m_filesToDownload.clear();
    m_filesDownloaded.clear();
    m_holdsLock = false;
    QVSessionSyncManager::startOperation();
}

void QVLocalFolderSyncManager::cancelCurrentTask()
{
    QVSessionSyncManager::cancelCurrentTask();
    // A run under way removes its lock itself when it stops at its next step.
    if (!m_holdsLock)
        deleteSyncLockWithCompletion();
}

void QVLocalFolderSyncManager::stepCheckDirectoryRun()
{
    logLine(QStringLiteral("stepCheckDirectory"));
    const QFileInfo shards(_shardsFolderURL().toLocalFile());
    performStep(shards.isDir() ? stepCheckLock : nextStep());
}

void QVLocalFolderSyncManager::stepCreateDirectoryRun()
{
    logLine(QStringLiteral("stepCreateDirectory"));
    const QString path = _shardsFolderURL().toLocalFile();
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        return bailWithError(fileError(L("Unable to create the sync folder"), path,
                                       QFileInfo::exists(path) ? EEXIST : EACCES));
    performStep(nextStep());
}

bool QVLocalFolderSyncManager::isOwnLeftoverLock()
{
    const QString note = engine()->localValue(QStringLiteral("folder_lock:") + remoteIdentifier()).toString();
    return !note.isEmpty() && note == lockIdentity(_syncLockURL().toLocalFile());
}

void QVLocalFolderSyncManager::rememberLock()
{
    engine()->setLocalValue(QStringLiteral("folder_lock:") + remoteIdentifier(),
                            lockIdentity(_syncLockURL().toLocalFile()));
}

void QVLocalFolderSyncManager::stepCheckLockRun()
{
    logLine(QStringLiteral("stepCheckLock"));
    const QString lock = _syncLockURL().toLocalFile();
    const QFileInfo info(lock);
    if (!info.exists())
        return performStep(nextStep());
    // This device's own lock, left by a run that was killed: nobody else holds the folder.
    if (isOwnLeftoverLock()) {
        logLine(QStringLiteral("removing the sync lock left by an interrupted run"));
        bool removed = false;
        deleteSyncLockWithCompletion([&removed](bool success) { removed = success; });
        if (removed)
            return performStep(nextStep());
    }
    const qint64 age = info.lastModified().secsTo(QDateTime::currentDateTime());
    if (age > kStaleLockSeconds) {
        bool removed = false;
        deleteSyncLockWithCompletion([&removed](bool success) { removed = success; });
        if (removed)
            return bailWithErrorCode(
                24, L("Sync lock found that's older than two minutes"),
                L("Found a sync lock that's older than two minutes.  We deleted this sync lock, "
                  "please re-try sync as long as another Rurureru client isn't currently syncing"));
    }
    bailWithErrorCode(
        24, L("Sync lock in use"),
        L("Another Rurureru client is accessing your Local Folder data.  Please finish the operation "
          "with them and retry"));
}

void QVLocalFolderSyncManager::stepCreateLockRun()
{
    logLine(QStringLiteral("stepCreateLock"));
    if (delegate()) {
        const QString scratch = delegate()->directoryURLForTemporaryDocuments().toLocalFile();
        if (!scratch.isEmpty())
            AtomicFile::write(QDir(scratch).filePath(syncLockFileName()),
                              kLockContents); // a failure is harmless
    }
    // Creating it exclusively is what makes taking the lock atomic between devices.
    const QString lock = _syncLockURL().toLocalFile();
    const int fd = ::open(QFile::encodeName(lock).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0 && ::write(fd, kLockContents.constData(), size_t(kLockContents.size())) ==
                                  kLockContents.size();
    if (fd >= 0) {
        written = ::fsync(fd) == 0 && written;
        ::close(fd);
        if (!written)
            ::unlink(QFile::encodeName(lock).constData());
    }
    if (!written)
        return bailWithErrorCode(19, L("Unable to upload Sync Lock File"),
                                 L("Failed to create sync lock file %1").arg(lock));
    m_holdsLock = true;
    m_lockRefreshedAt = QDateTime::currentMSecsSinceEpoch();
    rememberLock();
    performStep(nextStep());
}

void QVLocalFolderSyncManager::willRunStep(int step)
{
    if (!m_holdsLock || step <= stepCreateLock)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now - m_lockRefreshedAt < kLockRefreshMs)
        return;
    m_lockRefreshedAt = now;
    ::utimensat(AT_FDCWD, QFile::encodeName(_syncLockURL().toLocalFile()).constData(), nullptr, 0);
    rememberLock();
}

void QVLocalFolderSyncManager::stepCheckForMetaRun()
{
    logLine(QStringLiteral("stepCheckForMeta"));
    const QString metadata = _localFolderMetadataURL().toLocalFile();
    const QString previous = metadata + QStringLiteral(".temp");
    // A replacement interrupted before the new file was in place: the previous one comes back.
    if (!QFile::exists(metadata) && QFile::exists(previous))
        AtomicFile::replace(previous, metadata);
    performStep(QFile::exists(metadata) ? stepDownloadMeta : nextStep());
}

void QVLocalFolderSyncManager::stepDownloadLegacyDbRun()
{
    const QString legacy = QDir(_quorvatFolderURL().toLocalFile()).filePath(legacyDbName());
    if (!QFile::exists(legacy))
        return performStep(stepUploadFirstChanges);
    Error error;
    if (!copyInto(legacy, m_legacyDbLocalPath, &error))
        return bailWithError(error);
    performStep(nextStep());
}

void QVLocalFolderSyncManager::stepUploadFirstChangesRun()
{
    if (numberOfChangesetsInOutputQ() < 1)
        return performStep(nextStep());
    _uploadChanges();
}

void QVLocalFolderSyncManager::stepUploadFirstMetaRun()
{
    _uploadMetaDb();
}

void QVLocalFolderSyncManager::stepDeleteLegacyDbRun()
{
    logLine(QStringLiteral("stepRemoveOldDbFile"));
    QFile::remove(QDir(_quorvatFolderURL().toLocalFile()).filePath(legacyDbName()));
    cleanupDeleteLock();
}

void QVLocalFolderSyncManager::stepDownloadMetaRun()
{
    logLine(QStringLiteral("stepDownloadMeta"));
    Error error;
    if (!copyInto(_localFolderMetadataURL().toLocalFile(), rurureruMetaDbURL().toLocalFile(), &error))
        return bailWithErrorCode(18, L("Unable to download sync data"), error.localizedFailureReason());
    if (!attachRurureruMetaDb())
        return bailWithErrorCode(
            13, L("Failed to open remote metadata file"),
            L("Your local Sync Key may not match the Sync Key used to create the metadata file"));
    m_maxCSNFromMeta = getMaxRemoteCSNFromMetaDb();
    m_remoteFilename = changesetFileName(m_maxCSNFromMeta + 1);
    logLine(QStringLiteral("Remote filenaeme is currently = %1").arg(m_remoteFilename));
    performStep(nextStep());
}

void QVLocalFolderSyncManager::stepDownloadFilesRun()
{
    const qsizetype total = m_filesToDownload.size();
    logLine(QStringLiteral("total files to download = %1").arg(total));
    if (total < 1)
        return performStep(nextStep());
    m_pulledChanges = true;
    const QDir shards(_shardsFolderURL().toLocalFile());
    QList<RemoteFile> downloaded;
    for (const RemoteFile& file : m_filesToDownload) {
        if (!isChangesetFileName(file.name, file.csn))
            return bailWithErrorCode(13, L("Failed to open remote metadata file"),
                                     L("The remote metadata file lists a file under an invalid name"));
        Error error;
        if (!copyInto(shards.filePath(file.name), QDir(m_temporaryDocumentsPath).filePath(file.name), &error))
            return bailWithErrorCode(18, L("Download failed"), error.localizedFailureReason());
        downloaded.append(file);
        if (delegate() && delegate()->answersUpdateSyncProgressStatus())
            delegate()->syncManagerUpdateSyncProgressStatus(
                *this, L("Downloading Files (%1/%2)").arg(downloaded.size()).arg(total));
    }
    m_filesDownloaded = downloaded;
    performStep(nextStep());
}

void QVLocalFolderSyncManager::stepUploadChangesRun()
{
    logLine(QStringLiteral("stepUploadMetaAndChanges"));
    logLine(QStringLiteral("Number of changesets q'd = %1").arg(numberOfChangesetsInOutputQ()));
    if (selectedOperation() != QVSyncOperationRestore && numberOfChangesetsInOutputQ() >= 1) {
        m_pushedChanges = true;
        return _uploadChanges();
    }
    performStep(nextStep());
}

void QVLocalFolderSyncManager::stepUploadMetaRun()
{
    _uploadMetaDb();
}

void QVLocalFolderSyncManager::_uploadChanges()
{
    upload(QUrl::fromLocalFile(QDir(_shardsFolderURL().toLocalFile()).filePath(m_remoteFilename)),
           changesetOutputURL(), L("Error uploading changes to Local Folder"));
}

void QVLocalFolderSyncManager::_uploadMetaDb()
{
    upload(_localFolderMetadataURL(), rurureruMetaDbURL(),
           L("Error uploading metadata file to Local Folder"));
}

void QVLocalFolderSyncManager::upload(const QUrl& destination, const QUrl& source, const QString& reason)
{
    Error error;
    const bool done = QFile::exists(destination.toLocalFile())
                          ? _replaceFileAtURL(destination, source, &error)
                          : copyInto(source.toLocalFile(), destination.toLocalFile(), &error);
    if (!done)
        return bailWithErrorCode(19, error.localizedDescription(), reason);
    performStep(nextStep());
}

bool QVLocalFolderSyncManager::copyInto(const QString& source, const QString& destination, Error* error)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = fileError(L("The file could not be copied"), source, errno ? errno : ENOENT);
        return false;
    }
    const QByteArray contents = file.readAll();
    // Written under a temporary name and renamed: a reader never sees half a file.
    return AtomicFile::write(destination, contents, error);
}

bool QVLocalFolderSyncManager::_replaceFileAtURL(const QUrl& destination, const QUrl& source, Error* error)
{
    const QByteArray target = QFile::encodeName(destination.toLocalFile());
    const QByteArray temp = target + ".temp";
    if (::access(temp.constData(), F_OK) == 0 && ::unlink(temp.constData()) != 0) {
        *error = fileError(L("The file could not be replaced"), QString::fromLocal8Bit(temp), errno);
        return false;
    }
    // The previous version stays reachable under the temporary name, and the destination never
    // disappears: the new file is renamed over it.
    if (::link(target.constData(), temp.constData()) != 0) {
        *error = fileError(L("The file could not be replaced"), destination.toLocalFile(), errno);
        return false;
    }
    if (!copyInto(source.toLocalFile(), destination.toLocalFile(), error)) {
        ::unlink(temp.constData());
        return false;
    }
    if (::unlink(temp.constData()) != 0)
        logLine(QStringLiteral("the previous copy of %1 could not be removed").arg(destination.fileName()));
    return true;
}

void QVLocalFolderSyncManager::preprocessOverwriteOperationWithCompletion(
    std::function<void(bool)> completion)
{
    QVSessionSyncManager::preprocessOverwriteOperationWithCompletion({});
    const QDir shards(_shardsFolderURL().toLocalFile());
    if (!QFileInfo(shards.path()).isDir()) {
        if (completion)
            completion(true);
        return;
    }
    // Everything but the lock this run holds.
    bool removed = true;
    for (const QFileInfo& entry :
         shards.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == syncLockFileName())
            continue;
        removed = (entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                       : QFile::remove(entry.filePath())) &&
                  removed;
    }
    if (!removed)
        bailWithError(fileError(L("Unable to overwrite the Local Folder"), shards.path(), EACCES));
    if (completion)
        completion(removed);
}

void QVLocalFolderSyncManager::cleanupDeleteLock()
{
    logLine(QStringLiteral("cleaning up deleting lock"));
    QVSessionSyncManager::cleanupDeleteLock();
    deleteSyncLockWithCompletion();
    QVSessionSyncManager::cleanupDeleteChangesetQ();
}

void QVLocalFolderSyncManager::didBail()
{
    // A failed run lets the other devices in at once instead of after the stale age.
    if (m_holdsLock)
        deleteSyncLockWithCompletion();
}

void QVLocalFolderSyncManager::deleteSyncLockWithCompletion(std::function<void(bool)> completion)
{
    const QString lock = _syncLockURL().toLocalFile();
    const bool removed = ::unlink(QFile::encodeName(lock).constData()) == 0;
    if (!removed) {
        const int error = errno;
        logLine(QStringLiteral("there was an error deleting the sync lock = %1")
                    .arg(QString::fromLocal8Bit(std::strerror(error))));
    }
    if (removed || m_holdsLock) {
        m_holdsLock = false;
        if (engine())
            engine()->setLocalValue(QStringLiteral("folder_lock:") + remoteIdentifier(), QString());
    }
    if (completion)
        completion(removed);
}

} // namespace rr
