#pragma once

#include "platform/foundation/Error.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace rr {

class QVSessionSyncManager;

// The sync operations, as the coordinator and the document number them.
enum QVSyncOperation : int {
    QVSyncOperationSync = 1,
    QVSyncOperationOverwrite = 2,
    QVSyncOperationRestore = 3,
    QVSyncOperationMerge = 4,
};

// Who wins a merge where both sides changed a record.
enum QVConflictAuthority : int {
    QVConflictAuthorityNone = 0,
    QVConflictAuthorityLocal = 1,
    QVConflictAuthorityRemote = 2,
};

class QVSyncManager {
  public:
    // The display name of an operation in confirmations, log lines and statistics.
    static QString nameForOperation(int operation);
};

// What a transport answers while and after it runs.
class QVSyncManagerControls {
  public:
    virtual ~QVSyncManagerControls() = default;
    virtual void cancelSync() = 0;
    // True when the run brought remote changes into the vault.
    virtual bool pulledChanges() const = 0;
};

// What a transport tells its owner (the sync coordinator). Called on the transport's thread.
class QVSyncManagerDelegate {
  public:
    virtual ~QVSyncManagerDelegate() = default;
    // A folder for the run's scratch files.
    virtual QUrl directoryURLForTemporaryDocuments() = 0;
    // The transport waits until completion has run.
    virtual void syncManagerDidStartOperation(QVSessionSyncManager& manager, int operation,
                                              std::function<void()> completion) = 0;
    virtual void syncManagerDidCompleteOperation(QVSessionSyncManager& manager, int operation,
                                                 const Error& error) = 0;
    virtual void syncManagerWarningError(QVSessionSyncManager& manager, const Error& error)
    {
        (void)manager;
        (void)error;
    }
    virtual void syncManagerDidAdvanceOperation(QVSessionSyncManager& manager, int operation, double delta,
                                                const QString& status)
    {
        (void)manager;
        (void)operation;
        (void)delta;
        (void)status;
    }
    // Optional: answersUpdateSyncProgressStatus() says whether the delegate takes progress texts.
    virtual bool answersUpdateSyncProgressStatus() const { return false; }
    virtual void syncManagerUpdateSyncProgressStatus(QVSessionSyncManager& manager, const QString& status)
    {
        (void)manager;
        (void)status;
    }
};

} // namespace rr
