#include "sync/QVSyncController.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "sync/QVLocalFolderSyncManager.h"
#include "uikit/HelpLinkAlerts.h"

namespace rr {

QVSyncController* QVSyncController::sharedController()
{
    static QVSyncController* controller = new QVSyncController();
    return controller;
}

QVSyncController::QVSyncController()
    : m_drive(std::make_unique<QVDriveSyncManager>()), m_dropbox(std::make_unique<QVDropboxSyncManager>()),
      m_localFolder(std::make_unique<QVLocalFolderSyncManager>())
{
    m_drive->setDelegate(this);
    m_dropbox->setDelegate(this);
    m_localFolder->setDelegate(this);
    configureCloudTransports();
    m_presentWarning = [](const Error& error) { alertWithError(error, {})->runModal(); };
}

QVSyncController::~QVSyncController() = default;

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

bool QVSyncController::startSync(Error* error)
{
    SecureBytes key;
    if (m_manager && m_manager->isDatabaseUnlocked())
        key = QVSyncEngine(*m_manager).syncKey();
    if (key.size() != QVSyncSeal::kSyncKeyBytes)
        return fail(error, ErrorNoSyncKey, L("No Sync Key present"), L("Sync Key needed to sync"));
    if (m_syncInProgress || m_cancelling)
        return fail(error, ErrorSyncUnderway, L("Another sync is already underway"),
                    L("Please wait until the current sync has finished"));
    setSyncInProgress(true);
    setSyncProgress(0);

    const QString type = UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey);
    if (type == QKSyncTypeLocalFolder) {
        m_localFolder->setLocalFolderURL(m_localSyncFolderURL);
        startTransport(*m_localFolder);
        QVLocalFolderSyncManager* transport = m_localFolder.get();
        Dispatch::global(Priority::Default, [transport] { transport->startOperation(); });
        return true;
    }
    if (type == QKSyncTypeDrive || type == QKSyncTypeDropbox) {
        const bool drive = type == QKSyncTypeDrive;
        QVSignedInSyncManager& transport = drive ? static_cast<QVSignedInSyncManager&>(*m_drive) : *m_dropbox;
        const QString account =
            m_delegate ? (drive ? m_delegate->driveAccountName() : m_delegate->dropboxAccountName())
                       : QString();
        if (account.isEmpty()) {
            if (drive)
                QVLogger::sharedLogger().addTextToLog(
                    QStringLiteral("No account name supplied from Google Drive"));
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
    setSyncInProgress(false);
    if (error)
        *error = Error(errorDomain(), ErrorUnrecognizedSyncType, QStringLiteral("Unrecognized Sync Type"),
                       L("Nothing to do for sync type: %1").arg(type));
    return false;
}

void QVSyncController::startTransport(QVSessionSyncManager& transport)
{
    m_syncManagerInUse = &transport;
    transport.setSelectedOperation(m_syncOperation);
    transport.setConflictAuthority(m_conflictAuthority);
}

void QVSyncController::startOnTransportQueue(QVSessionSyncManager& transport)
{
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
        if (m_syncManagerInUse)
            m_syncManagerInUse->cancelSync();
    }
    if (UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) == QKSyncTypeWiFi) {
        stopSyncService();
        startSyncService();
    }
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
    Dispatch::mainSync([&] {
        if (self && self->m_delegate)
            url = self->m_delegate->directoryURLForTemporaryDocuments();
    });
    return url;
}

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
    if (manager.bailingWithError())
        return;
    QPointer<QVSyncController> self(this);
    QVSessionSyncManager* transport = &manager;
    Dispatch::main([self, transport, operation, delta, status] {
        if (!self || transport->bailingWithError())
            return;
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
        self->m_cancelling = false;
        self->setSyncInProgress(false);
        self->m_syncOperation = QVSyncOperationSync;
        if (self->m_delegate)
            self->m_delegate->syncControllerDidCompleteOperation(*self, operation, error);
    });
}

void QVSyncController::startObservingNotifications()
{
    m_observing = true;
}

void QVSyncController::stopObservingNotifications()
{
    m_observing = false;
}

void QVSyncController::startSyncService()
{
    // No local-network transport exists yet, so the listener is unavailable and stays off.
}

void QVSyncController::stopSyncService()
{
    m_serverEnabled = false;
    setCurrentStatus(L("Sync service has been stopped"));
    if (m_delegate)
        m_delegate->syncControllerDidStopSyncServer(*this);
}

} // namespace rr
