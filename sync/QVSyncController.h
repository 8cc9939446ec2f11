#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace rr {

class VeilDBManager;
class QVSyncController;

// What the sync coordinator tells the vault document.
class QVSyncControllerDelegate {
  public:
    virtual ~QVSyncControllerDelegate() = default;
    virtual void syncControllerDidStopSyncServer(QVSyncController& controller) { (void)controller; }
};

// The Google Drive transport as the coordinator holds it.
class QVDriveSyncManager {
  public:
    using Completion = std::function<void(bool authorized)>;
    // Until the Drive transport is built nothing is ever authorized; the completion says so.
    void setupAuthorizationWithCompletion(const Completion& completion = {});
    bool isAuthorized() const { return false; }
};

// The one sync coordinator of the application: the local-network listener, the running sync
// operation and the transports. Main thread.
class QVSyncController : public QObject {
    Q_OBJECT
  public:
    static QVSyncController* sharedController();

    QVSyncControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVSyncControllerDelegate* delegate) { m_delegate = delegate; }
    VeilDBManager* veilDBManager() const { return m_manager; }
    void setVeilDBManager(VeilDBManager* manager) { m_manager = manager; }
    QVDriveSyncManager& driveSyncManager() { return m_drive; }

    // YES while the local-network listener runs.
    bool serverEnabled() const { return m_serverEnabled; }
    // YES while a sync, overwrite, restore or merge runs.
    bool syncInProgress() const { return m_syncInProgress; }
    // Set by the sync operations while they run; auto-lock waits for them.
    void setSyncInProgress(bool inProgress) { m_syncInProgress = inProgress; }
    QString statusText() const { return m_statusText; }

    // Follows the sync-type setting while observing.
    void startObservingNotifications();
    void stopObservingNotifications();
    bool isObservingNotifications() const { return m_observing; }
    // The local-network listener; it stays off until the Wi-Fi transport exists.
    void startSyncService();
    void stopSyncService();

  private:
    QVSyncController() = default;
    QVSyncControllerDelegate* m_delegate = nullptr;
    VeilDBManager* m_manager = nullptr;
    QVDriveSyncManager m_drive;
    bool m_serverEnabled = false;
    bool m_syncInProgress = false;
    bool m_observing = false;
    QString m_statusText;
};

} // namespace rr
