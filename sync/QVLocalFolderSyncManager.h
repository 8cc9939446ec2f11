#pragma once

#include "frameworks/CoreRurureru/QVFileStoreSyncManager.h"
#include "frameworks/CoreRurureru/QVSyncConfiguration.h"
#include "sync/QVLocalFolderStore.h"

#include <QString>
#include <QUrl>

namespace rr {

// The vendor and shards folders inside the chosen sync folder.
inline const QString QVQuorvatDirectoryName = QStringLiteral("Rurureru");
inline const QString QVShardsDirectoryName = QStringLiteral("shards");

// Syncs the vault through a folder that the other devices reach too: numbered change set files
// in one shards folder, the metadata file listing them (written last), and a lock file held
// while a device works there.
class QVLocalFolderSyncManager : public QVFileStoreSyncManager {
  public:
    QVLocalFolderSyncManager();

    void setLocalFolderURL(const QUrl& url);
    QUrl localFolderURL() const { return m_localFolderURL; }
    bool leaveLockfileInPlace() const { return false; }

    int serviceType() const override { return QVSyncConfiguration::ServiceLocalFolder; }
    QString remoteIdentifier() const override { return m_store.identifier(); }

    void startOperation() override;

    QUrl _quorvatFolderURL() const;
    QUrl _shardsFolderURL() const;
    QUrl _localFolderMetadataURL() const;
    QUrl _syncLockURL() const;
    bool _replaceFileAtURL(const QUrl& destination, const QUrl& source, Error* error);

    QVLocalFolderStore& folderStore() { return m_store; }

  protected:
    QVRemoteFileStore& store() override { return m_store; }
    void stepDownloadLegacyDbRun() override;
    void stepDeleteLegacyDbRun() override;

  private:
    QUrl m_localFolderURL;
    QVLocalFolderStore m_store;
};

} // namespace rr
