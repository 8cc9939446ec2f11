/*
 * Runs syncs for the application: startSync picks a transport by the preferred sync type and
 * starts it off the main thread, while for WiFi a listener waits for peers to connect. Transports
 * and listener report back through delegate callbacks, which pass their state changes to the main
 * thread, where progress, status and the controller's own delegate are updated. m_syncInProgress
 * and m_cancelling keep a second run from starting until the current one reports its end. The
 * listener follows the preference once startObservingNotifications has been called, and it is
 * restarted after each sync it served, successful or not.
 */
#include "sync/QVSyncController.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/CoreRurureru/QVWiFiSyncSession.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "sync/QVLocalFolderSyncManager.h"
#include "uikit/HelpLinkAlerts.h"
#include <QDateTime>
#include <QLocale>

namespace rr {

// Made on first use and never deleted here, so its destructor does not run when the process exits.
QVSyncController* QVSyncController::sharedController()
{
    static QVSyncController* controller = new QVSyncController();
    return controller;
}

QVSyncController::QVSyncController()
    : m_drive(std::make_unique<QVDriveSyncManager>()), m_dropbox(std::make_unique<QVDropboxSyncManager>()),
      m_localFolder(std::make_unique<QVLocalFolderSyncManager>()),
      m_syncServer(std::make_unique<SyncServer>(true))
{
    m_syncServer->setDelegate(this);
    m_drive->setDelegate(this);
    m_dropbox->setDelegate(this);
    m_localFolder->setDelegate(this);
    configureCloudTransports();
    m_presentWarning = [](const Error& error) { alertWithError(error, {})->runModal(); };
    m_presentListenerFailure = [](const Error& error, const QString& informative) {
        std::unique_ptr<Alert> alert = alertWithError(error, {});
        alert->setInformativeText(informative);
        alert->runModal();
    };
    m_presentCloudAlert = [](const QString& message, const QString& informative) {
        Alert alert;
        alert.setAlertStyle(informative.isEmpty() ? Alert::Style::Informational : Alert::Style::Critical);
        alert.setMessageText(message);
        alert.setInformativeText(informative);
        alert.addButton(L("OK"));
        alert.runModal();
    };
}

QVSyncController::~QVSyncController()
{
    // The observer goes first, so that a settings change arriving during teardown does not start
    // the listener again after it was stopped.
    stopObservingNotifications();
    m_syncServer->stop();
}

QString QVSyncController::errorDomain()
{
    QString prefix = VeilDBManager::applicationIdentifier();
    prefix.truncate(prefix.lastIndexOf(QLatin1Char('.')));
    return prefix + QStringLiteral(".Skein.syncController");
}

void QVSyncController::setVeilDBManager(VeilDBManager* manager)
{
    if (m_manager == manager)
        return;
    m_manager = manager;
    m_localFolder->setDbManager(manager);
    m_syncServer->setDbManager(manager);
    m_drive->setDbManager(manager);
    m_dropbox->setDbManager(manager);
}

void QVSyncController::configureCloudTransports()
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    m_drive->configure(defaults);
    QVDropboxSyncManager::configure(defaults);
}

QString QVSyncController::serviceName() const
{
    const QString type = UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey);
    if (type == QKSyncTypeLocalFolder)
        return L("Local Sync Folder");
    if (type == QKSyncTypeDrive)
        return L("Google Drive");
    if (type == QKSyncTypeDropbox)
        return L("Dropbox");
    if (type == QKSyncTypeWiFi)
        return L("Remote Host");
    if (type == QKSyncTypeQuorvat)
        return QVSessionServiceNameQuorvat;
    return L("Remote");
}

QString QVSyncController::titleForSyncOperation(int operation) const
{
    switch (operation) {
    case QVSyncOperationOverwrite:
        return L("Overwrite to %1").arg(serviceName());
    case QVSyncOperationRestore:
        return L("Restore from %1").arg(serviceName());
    case QVSyncOperationMerge:
        return L("Merge with %1").arg(serviceName());
    default:
        return L("Sync with %1").arg(serviceName());
    }
}

QString QVSyncController::descriptionForSyncOperation(int operation) const
{
    switch (operation) {
    case QVSyncOperationOverwrite:
        return L("Overwrite local data to %1").arg(serviceName());
    case QVSyncOperationRestore:
        return L("Restore local Rurureru data from %1").arg(serviceName());
    case QVSyncOperationMerge:
        return L("Merge local Rurureru data with %1").arg(serviceName());
    default:
        return L("Exchange all changes with %1").arg(serviceName());
    }
}

int QVSyncController::operationForMenuTag(int tag)
{
    // Indexed by tag - 20, so the order has to match the menu tags: 20 is sync, 21 restore, 22
    // overwrite, 23 merge. A tag outside that range, such as 19 or 24, means a plain sync.
    static const int operations[] = {QVSyncOperationSync, QVSyncOperationRestore, QVSyncOperationOverwrite,
                                     QVSyncOperationMerge};
    return tag >= 20 && tag <= 23 ? operations[tag - 20] : QVSyncOperationSync;
}

bool QVSyncController::fail(Error* error, int code, const QString& description, const QString& reason)
{
    if (error)
        *error = Error(errorDomain(), code, description, reason);
    return false;
}

// True means that a run was handed over, not that it succeeded; for the folder, Drive and Dropbox
// the outcome arrives later in syncManagerDidCompleteOperation. The checks for the key and for a
// running sync come before any state changes, so a refusal there leaves the progress of the
// current run alone. Later refusals have to lower the flag themselves.
bool QVSyncController::startSync(Error* error)
{
    SecureBytes key;
    // Without a manager or with a locked database the key stays empty and fails the length test
    // below, so both cases report a missing key.
    if (m_manager && m_manager->isDatabaseUnlocked())
        key = QVSyncEngine(*m_manager).syncKey();
    if (key.size() != QVSyncSeal::kSyncKeyBytes)
        return fail(error, ErrorNoSyncKey, L("No Sync Key present"), L("Sync Key needed to sync"));
    if (m_syncInProgress || m_cancelling)
        return fail(error, ErrorSyncUnderway, L("Another sync is already underway"),
                    L("Please wait until the current sync has finished"));
    // Raised here and not first in the start callback, which comes only after the transport has
    // begun on another thread. A second call in that gap would otherwise start a second run.
    setSyncInProgress(true);
    setSyncProgress(0);

    const QString type = UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey);
    if (type == QKSyncTypeLocalFolder) {
        m_localFolder->setLocalFolderURL(m_localSyncFolderURL);
        startTransport(*m_localFolder);
        // The queued block holds a plain pointer and does not keep the transport alive, so the
        // controller that owns it has to outlive the run.
        QVLocalFolderSyncManager* transport = m_localFolder.get();
        Dispatch::global(Priority::Default, [transport] { transport->startOperation(); });
        return true;
    }
    if (type == QKSyncTypeDrive || type == QKSyncTypeDropbox) {
        const bool drive = type == QKSyncTypeDrive;
        // The cast gives both branches the common base type; the conditional operator could not
        // join the two manager classes by itself.
        QVSignedInSyncManager& transport = drive ? static_cast<QVSignedInSyncManager&>(*m_drive) : *m_dropbox;
        const QString account =
            m_delegate ? (drive ? m_delegate->driveAccountName() : m_delegate->dropboxAccountName())
                       : QString();
        if (account.isEmpty()) {
            if (drive)
                QVLogger::sharedLogger().addTextToLog(
                    QStringLiteral("No account name supplied from Google Drive"));
            // No run was started, so no callback will come to lower the flag; left raised, it
            // would block later syncs.
            setSyncInProgress(false);
            return drive ? fail(error, ErrorNoAccountName, L("No Google Drive Account Name Loaded"),
                                L("Please relaunch Rurureru or unlink/relink Google Drive then retry"))
                         : fail(error, ErrorNoAccountName, L("No Dropbox Account Name Loaded"),
                                L("Please relaunch Rurureru or unlink/relink Dropbox then retry"));
        }
        transport.setAccountName(account);
        startOnTransportQueue(transport);
        return true;
    }
    if (type == QKSyncTypeQuorvat) {
        startRurureruCloudOperation();
        return true;
    }
    // The WiFi type ends here as well: its syncs begin when a peer connects to the listener, not
    // through this method.
    setSyncInProgress(false);
    if (error)
        *error = Error(errorDomain(), ErrorUnrecognizedSyncType, QStringLiteral("Unrecognized Sync Type"),
                       L("Nothing to do for sync type: %1").arg(type));
    return false;
}

void QVSyncController::startTransport(QVSessionSyncManager& transport)
{
    // Remembered so that cancelSyncOperation reaches the right transport. Operation and conflict
    // authority are handed over here, before startOperation is queued, because the run itself is
    // given no arguments.
    m_syncManagerInUse = &transport;
    transport.setSelectedOperation(m_syncOperation);
    transport.setConflictAuthority(m_conflictAuthority);
}

void QVSyncController::startOnTransportQueue(QVSessionSyncManager& transport)
{
    // Settings are read again for each run, so preferences changed since the last one take effect.
    configureCloudTransports();
    startTransport(transport);
    // A run waits for answers from the main thread, so it never runs there.
    QVSessionSyncManager* running = &transport;
    Dispatch::global(Priority::Default, [running] { running->startOperation(); });
}

void QVSyncController::cancelSyncOperation()
{
    if (m_syncInProgress) {
        // Still in progress until the transport reports its end: nothing may close the vault or
        // start a second run on the transport meanwhile.
        m_cancelling = true;
        // Tested first, because the completion callbacks leave m_syncManagerInUse set: during a
        // cloud run it may still point to the transport of an earlier sync.
        if (m_cloudOperationRunning)
            QVSession::sharedSession().invalidateAndCancelPendingTasks();
        else if (m_syncManagerInUse)
            m_syncManagerInUse->cancelSync();
    }
    if (UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) == QKSyncTypeWiFi)
        reloadSyncService();
}

void QVSyncController::setSyncInProgress(bool inProgress)
{
    if (m_syncInProgress == inProgress)
        return;
    m_syncInProgress = inProgress;
    emit syncInProgressChanged();
}

void QVSyncController::setSyncProgress(double progress)
{
    if (m_syncProgress == progress)
        return;
    m_syncProgress = progress;
    emit syncProgressChanged();
}

void QVSyncController::setSyncProgressMessage(const QString& message)
{
    if (m_syncProgressMessage == message)
        return;
    m_syncProgressMessage = message;
    emit syncProgressMessageChanged();
}

void QVSyncController::setCurrentStatus(const QString& status)
{
    // Compares the shared buffer, not the characters: a copy of the current string is ignored,
    // while an equal text built anew is still announced. Observers have to expect the same status
    // twice.
    if (m_statusText.isSharedWith(status))
        return;
    m_statusText = status;
    emit currentStatusChanged();
    NotificationCenter::defaultCenter().post(QVSyncControllerSyncStatusNotification, this);
}

QUrl QVSyncController::directoryURLForTemporaryDocuments()
{
    // Called on the transport's thread; the answer comes from the main thread.
    QUrl url;
    QPointer<QVSyncController> self(this);
    // Blocks the transport's thread until the main thread has answered, so the main thread must
    // not be waiting for that transport at the same time. The URL stays empty when the controller
    // or its delegate is gone.
    Dispatch::mainSync([&] {
        if (self && self->m_delegate)
            url = self->m_delegate->directoryURLForTemporaryDocuments();
    });
    return url;
}

// The transport passes completion along with the start, so no path may lose it: it is called here
// when the controller or the delegate is missing, and otherwise handed to the delegate, which then
// has to call it. setupRemoteForNewSyncSystem is asked before the switch to the main thread.
void QVSyncController::syncManagerDidStartOperation(QVSessionSyncManager& manager, int operation,
                                                    std::function<void()> completion)
{
    QPointer<QVSyncController> self(this);
    const bool newRemote = manager.setupRemoteForNewSyncSystem();
    Dispatch::main([self, operation, completion, newRemote] {
        if (!self) {
            completion();
            return;
        }
        self->setSyncInProgress(true);
        self->setSyncProgressMessage({});
        // For a remote being set up for the new sync system, the progress reached so far is kept
        // instead of starting again at 0.
        if (!newRemote)
            self->setSyncProgress(0);
        if (self->m_delegate)
            self->m_delegate->syncControllerDidStartOperation(*self, operation, completion);
        else
            completion();
    });
}

void QVSyncController::syncManagerDidAdvanceOperation(QVSessionSyncManager& manager, int operation,
                                                      double delta, const QString& status)
{
    // Checked here and again on the main thread, since the transport may begin to bail while the
    // block is queued; late progress would otherwise show over a failed run.
    if (manager.bailingWithError())
        return;
    QPointer<QVSyncController> self(this);
    QVSessionSyncManager* transport = &manager;
    Dispatch::main([self, transport, operation, delta, status] {
        if (!self || transport->bailingWithError())
            return;
        // The message is shown even when the step is then dropped: at 96 a delta of 5 would give
        // 101, so the text changes and the progress stays at 96.
        if (!status.isEmpty())
            self->setSyncProgressMessage(status);
        // A step that would pass 100 is dropped whole.
        if (self->m_syncProgress + delta > 100)
            return;
        self->setSyncProgress(self->m_syncProgress + delta);
        if (self->m_delegate)
            self->m_delegate->syncControllerDidAdvanceOperation(*self, operation, delta);
    });
}

void QVSyncController::syncManagerUpdateSyncProgressStatus(QVSessionSyncManager& manager,
                                                           const QString& status)
{
    if (manager.bailingWithError())
        return;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, status] {
        if (self)
            self->setSyncProgressMessage(status);
    });
}

void QVSyncController::syncManagerWarningError(QVSessionSyncManager& manager, const Error& error)
{
    (void)manager;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, error] {
        if (self && self->m_presentWarning)
            self->m_presentWarning(error);
    });
}

void QVSyncController::syncManagerDidCompleteOperation(QVSessionSyncManager& manager, int operation,
                                                       const Error& error)
{
    (void)manager;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, operation, error] {
        if (!self)
            return;
        if (error.isNull())
            self->setSyncProgress(100);
        // Both flags fall before the delegate is told, so it can start the next sync from within
        // its callback; startSync would refuse while either one is set.
        self->m_cancelling = false;
        self->setSyncInProgress(false);
        // A restore, overwrite or merge applies to one run; without this reset the next sync would
        // repeat it.
        self->m_syncOperation = QVSyncOperationSync;
        if (self->m_delegate)
            self->m_delegate->syncControllerDidCompleteOperation(*self, operation, error);
    });
}

void QVSyncController::startObservingNotifications()
{
    if (m_observing)
        return;
    m_observing = true;
    QPointer<QVSyncController> self(this);
    // Settings change on any thread; the listener belongs to the main one.
    NotificationCenter::defaultCenter().addObserver(static_cast<const void*>(this),
                                                    NSUserDefaultsDidChangeNotification, nullptr,
                                                    [self](const Notification&) {
                                                        // m_observing is tested again on the main thread,
                                                        // because a change may have been queued just before
                                                        // stopObservingNotifications removed the observer.
                                                        Dispatch::main([self] {
                                                            if (self && self->m_observing)
                                                                self->settingsChanged();
                                                        });
                                                    });
}

void QVSyncController::stopObservingNotifications()
{
    if (!m_observing)
        return;
    m_observing = false;
    NotificationCenter::defaultCenter().removeObserversOwnedBy(static_cast<const void*>(this));
}

void QVSyncController::settingsChanged()
{
    // The notification comes for a change of any setting, so the wanted state is compared with
    // m_serverEnabled, and unrelated changes neither start nor stop the listener.
    const bool wifi =
        UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) == QKSyncTypeWiFi;
    if (wifi && !m_serverEnabled)
        startSyncService();
    else if (!wifi && m_serverEnabled)
        stopSyncService();
}

QString QVSyncController::withLastSync(const QString& status) const
{
    // The listener restarts after every sync; its status keeps telling the last one.
    return m_lastListenerSync.isEmpty() ? status : status + QLatin1Char('\n') + m_lastListenerSync;
}

quint16 QVSyncController::listenerPort() const
{
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(QKWiFiSyncPortKey);
    bool ok = false;
    const int port = value.toInt(&ok);
    // A missing or unreadable value leaves ok false and gives the default port, as do -1 and
    // 70000. Zero passes as valid. The range is checked before the cast, which would turn 70000
    // into 4464.
    return ok && port >= 0 && port <= 65535 ? quint16(port) : SyncServer::kDefaultPort;
}

void QVSyncController::startSyncService()
{
    QPointer<QVSyncController> self(this);
    Dispatch::main([self] {
        if (self)
            self->startSyncServiceNow();
    });
}

void QVSyncController::startSyncServiceNow()
{
    // Starting twice does nothing. m_syncServiceUnavailable is raised after a failed start:
    // m_serverEnabled stays false then, so without it each further settings change would try again
    // and show the same alert.
    if (m_serverEnabled || m_syncServiceUnavailable)
        return;
    // Stays raised after a successful start until one of the two Bonjour callbacks lowers it. A
    // failed start lowers it below, as no announcement follows.
    m_changingConfiguration = true;
    m_syncServer->setDbManager(m_manager);
    m_syncServer->setPort(listenerPort());
    Error error;
    if (m_syncServer->start(&error)) {
        m_serverEnabled = true;
        setCurrentStatus(withLastSync(L("Starting sync service...")));
        if (m_delegate)
            m_delegate->syncControllerDidStartSyncServer(*this);
        return;
    }
    const QString port = QString::number(listenerPort());
    QVLogger::sharedLogger().addTextToLog(
        QStringLiteral("couldn't start sync listener: %1").arg(error.localizedFailureReason()));
    if (m_presentListenerFailure)
        m_presentListenerFailure(
            error,
            L("Unable to start sync listener on port %1. Check to make sure another copy of Rurureru isn't "
              "running. If so, quit that copy then go to Rurureru menu > Preferences > Sync tab, select "
              "another sync option, then select Desktop WiFi again to restart the listener.")
                .arg(port));
    m_syncServiceUnavailable = true;
    m_changingConfiguration = false;
    setCurrentStatus(L("Unable to start sync listener on port %1").arg(port));
}

void QVSyncController::stopSyncService()
{
    m_changingConfiguration = true;
    m_syncServer->stop();
    m_changingConfiguration = false;
    // From here on, Bonjour callbacks still queued from the stopped listener are ignored, because
    // they test this flag on the main thread.
    m_serverEnabled = false;
    setCurrentStatus(L("Sync service has been stopped"));
    if (m_delegate)
        m_delegate->syncControllerDidStopSyncServer(*this);
}

void QVSyncController::reloadSyncService()
{
    // stopSyncService clears m_serverEnabled at once, so the start queued afterwards gets past its
    // own check. Without the stop it would return without doing anything.
    if (m_serverEnabled)
        stopSyncService();
    startSyncService();
}

void QVSyncController::syncServerReceivedConnectionFrom(SyncServer& server, const QString& peer,
                                                        std::function<void()> completion)
{
    (void)server;
    (void)peer;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, completion] {
        if (!self) {
            completion();
            return;
        }
        self->setSyncInProgress(true);
        if (self->m_delegate)
            self->m_delegate->syncControllerDidStartOperation(*self, 0, completion);
        else
            completion();
    });
}

void QVSyncController::syncServerDidStartOperation(SyncServer& server, int operation)
{
    (void)operation;
    QPointer<QVSyncController> self(this);
    SyncServer* listener = &server;
    Dispatch::main([self, listener] {
        // Lets cancelSyncOperation reach the listener in the same way as a transport.
        if (self)
            self->m_syncManagerInUse = listener;
    });
}

void QVSyncController::syncServerDidEnterStep(SyncServer& server, int step)
{
    (void)server;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, step] {
        if (!self)
            return;
        // Sets the value instead of adding to it, because the previous sync left it at 100, where
        // no further step would fit. From 12.5, each step listed in m_progressSteps adds another
        // 12.5, so seven of them reach 100, and an eighth is not counted.
        if (step == QVWiFiSyncSession::StepKeyProven)
            self->setSyncProgress(12.5);
        if (self->m_progressSteps.contains(step) && self->m_syncProgress + 12.5 <= 100)
            self->setSyncProgress(self->m_syncProgress + 12.5);
        self->setSyncProgressMessage(SyncServiceV2::statusForStep(step));
    });
}

void QVSyncController::syncServerShouldUpdateProgressMessage(SyncServer& server, const QString& message)
{
    (void)server;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, message] {
        if (self)
            self->setSyncProgressMessage(message);
    });
}

void QVSyncController::syncServerDidEncounterError(SyncServer& server, const Error& error)
{
    (void)server;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, error] {
        if (!self)
            return;
        self->m_cancelling = false;
        self->setSyncInProgress(false);
        if (self->m_delegate)
            self->m_delegate->syncControllerDidCompleteOperation(*self, self->m_syncOperation, error);
        self->reloadSyncService();
    });
}

void QVSyncController::syncServerWarnWithError(SyncServer& server, const Error& error)
{
    (void)server;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, error] {
        if (self && self->m_presentWarning)
            self->m_presentWarning(error);
    });
}

void QVSyncController::syncServerDidCompleteOperation(SyncServer& server, int operation)
{
    // Read before the switch to the main thread, so the queued block holds its own copy and does
    // not need the server, which may have moved on by then.
    const QString peer = server.lastPeerName();
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, operation, peer] {
        if (!self)
            return;
        self->m_cancelling = false;
        self->setSyncInProgress(false);
        self->setSyncProgress(100);
        self->m_syncOperation = QVSyncOperationSync;
        // Stored before reloadSyncService, since the restarted listener appends this line to its
        // status through withLastSync. An empty peer name becomes a general wording.
        self->m_lastListenerSync =
            L("Last synced with %1 at %2")
                .arg(peer.isEmpty() ? L("your device") : peer,
                     QLocale().toString(QDateTime::currentDateTime().time(), QLocale::ShortFormat));
        if (self->m_delegate)
            self->m_delegate->syncControllerDidCompleteOperation(*self, operation, Error());
        self->reloadSyncService();
    });
}

void QVSyncController::syncServerDidEnableBonjourWithName(SyncServer& server, const QString& name)
{
    // The port is the server's own, not the preference, which may have changed since the listener
    // was started.
    const QString port = QString::number(server.port());
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, name, port] {
        // An announcement that answers after the listener stopped tells of nothing running.
        if (!self || !self->m_serverEnabled)
            return;
        self->m_changingConfiguration = false;
        self->setCurrentStatus(self->withLastSync(L("Listening as %1 (port %2)").arg(name, port)));
    });
}

void QVSyncController::syncServerDidNotEnableBonjour(SyncServer& server, const Error& error)
{
    (void)server;
    QPointer<QVSyncController> self(this);
    Dispatch::main([self, error] {
        if (!self || !self->m_serverEnabled)
            return;
        // The listener goes on without an announcement: m_serverEnabled stays set, and just the
        // pending configuration change ends, as it does when Bonjour succeeds.
        self->m_changingConfiguration = false;
        self->setCurrentStatus(self->withLastSync(L("Bonjour disabled, check network configuration.")));
        QVLogger::sharedLogger().addTextToLog(
            QStringLiteral(
                "An error occurred while attempting to broadcast local mDNS service for WiFi sync: %1")
                .arg(error.localizedFailureReason()));
    });
}

} // namespace rr
