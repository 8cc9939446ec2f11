#pragma once

#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/QVSyncManager.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace rr {

class VeilDBManager;
class QVSessionApplyDelegate;

// The index of a remote: its generation, the key check, and every change set file it holds.
struct QVSyncMetadata {
    struct Changeset {
        qint64 csn = 0;
        QString fileName;
        QString originDevice;
        qint64 size = 0;
        QString createdAt;
    };

    QByteArray generation;
    QByteArray keyCheck;
    QList<Changeset> changesets;

    qint64 maxCSN() const;
    QByteArray encode() const;
    static std::optional<QVSyncMetadata> decode(const QByteArray& bytes);
};

// The only form of change set file name a remote may list.
QString changesetFileName(qint64 csn);
bool isChangesetFileName(const QString& name, qint64 csn);

// The step machine of the file transports. It runs the numbered steps one at a time on the
// thread that started it; a transport supplies the steps that touch its remote. The metadata
// file is always written last: it is the commit point, so an interrupted run leaves the remote
// as it was and the next run completes.
class QVSessionSyncManager : public QVSyncManagerControls {
  public:
    enum Step : int {
        stepPrepare = 1,
        stepCheckDirectory = 2,
        stepCreateDirectory = 3,
        stepCheckLock = 4,
        stepCreateLock = 5,
        stepCheckForMeta = 6,
        stepDownloadLegacyDb = 7,
        stepImportLegacyDb = 8,
        stepUploadFirstChanges = 9,
        stepUploadFirstMeta = 10,
        stepDeleteLegacyDb = 11,
        stepDownloadMeta = 13,
        stepReadMeta = 14,
        stepDownloadFiles = 15,
        stepApplyChanges = 16,
        stepPrepareUpload = 17,
        stepUploadChanges = 18,
        stepUploadMeta = 19,
        stepFinish = 20,
    };

    struct RemoteFile {
        QString name;
        qint64 csn = 0;
        qint64 size = 0; // as the metadata lists it
    };

    static inline const QString ErrorDomain = QStringLiteral("QVSessionSyncManagerErrorDomain");
    enum ErrorCode : int {
        ErrorNoSyncKey = 3,
        ErrorCancelled = 12,
        ErrorMetadata = 13,
        ErrorDownload = 18,
        ErrorUpload = 19,
        ErrorNothingToRestore = 20,
        ErrorApply = 21,
        ErrorLock = 24,
        ErrorRemoteOverwritten = 25,
    };

    QVSessionSyncManager();
    ~QVSessionSyncManager() override;

    void setDelegate(QVSyncManagerDelegate* delegate) { m_delegate = delegate; }
    QVSyncManagerDelegate* delegate() const { return m_delegate; }
    void setDbManager(VeilDBManager* manager);
    VeilDBManager* dbManager() const { return m_manager; }
    void setSelectedOperation(int operation) { m_selectedOperation = operation; }
    int selectedOperation() const { return m_selectedOperation; }
    void setConflictAuthority(int authority) { m_conflictAuthority = authority; }
    int conflictAuthority() const { return m_conflictAuthority; }
    // Before a large change set is applied; the shared session's delegate when none is set.
    void setApplyDelegate(QVSessionApplyDelegate* delegate) { m_applyDelegate = delegate; }
    // Told before each step runs (the sync log and tests).
    void setStepObserver(std::function<void(int step)> observer) { m_stepObserver = std::move(observer); }

    QString serviceName() const { return m_serviceName; }
    QString accountName() const { return m_accountName; }
    virtual int serviceType() const = 0;
    // Names the remote in this vault's bookkeeping.
    virtual QString remoteIdentifier() const = 0;

    // Runs the whole operation on this thread and returns when it has ended.
    virtual void startOperation();
    virtual void cancelOperation();
    virtual void cancelCurrentTask();
    void cancelSync() override;
    bool pulledChanges() const override { return m_pulledChanges; }
    bool pushedChanges() const { return m_pushedChanges; }
    bool bailingWithError() const { return m_bailing; }
    bool setupRemoteForNewSyncSystem() const { return m_setupNewRemote; }
    Error lastRunError() const;

    void performStep(int step, void* context = nullptr);
    int nextStep() const;

    virtual void bailWithError(const Error& error);
    virtual void bailWithErrorCode(int code, const QString& description, const QString& reason);
    virtual void warnWithError(const Error& error);
    virtual void warnWithErrorCode(int code, const QString& description, const QString& reason);
    // The same as a plain bail: the run must always end.
    virtual void bailWithError(const Error& error, bool performCleanup);
    virtual void cleanupDeleteLock();
    void cleanupDeleteChangesetQ();
    virtual void preprocessOverwriteOperationWithCompletion(std::function<void(bool success)> completion);

    QString legacyDbName() const { return QStringLiteral("rurureru-sync.db"); }
    QString syncLockFileName() const { return QStringLiteral("rurureru.lock"); }
    QString rurureruMetadataFileName() const { return QStringLiteral("rurureru-metadata.db"); }

    // The run's view of the session manager.
    QUrl changesetOutputURL() const;
    QUrl rurureruMetaDbURL() const;
    int numberOfChangesetsInOutputQ() const { return m_outputCount; }
    bool attachRurureruMetaDb();
    qint64 getMaxRemoteCSNFromMetaDb() const { return m_metadata ? m_metadata->maxCSN() : 0; }

  protected:
    virtual void stepCheckDirectoryRun() { performStep(nextStep()); }
    virtual void stepCreateDirectoryRun() { performStep(nextStep()); }
    virtual void stepCheckLockRun() { performStep(nextStep()); }
    virtual void stepCreateLockRun() { performStep(nextStep()); }
    virtual void stepCheckForMetaRun() = 0;
    virtual void stepDownloadLegacyDbRun() { performStep(stepUploadFirstChanges); }
    virtual void stepUploadFirstChangesRun() = 0;
    virtual void stepUploadFirstMetaRun() = 0;
    virtual void stepDeleteLegacyDbRun() { cleanupDeleteLock(); }
    virtual void stepDownloadMetaRun() = 0;
    virtual void stepDownloadFilesRun() = 0;
    virtual void stepUploadChangesRun() = 0;
    virtual void stepUploadMetaRun() = 0;
    // Before every step: long runs keep their claim on the remote fresh.
    virtual void willRunStep(int step) { (void)step; }
    // A run ends with an error: the transport lets go of what it holds.
    virtual void didBail() {}

    void setServiceName(const QString& name) { m_serviceName = name; }
    void setAccountName(const QString& name) { m_accountName = name; }
    void advance(const QString& status);
    std::shared_ptr<QVSyncEngine> engine() const { return m_engine; }
    QString logLine(const QString& text) const;
    // The remote's metadata once read (or made for a new remote).
    const std::optional<QVSyncMetadata>& metadata() const { return m_metadata; }
    // Set when the run is cancelled: long transfers stop on it.
    std::stop_token cancelToken() const;
    static std::optional<QByteArray> readLocalFile(const QString& path, Error* error = nullptr);

    // The state the steps share.
    QString m_remoteFilename;
    qint64 m_maxCSNFromMeta = 0;
    QList<RemoteFile> m_filesToDownload;
    QList<RemoteFile> m_filesDownloaded;
    // Change set names the remote holds, listed or not: an upload never takes one of them.
    QSet<QString> m_takenChangesetNames;
    QString m_temporaryDocumentsPath;
    QString m_legacyDbLocalPath;
    std::atomic_bool m_pulledChanges = false;
    std::atomic_bool m_pushedChanges = false;

  private:
    void runStep(int step);
    void stepPrepareRun();
    void stepImportLegacyDbRun();
    void setUpNewRemote();
    void stepReadMetaRun();
    void stepApplyChangesRun();
    void stepPrepareUploadRun();
    bool writeOutput(const QVSyncChanges& changes);
    bool writeMetadata();
    void finish(const Error& error);
    void removeRunFolder();
    QVSyncEngine::Authority authority() const;
    QString lastCommitNoteName() const;
    void holdQueue();
    // False when the remote no longer lists the last change set this device committed there.
    bool holdsLastCommit();

    QVSyncManagerDelegate* m_delegate = nullptr;
    QVSessionApplyDelegate* m_applyDelegate = nullptr;
    VeilDBManager* m_manager = nullptr;
    std::shared_ptr<QVSyncEngine> m_engine;
    std::function<void(int)> m_stepObserver;
    int m_selectedOperation = QVSyncOperationSync;
    int m_conflictAuthority = QVConflictAuthorityNone;
    QString m_serviceName;
    QString m_accountName;

    int m_nextStep = 0;
    int m_currentStep = 0;
    bool m_finished = true;
    std::atomic_bool m_bailing = false;
    bool m_setupNewRemote = false;
    bool m_overwritePrepared = false;
    bool m_queueHeld = false;
    int m_outputCount = 0;
    qint64 m_outputLocalCSN = -1;
    qint64 m_uploadedCSN = 0;
    qint64 m_appliedCSN = 0;
    SecureBytes m_syncKey;
    QVSyncRemote m_remote;
    std::optional<QVSyncMetadata> m_metadata;
    // The newest version of each record the downloaded change sets hold.
    QHash<QPair<QString, QString>, QPair<qint64, QString>> m_remoteVersions;
    mutable std::mutex m_mutex;
    std::stop_source m_cancel;
    Error m_runError;
    double m_progress = 0;
};

} // namespace rr
