#pragma once

#include "frameworks/CoreRurureru/QVSessionSyncManager.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <sys/types.h>

namespace rr {

// The vendor and shards folders inside the chosen sync folder.
inline const QString QVQuorvatDirectoryName = QStringLiteral("Rurureru");
inline const QString QVShardsDirectoryName = QStringLiteral("shards");

// Syncs the vault through a folder that the other devices reach too: numbered change set files
// in one shards folder, the metadata file listing them (written last), and a lock file held
// while a device works there.
class QVLocalFolderSyncManager : public QVSessionSyncManager {
  public:
    // How old a lock may be before it counts as abandoned.
    static constexpr qint64 kStaleLockSeconds = 120;

    QVLocalFolderSyncManager();

    void setLocalFolderURL(const QUrl& url) { m_localFolderURL = url; }
    QUrl localFolderURL() const { return m_localFolderURL; }
    bool leaveLockfileInPlace() const { return false; }

    int serviceType() const override { return 4; }
    QString remoteIdentifier() const override;

    void startOperation() override;
    void cancelCurrentTask() override;
    void preprocessOverwriteOperationWithCompletion(std::function<void(bool success)> completion) override;
    void cleanupDeleteLock() override;
    void deleteSyncLockWithCompletion(std::function<void(bool success)> completion = {});

    QUrl _quorvatFolderURL() const;
    QUrl _shardsFolderURL() const;
    QUrl _localFolderMetadataURL() const;
    QUrl _syncLockURL() const;
    bool _replaceFileAtURL(const QUrl& destination, const QUrl& source, Error* error);

  protected:
    void stepCheckDirectoryRun() override;
    void stepCreateDirectoryRun() override;
    void stepCheckLockRun() override;
    void stepCreateLockRun() override;
    void stepCheckForMetaRun() override;
    void stepDownloadLegacyDbRun() override;
    void stepUploadFirstChangesRun() override;
    void stepUploadFirstMetaRun() override;
    void stepDeleteLegacyDbRun() override;
    void stepDownloadMetaRun() override;
    void stepDownloadFilesRun() override;
    void stepUploadChangesRun() override;
    void stepUploadMetaRun() override;
    void willRunStep(int step) override;
    void didBail() override;

  private:
    void _uploadChanges();
    void _uploadMetaDb();
    void upload(const QUrl& destination, const QUrl& source, const QString& reason);
    bool copyInto(const QString& source, const QString& destination, Error* error);
    void rememberLock();
    bool isOwnLeftoverLock();

    QUrl m_localFolderURL;
    std::atomic_bool m_holdsLock = false;
    qint64 m_lockRefreshedAt = 0;
};

} // namespace rr
