/*
 * Combines the sync configuration, the last cloud status and the session into one state number,
 * from which the message and the icon are chosen. The state is not stored but worked out on each
 * call, so it follows changes in its sources without being told. The mutex covers the cloud status
 * and the server configuration, which are handed out as copies; the sync configuration is not
 * under it.
 */
#include "frameworks/CoreRurureru/RurureruSyncState.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"

namespace rr {

RurureruSyncState& RurureruSyncState::sharedState()
{
    static RurureruSyncState* state = new RurureruSyncState(QVSession::sharedSession());
    return *state;
}

RurureruSyncState::RurureruSyncState(QVSession& session) : m_session(session) {}

LCSyncStatus RurureruSyncState::rurureruCloudStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_cloudStatus;
}

void RurureruSyncState::setRurureruCloudStatus(const LCSyncStatus& status)
{
    {
        std::lock_guard lock(m_mutex);
        m_cloudStatus = status;
    }
    NotificationCenter::defaultCenter().post(
        QVRurureruCloudStatusNotification, this,
        {{QVRurureruCloudStatusNotificationInfoKey, QVariant::fromValue(status)}});
}

std::optional<CloudServerConfiguration> RurureruSyncState::serverConfiguration() const
{
    std::lock_guard lock(m_mutex);
    return m_serverConfiguration;
}

void RurureruSyncState::setServerConfiguration(const CloudServerConfiguration& configuration)
{
    std::lock_guard lock(m_mutex);
    m_serverConfiguration = configuration;
}

int RurureruSyncState::cloudServiceState() const
{
    // One copy serves all the tests below, so a status set meanwhile cannot mix two statuses in
    // one answer.
    const LCSyncStatus status = rurureruCloudStatus();
    // The first that holds wins: what the user must act on before what merely informs.
    if (status.isError() || !m_configuration.haltingError().isNull())
        return CloudError;
    if (!m_configuration.hasSyncKey())
        return CloudNoSyncKey;
    // Either sign is enough: the last status reported a refusal, or the client has no
    // authorization now.
    if (status.state() == LCSyncStatus::Unauthorized || !m_session.sessionClient().isAuthorized())
        return CloudSignedOut;
    if (m_configuration.initializing() || status.state() == LCSyncStatus::Initializing)
        return CloudInitializing;
    // Tested before Offline, so with automatic sync off and the server out of reach the answer is
    // CloudAutoSyncOff, not CloudOffline.
    if (!m_configuration.isEnabled())
        return CloudAutoSyncOff;
    if (status.state() == LCSyncStatus::Offline)
        return CloudOffline;
    // A session that is ending counts as syncing even when the status itself says ready.
    if (status.state() == LCSyncStatus::Syncing || m_session.isEndingSession())
        return CloudSyncing;
    return CloudReady;
}

QString RurureruSyncState::cloudServiceStateMessage() const
{
    const LCSyncStatus status = rurureruCloudStatus();
    switch (cloudServiceState()) {
    case CloudError: {
        // CloudError has two sources. A halting error of the configuration is described first;
        // when there is none, the status caused the state and its own message is used, or a
        // general text if that is empty.
        const Error halting = m_configuration.haltingError();
        if (!halting.isNull())
            return halting.localizedDescription();
        return status.message().isEmpty() ? L("Rurureru Cloud sync failed") : status.message();
    }
    case CloudNoSyncKey:
        return L("Set up your sync key to sync with Rurureru Cloud");
    case CloudSignedOut:
        return L("Sign in to Rurureru Cloud to sync");
    case CloudInitializing:
        return L("Connecting to Rurureru Cloud...");
    case CloudAutoSyncOff:
        return L("Rurureru Cloud automatic sync is paused");
    case CloudOffline:
        return L("Rurureru Cloud cannot be reached");
    case CloudSyncing:
        return L("Syncing with Rurureru Cloud...");
    // Reached for CloudReady. A message carried by the status is preferred to the standard ready
    // text.
    default:
        return status.message().isEmpty() ? LCSyncStatus::statusReady().message() : status.message();
    }
}

QString RurureruSyncState::cloudServiceStateIconName() const
{
    switch (cloudServiceState()) {
    case CloudError:
        return QStringLiteral("lcloud.status.error.red");
    case CloudNoSyncKey:
    case CloudSignedOut:
        return QStringLiteral("lcloud.status.warning");
    case CloudAutoSyncOff:
    case CloudOffline:
        return QStringLiteral("lcloud.status.offline");
    case CloudSyncing:
    case CloudInitializing:
        return QStringLiteral("lcloud.status.syncing");
    default:
        return QStringLiteral("lcloud.status.okay");
    }
}

} // namespace rr
