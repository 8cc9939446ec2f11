#include "sync/QVSyncController.h"

#include "platform/foundation/Localization.h"

namespace rr {

void QVDriveSyncManager::setupAuthorizationWithCompletion(const Completion& completion)
{
    if (completion)
        completion(isAuthorized());
}

QVSyncController* QVSyncController::sharedController()
{
    static QVSyncController* controller = new QVSyncController();
    return controller;
}

void QVSyncController::startObservingNotifications() { m_observing = true; }

void QVSyncController::stopObservingNotifications() { m_observing = false; }

void QVSyncController::startSyncService()
{
    // No local-network transport exists yet, so the listener is unavailable and stays off.
}

void QVSyncController::stopSyncService()
{
    m_serverEnabled = false;
    m_statusText = L("Sync service has been stopped");
    if (m_delegate)
        m_delegate->syncControllerDidStopSyncServer(*this);
}

} // namespace rr
