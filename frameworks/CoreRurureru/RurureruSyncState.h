#pragma once

#include "frameworks/CoreRurureru/CloudServerConfiguration.h"
#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVSyncConfiguration.h"

#include <QString>
#include <mutex>
#include <optional>

namespace rr {

class QVSession;

// The session framework's sync state: the sync configuration, the cloud status the main window
// shows, and the cloud server configuration built at launch.
class RurureruSyncState {
  public:
    // What the cloud status button shows, derived from the configuration, the cloud status,
    // the session and the cloud client. The numbers are what the menus and the status button
    // test: 3, ready, is the one state in which a sync may be started by hand.
    enum CloudServiceState {
        CloudSyncing = 0,
        CloudAutoSyncOff = 1,
        CloudNoSyncKey = 2,
        CloudReady = 3,
        CloudSignedOut = 4,
        CloudOffline = 5,
        CloudError = 6,
        CloudInitializing = 7,
    };

    static RurureruSyncState& sharedState();
    explicit RurureruSyncState(QVSession& session);

    QVSyncConfiguration& syncConfiguration() { return m_configuration; }
    const QVSyncConfiguration& syncConfiguration() const { return m_configuration; }

    LCSyncStatus rurureruCloudStatus() const;
    // Posts QVRurureruCloudStatusNotification, the status under
    // QVRurureruCloudStatusNotificationInfoKey, whenever it is set.
    void setRurureruCloudStatus(const LCSyncStatus& status);

    std::optional<CloudServerConfiguration> serverConfiguration() const;
    void setServerConfiguration(const CloudServerConfiguration& configuration);

    int cloudServiceState() const;
    QString cloudServiceStateMessage() const;
    // The status image's name, or an empty text.
    QString cloudServiceStateIconName() const;

  private:
    QVSession& m_session;
    QVSyncConfiguration m_configuration;
    mutable std::mutex m_mutex;
    LCSyncStatus m_cloudStatus = LCSyncStatus::statusReady();
    std::optional<CloudServerConfiguration> m_serverConfiguration;
};

} // namespace rr
