/*
 * Starts the document's sync services: Drive and Dropbox in any case, the Rurureru cloud service
 * only when the session client is authorized and the stored sync type is QKSyncTypeQuorvat, though
 * authorization alone already sets its status to ready.
 */
#include "app/QKDocument.h"

#include "app/AppKeys.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "platform/foundation/UserDefaults.h"

namespace rr {

void QKDocument::initializeSyncServices()
{
    if (QVSession::sharedSession().sessionClient().isAuthorized()) {
        RurureruSyncState::sharedState().setRurureruCloudStatus(LCSyncStatus::statusReady());
        if (UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) == QKSyncTypeQuorvat)
            _initializeRurureruCloudService();
    }
    _initializeDriveService();
    _initializeDropboxService();
}

} // namespace rr
