// The cloud service's operations: the sync session's own exchange with the cloud account, run
// by hand with the operation the user chose.
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVCloudSyncManager.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "sync/QVSyncController.h"

#include <QPointer>

namespace rr {

// The phrase is worded to sit inside a longer sentence, so it starts in lower case;
// finishRurureruCloudOperation raises the first letter when it opens the message. A value outside
// the three named cases reads as a sync.
QString QVSyncController::cloudActionForOperation(int operation)
{
    switch (operation) {
    case QVSyncOperationOverwrite:
        return L("overwrite %1").arg(QVSessionServiceNameQuorvat);
    case QVSyncOperationRestore:
        return L("restore from %1").arg(QVSessionServiceNameQuorvat);
    case QVSyncOperationMerge:
        return L("merge with %1").arg(QVSessionServiceNameQuorvat);
    default:
        return L("sync with %1").arg(QVSessionServiceNameQuorvat);
    }
}

// Runs on the main thread and returns before the work is done. An operation other than a restore
// goes straight to the session restart; a restore first lists the cloud files in the background.
// The run then ends in one of two places, the no-data branch below or
// finishRurureruCloudOperation, and both must reset the same running state.
void QVSyncController::startRurureruCloudOperation()
{
    RurureruSyncState& state = RurureruSyncState::sharedState();
    QVSyncConfiguration& configuration = state.syncConfiguration();
    QVSession& session = QVSession::sharedSession();
    m_cloudOperationRunning = true;
    // performRurureruCloudAdvancedSync reads the operation back from this shared configuration,
    // not from m_syncOperation, so it has to be set before that call.
    configuration.setOperation(m_syncOperation);
    // A halting error stops automatic sync only; one asked for by hand tries again, and a restore
    // that finds nothing puts the error back.
    const Error halting = session.isLastErrorHaltingError() ? session.lastError() : Error();
    // The error is copied above before this clears it; in the other order there would be nothing
    // left to put back.
    configuration.clearHaltingErrorAndRemoveFromUserDefaults();
    // Taken before the status becomes ready, so that a restore that never starts can return to it.
    const LCSyncStatus previous = state.rurureruCloudStatus();
    state.setRurureruCloudStatus(LCSyncStatus::statusReady());
    if (m_syncOperation != QVSyncOperationRestore) {
        performRurureruCloudAdvancedSync();
        return;
    }
    // The controller may be gone by the time either queued block runs; the guarded pointer is then
    // null and the main-thread block returns early.
    QPointer<QVSyncController> self(this);
    Dispatch::global(Priority::High, [self, halting, previous] {
        // A restore that finds nothing would empty this vault: it only runs on data.
        QVRurureruCloudStore store(QVCloudClient::sharedClient());
        Error error;
        const std::optional<QList<QVRemoteFile>> files = store.list(nullptr, {}, &error);
        // A failed listing and an empty one both give false, so the restore runs only when at
        // least one remote file was seen.
        const bool hasData = files && !files->isEmpty();
        Dispatch::main([self, halting, previous, hasData] {
            if (!self)
                return;
            if (hasData) {
                self->performRurureruCloudAdvancedSync();
                return;
            }
            RurureruSyncState& shared = RurureruSyncState::sharedState();
            // Only an error that was halting before the start is put back; otherwise the session's
            // error is left alone.
            if (!halting.isNull())
                QVSession::sharedSession().setLastError(halting, true);
            shared.syncConfiguration().setOperation(QVSyncOperationSync);
            shared.setRurureruCloudStatus(previous);
            self->m_cloudOperationRunning = false;
            // isRunningOperation() is true while either flag is set, so this one is cleared first
            // and the controller counts as idle once the next call has run.
            self->m_cancelling = false;
            self->setSyncInProgress(false);
            self->m_syncOperation = QVSyncOperationSync;
            if (self->m_delegate)
                self->m_delegate->syncControllerDidEndCloudOperation(*self, false);
            if (self->m_presentCloudAlert)
                self->m_presentCloudAlert(L("Restore Failed"), L("No data available in Rurureru Cloud."));
        });
    });
}

// The operation is read here, before the switch to the background queue, and captured by value, so
// the notice text can't change with a later setting.
void QVSyncController::performRurureruCloudAdvancedSync()
{
    QPointer<QVSyncController> self(this);
    const int operation = RurureruSyncState::sharedState().syncConfiguration().operation();
    Dispatch::global(Priority::High, [self, operation] {
        NotificationCenter::defaultCenter().post(
            QVSessionNotifyUserOfLongRunningSyncNotificationKey, nullptr,
            {{QStringLiteral("text"), L("A %1 operation may take some time, please wait")
                                          .arg(QVSyncManager::nameForOperation(operation))}});
        // The completion goes through the main queue because the finishing step changes controller
        // state and may show an alert.
        QVSession::sharedSession().endSessionAndRestart(true, [self](bool success) {
            Dispatch::main([self, success] {
                if (self)
                    self->finishRurureruCloudOperation(success);
            });
        });
    });
}

void QVSyncController::finishRurureruCloudOperation(bool success)
{
    // Both values are read before the resets below. Taken later, a failed merge would be reported
    // as a sync and a cancelled run would look like an ordinary failure.
    const QString action = cloudActionForOperation(m_syncOperation);
    const bool cancelled = m_cancelling;
    m_cloudOperationRunning = false;
    m_cancelling = false;
    setSyncInProgress(false);
    m_syncOperation = QVSyncOperationSync;
    RurureruSyncState& state = RurureruSyncState::sharedState();
    // The observers are told again, now that the run has settled the session's error.
    state.setRurureruCloudStatus(state.rurureruCloudStatus());
    // Called after the state is reset, so a delegate that asks the controller finds it idle, with
    // the operation back to a sync.
    if (m_delegate)
        m_delegate->syncControllerDidEndCloudOperation(*this, success);
    // A cancelled run that failed ends silently, without an alert or a log entry. One that
    // succeeded despite the cancel is still announced.
    if (!m_presentCloudAlert || (!success && cancelled))
        return;
    if (success) {
        QString message = L("%1 completed successfully").arg(action);
        // For example "merge with X completed successfully" becomes "Merge with X completed
        // successfully".
        message[0] = message[0].toUpper();
        m_presentCloudAlert(message, {});
        return;
    }
    const Error error = QVSession::sharedSession().lastError();
    QVLogger::sharedLogger().addTextToLog(
        QStringLiteral("Rurureru Cloud %1 failed: %2").arg(action, error.fullText()));
    // With no session error to describe, the informative text falls back to general advice.
    m_presentCloudAlert(L("An error occurred when attempting to %1").arg(action),
                        !error.isNull() ? error.localizedDescription()
                                        : L("Please try the operation again. If the problem continues, "
                                            "contact Rurureru support."));
}

} // namespace rr
