#pragma once

#include "frameworks/CoreRurureru/QVRemoteFileStore.h"
#include "frameworks/CoreRurureru/QVSessionSyncManager.h"

#include <QString>
#include <atomic>

namespace rr {

// The texts a file transport words after its service.
enum class QVFileStoreText {
    LockInUseReason,
    UploadChangesReason,
    UploadMetadataReason,
};

// The steps of every transport that syncs through a remote folder of files: the lock, the
// metadata download, the change set downloads, the uploads and the overwrite, all over one
// QVRemoteFileStore. A transport supplies the store and its service's texts.
class QVFileStoreSyncManager : public QVSessionSyncManager {
  public:
    // How old a lock may be before it counts as abandoned.
    static constexpr qint64 kStaleLockSeconds = 120;

    void startOperation() override;
    void cancelCurrentTask() override;
    void preprocessOverwriteOperationWithCompletion(std::function<void(bool success)> completion) override;
    void cleanupDeleteLock() override;
    void deleteSyncLockWithCompletion(std::function<void(bool success)> completion = {});

  protected:
    virtual QVRemoteFileStore& store() = 0;
    virtual QString text(QVFileStoreText which) const;

    void stepCheckDirectoryRun() override;
    void stepCreateDirectoryRun() override;
    void stepCheckLockRun() override;
    void stepCreateLockRun() override;
    void stepCheckForMetaRun() override;
    void stepUploadFirstChangesRun() override;
    void stepUploadFirstMetaRun() override;
    void stepDownloadMetaRun() override;
    void stepDownloadFilesRun() override;
    void stepUploadChangesRun() override;
    void stepUploadMetaRun() override;
    void willRunStep(int step) override;
    void didBail() override;

    void _uploadChanges();
    void _uploadMetaDb();
    bool holdsLock() const { return m_holdsLock; }

  private:
    void upload(const QString& name, const QString& source, const QString& reason, bool replaceExisting,
                const QVRemoteFileStore::Staged& staged);
    QString uploadNoteName();
    // Removes the change set this device uploaded and never committed, unless the metadata lists it.
    void dropOwnUncommittedUpload(bool listed);
    QString lockNoteName();
    void noteLock(const QStringList& revisions);
    bool isOwnLeftoverLock(const QVRemoteFile& lock);
    // With a revision, only that version of the lock goes.
    bool removeLock(const QByteArray& revision);

    std::atomic_bool m_holdsLock = false;
    QByteArray m_lockRevision;
    qint64 m_lockRefreshedAt = 0;
};

} // namespace rr
