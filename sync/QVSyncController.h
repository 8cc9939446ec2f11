#pragma once

#include "frameworks/CoreRurureru/QVSyncManager.h"
#include "frameworks/CoreRurureru/SyncServer.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace rr {

class VeilDBManager;
class QVSyncController;

// The local sync folder: its absolute path (a folder chosen in the Sync pane or when the
// folder went missing); checked to exist and be writable before each run.
inline const QString QKSyncLocalFolderBookmarkDataKey = QStringLiteral("QKSyncLocalFolderBookmarkDataKey");
class QVLocalFolderSyncManager;
class QVDriveSyncManager;
class QVDropboxSyncManager;

// The Desktop WiFi listener's TCP port (0: any free port).
inline const QString QKWiFiSyncPortKey = QStringLiteral("QKWiFiSyncPortKey");

inline const QString QVSyncControllerSyncStatusNotification =
    QStringLiteral("QVSyncControllerSyncStatusNotification");

// What the sync coordinator tells the vault document. Main thread.
class QVSyncControllerDelegate {
  public:
    virtual ~QVSyncControllerDelegate() = default;
    // The transport waits until completion has run.
    virtual void syncControllerDidStartOperation(QVSyncController& controller, int operation,
                                                 std::function<void()> completion)
    {
        (void)controller;
        (void)operation;
        if (completion)
            completion();
    }
    virtual void syncControllerDidCompleteOperation(QVSyncController& controller, int operation,
                                                    const Error& error)
    {
        (void)controller;
        (void)operation;
        (void)error;
    }
    virtual QUrl directoryURLForTemporaryDocuments() { return {}; }
    virtual void syncControllerDidAdvanceOperation(QVSyncController& controller, int operation, double delta)
    {
        (void)controller;
        (void)operation;
        (void)delta;
    }
    virtual void syncControllerDidStartSyncServer(QVSyncController& controller) { (void)controller; }
    virtual void syncControllerDidStopSyncServer(QVSyncController& controller) { (void)controller; }
    // The cached account names of the Drive and Dropbox transports.
    virtual QString driveAccountName() const { return {}; }
    virtual QString dropboxAccountName() const { return {}; }
    // A cloud operation ended (never reported through the two calls above): the document's
    // operation goes back to a sync, and what it paused for the run resumes.
    virtual void syncControllerDidEndCloudOperation(QVSyncController& controller, bool success)
    {
        (void)controller;
        (void)success;
    }
};

// The one sync coordinator of the application: it runs at most one sync operation at a time on
// the chosen service, turns the transports' callbacks (from any thread) into state changes on
// the main thread in their order, and holds the progress the sync sheet shows. Main thread.
class QVSyncController : public QObject, public QVSyncManagerDelegate, public SyncServerDelegate {
    Q_OBJECT
    Q_PROPERTY(double syncProgress READ syncProgress NOTIFY syncProgressChanged)
    Q_PROPERTY(QString syncProgressMessage READ syncProgressMessage NOTIFY syncProgressMessageChanged)
    Q_PROPERTY(bool syncInProgress READ syncInProgress NOTIFY syncInProgressChanged)
    Q_PROPERTY(QString currentStatus READ currentStatus NOTIFY currentStatusChanged)
  public:
    enum ErrorCode : int {
        ErrorSyncUnderway = 1,
        ErrorUnrecognizedSyncType = 2,
        ErrorNoSyncKey = 3,
        ErrorNoAccountName = 4,
    };

    static QVSyncController* sharedController();
    // "<organisation prefix>.Skein.syncController"
    static QString errorDomain();

    QVSyncControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QVSyncControllerDelegate* delegate) { m_delegate = delegate; }
    VeilDBManager* veilDBManager() const { return m_manager; }
    void setVeilDBManager(VeilDBManager* manager);
    QVDriveSyncManager& driveSyncManager() { return *m_drive; }
    QVDropboxSyncManager& dropboxSyncManager() { return *m_dropbox; }
    // The Drive and Dropbox transports read their clients and addresses from the settings.
    void configureCloudTransports();
    QVLocalFolderSyncManager& localFolderSyncManager() { return *m_localFolder; }
    QUrl localSyncFolderURL() const { return m_localSyncFolderURL; }
    void setLocalSyncFolderURL(const QUrl& url) { m_localSyncFolderURL = url; }

    int syncOperation() const { return m_syncOperation; }
    void setSyncOperation(int operation) { m_syncOperation = operation; }
    int conflictAuthority() const { return m_conflictAuthority; }
    void setConflictAuthority(int authority) { m_conflictAuthority = authority; }
    double syncProgress() const { return m_syncProgress; }
    QString syncProgressMessage() const { return m_syncProgressMessage; }
    // The transport of the running (or last) operation.
    QVSyncManagerControls* syncManagerInUse() const { return m_syncManagerInUse; }

    // The service and operation texts of menus and confirmations.
    QString serviceName() const;
    QString titleForSyncOperation(int operation) const;
    QString descriptionForSyncOperation(int operation) const;
    // Menu tags 20 to 23; any other tag is a sync.
    static int operationForMenuTag(int tag);

    // Starts syncOperation() on the selected service. False, with the reason in error, when
    // nothing was started.
    bool startSync(Error* error);
    void cancelSyncOperation();

    // YES while the local-network listener runs.
    bool serverEnabled() const { return m_serverEnabled; }
    SyncServer& syncServer() { return *m_syncServer; }
    // True while the listener is being started or stopped (until its announcement is settled).
    bool changingConfiguration() const { return m_changingConfiguration; }
    // True after the listener failed to start; starts are ignored until it is cleared.
    bool syncServiceUnavailable() const { return m_syncServiceUnavailable; }
    void setSyncServiceUnavailable(bool unavailable) { m_syncServiceUnavailable = unavailable; }
    // The listener's steps that each advance the progress by 12.5.
    const QList<int>& progressSteps() const { return m_progressSteps; }
    // YES while a sync, overwrite, restore or merge runs.
    bool syncInProgress() const { return m_syncInProgress; }
    // Also true while a cancelled run has not stopped yet.
    bool isRunningOperation() const { return m_syncInProgress || m_cancelling; }
    // Set by the sync operations while they run; auto-lock waits for them.
    void setSyncInProgress(bool inProgress);
    QString currentStatus() const { return m_statusText; }
    void setCurrentStatus(const QString& status);
    QString statusText() const { return m_statusText; }

    // Follows the sync-type setting while observing.
    void startObservingNotifications();
    void stopObservingNotifications();
    bool isObservingNotifications() const { return m_observing; }
    // The local-network listener. start posts its work to the main queue.
    void startSyncService();
    void stopSyncService();
    void reloadSyncService();

    // QVSyncManagerDelegate, called on the transport's thread.
    QUrl directoryURLForTemporaryDocuments() override;
    void syncManagerDidStartOperation(QVSessionSyncManager& manager, int operation,
                                      std::function<void()> completion) override;
    void syncManagerDidCompleteOperation(QVSessionSyncManager& manager, int operation,
                                         const Error& error) override;
    void syncManagerWarningError(QVSessionSyncManager& manager, const Error& error) override;
    void syncManagerDidAdvanceOperation(QVSessionSyncManager& manager, int operation, double delta,
                                        const QString& status) override;
    bool answersUpdateSyncProgressStatus() const override { return true; }
    void syncManagerUpdateSyncProgressStatus(QVSessionSyncManager& manager, const QString& status) override;

    // SyncServerDelegate, called on the listener's thread.
    void syncServerDidEncounterError(SyncServer& server, const Error& error) override;
    void syncServerWarnWithError(SyncServer& server, const Error& error) override;
    void syncServerDidStartOperation(SyncServer& server, int operation) override;
    void syncServerDidCompleteOperation(SyncServer& server, int operation) override;
    void syncServerDidEnterStep(SyncServer& server, int step) override;
    void syncServerShouldUpdateProgressMessage(SyncServer& server, const QString& message) override;
    void syncServerReceivedConnectionFrom(SyncServer& server, const QString& peer,
                                          std::function<void()> completion) override;
    void syncServerDidEnableBonjourWithName(SyncServer& server, const QString& name) override;
    void syncServerDidNotEnableBonjour(SyncServer& server, const Error& error) override;

    // Shows the alert of a listener that could not start; modal by default.
    void setListenerFailurePresenter(std::function<void(const Error&, const QString&)> presenter)
    {
        m_presentListenerFailure = std::move(presenter);
    }

    // Shows a transport's warning; the application's modal error presentation by default.
    void setWarningPresenter(std::function<void(const Error&)> presenter)
    {
        m_presentWarning = std::move(presenter);
    }
    // Shows the end of a cloud operation (message, informative text); a modal alert by default.
    void setCloudAlertPresenter(std::function<void(const QString&, const QString&)> presenter)
    {
        m_presentCloudAlert = std::move(presenter);
    }
    // The action of a cloud operation as a sentence names it: "sync with Rurureru Cloud".
    static QString cloudActionForOperation(int operation);

  signals:
    void syncProgressChanged();
    void syncProgressMessageChanged();
    void syncInProgressChanged();
    void currentStatusChanged();

  private:
    QVSyncController();
    ~QVSyncController() override;
    bool fail(Error* error, int code, const QString& description, const QString& reason);
    void setSyncProgress(double progress);
    void setSyncProgressMessage(const QString& message);
    void startTransport(QVSessionSyncManager& transport);
    void startSyncServiceNow();
    void settingsChanged();
    quint16 listenerPort() const;
    QString withLastSync(const QString& status) const;
    void startOnTransportQueue(QVSessionSyncManager& transport);
    void startRurureruCloudOperation();
    void performRurureruCloudAdvancedSync();
    void finishRurureruCloudOperation(bool success);

    QVSyncControllerDelegate* m_delegate = nullptr;
    VeilDBManager* m_manager = nullptr;
    std::unique_ptr<QVDriveSyncManager> m_drive;
    std::unique_ptr<QVDropboxSyncManager> m_dropbox;
    std::unique_ptr<QVLocalFolderSyncManager> m_localFolder;
    std::unique_ptr<SyncServer> m_syncServer;
    QVSyncManagerControls* m_syncManagerInUse = nullptr;
    QUrl m_localSyncFolderURL;
    int m_syncOperation = QVSyncOperationSync;
    int m_conflictAuthority = QVConflictAuthorityNone;
    double m_syncProgress = 0;
    QString m_syncProgressMessage;
    bool m_serverEnabled = false;
    bool m_changingConfiguration = false;
    bool m_syncServiceUnavailable = false;
    QList<int> m_progressSteps{12, 15, 16, 37, 41, 42, 44};
    QString m_lastListenerSync;
    bool m_syncInProgress = false;
    // A cancelled run still works until its transport reports the end.
    bool m_cancelling = false;
    bool m_observing = false;
    QString m_statusText;
    std::function<void(const Error&)> m_presentWarning;
    std::function<void(const Error&, const QString&)> m_presentListenerFailure;
    std::function<void(const QString&, const QString&)> m_presentCloudAlert;
    // True from a cloud operation's start to its end (it has no transport of its own).
    bool m_cloudOperationRunning = false;
};

} // namespace rr
