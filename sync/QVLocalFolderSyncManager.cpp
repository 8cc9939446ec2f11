/*
 * Adapts the file store sync run to a chosen folder: it derives the paths below that folder,
 * points m_store at them and supplies the two steps that deal with a legacy database.
 * setLocalFolderURL has to precede startOperation, since the account name and the paths come from
 * that URL.
 */
#include "sync/QVLocalFolderSyncManager.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace rr {

QVLocalFolderSyncManager::QVLocalFolderSyncManager()
{
    setServiceName(L("Local Folder"));
}

void QVLocalFolderSyncManager::setLocalFolderURL(const QUrl& url)
{
    // Set before the store is told, because _shardsFolderURL reads it: /sync gives
    // /sync/Rurureru/shards. An empty URL gives an empty chosen path, which the store's isUsable
    // refuses.
    m_localFolderURL = url;
    m_store.setFolder(url.toLocalFile(), _shardsFolderURL().toLocalFile());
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
    QVFileStoreSyncManager::startOperation();
}

void QVLocalFolderSyncManager::stepDownloadLegacyDbRun()
{
    const QString legacy = QDir(_quorvatFolderURL().toLocalFile()).filePath(legacyDbName());
    // Without a legacy file there is nothing to take over, so the run jumps to
    // stepUploadFirstChanges; otherwise it goes on only after the local copy is written.
    if (!QFile::exists(legacy))
        return performStep(stepUploadFirstChanges);
    Error error;
    const std::optional<QByteArray> contents = readLocalFile(legacy, &error);
    if (!contents || !AtomicFile::write(m_legacyDbLocalPath, *contents, &error))
        return bailWithError(error);
    performStep(nextStep());
}

void QVLocalFolderSyncManager::stepDeleteLegacyDbRun()
{
    logLine(QStringLiteral("stepRemoveOldDbFile"));
    QFile::remove(QDir(_quorvatFolderURL().toLocalFile()).filePath(legacyDbName()));
    cleanupDeleteLock();
}

bool QVLocalFolderSyncManager::_replaceFileAtURL(const QUrl& destination, const QUrl& source, Error* error)
{
    // The source is read in full first, so an unreadable source leaves the destination as it was.
    const std::optional<QByteArray> contents = readLocalFile(source.toLocalFile(), error);
    return contents && QVLocalFolderStore::replaceFile(destination.toLocalFile(), *contents, error);
}

} // namespace rr
