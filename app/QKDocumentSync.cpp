// The vault document's sync: the commands that start, confirm and cancel an operation, the
// folder's permission check, and the coordinator's start and end of every operation.
#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "app/PreferenceController.h"
#include "app/QKAutolockConfiguration.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVDMIntegrityChecker.h"
#include "frameworks/CoreRurureru/QVLogger.h"
#include "frameworks/CoreRurureru/QVMacAlertController.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/CoreRurureru/transports/QVDropboxSyncManager.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Panels.h"
#include "sync/QKSyncDebugLogWindowController.h"
#include "sync/QKSyncInfoWindowController.h"
#include "sync/QVSyncSheetController.h"
#include "uikit/QKAlertHelpDelegate.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <unistd.h>

namespace rr {

namespace {

// A run posts Requested and then either Started or Refused, both from
// _collectChangesetThenPerformSync; Cancelled comes from cancelSync by itself. The numbers are
// turned into names by QVStatisticsMessenger before they enter a payload.
enum SyncStatisticsAction {
    ActionSyncRequested = 14,
    ActionSyncStarted = 15,
    ActionSyncRefused = 16,
    ActionSyncCancelled = 17,
};
constexpr int kStatisticsType = 3;
// Read together with the error domain built in _localFolderConfigErrorWithLocalizedDescription; it
// has nothing to do with the statistics type of the same value.
constexpr int kLocalFolderConfigErrorCode = 3;
// The sync-key problem an end of sync offers to mend.
constexpr int kSyncKeyErrorCode = 37;

// Read afresh from the defaults at every call, so a newly chosen service counts from the next
// command on without the document keeping a copy.
QString storedSyncType()
{
    return UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey);
}

// The folder can be used for a run: an existing folder this user may write into.
bool isUsableSyncFolder(const QString& path)
{
    // A folder needs both write and search permission before a file can be created in it, hence
    // W_OK together with X_OK. The answer holds for this moment only, which is why a stored folder
    // is checked again at every start.
    const QFileInfo info(path);
    return !path.isEmpty() && info.isDir() && ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
}

// The cloud session pushes local edits by itself only while signed in with automatic sync on.
bool sessionClientShouldPush()
{
    // Asked when polling starts and again at each tick, so signing out or turning the preference
    // off holds back the pushes even while the timer goes on.
    return QVSession::sharedSession().sessionClient().isAuthorized() &&
           UserDefaults::standardUserDefaults().boolForKey(QVBackgroundSyncShouldPushKey);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

QString QKDocument::_syncTypeName(const QString& syncType)
{
    // An unknown or empty type falls through to a null string, which _syncInformation turns into
    // an empty value. The cloud's name is a constant and is not looked up through L as the others
    // are.
    if (syncType == QKSyncTypeLocalFolder)
        return L("local sync folder");
    if (syncType == QKSyncTypeDrive)
        return L("Google Drive");
    if (syncType == QKSyncTypeDropbox)
        return L("Dropbox");
    if (syncType == QKSyncTypeWiFi)
        return L("Desktop WiFi");
    if (syncType == QKSyncTypeQuorvat)
        return QVSessionServiceNameQuorvat;
    return {};
}

// Takes the operation from m_syncOperation at the moment of the call, so statistics about a run
// must be posted before that field is set back to Sync. Without a named service the "sync_type"
// key stays in the map with an invalid QVariant.
QVariantMap QKDocument::_syncInformation() const
{
    const QString name = _syncTypeName(storedSyncType());
    return {{QStringLiteral("sync_type"), name.isEmpty() ? QVariant() : QVariant(name)},
            {QStringLiteral("operation"), QVSyncManager::nameForOperation(m_syncOperation)}};
}

void QKDocument::postSyncStatistics(int action, const QVariantMap& extra) const
{
    QVariantMap payload = _syncInformation();
    payload.insert(QStringLiteral("action"), QVStatisticsMessenger::nameForStatisticsAction(action));
    // QVariantMap::insert replaces the value of a key already there, so an entry in extra wins
    // over the type, operation or action of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        payload.insert(it.key(), it.value());
    QVStatisticsMessenger::sharedMessenger()->postObject(payload, kStatisticsType);
}

// ---------------------------------------------------------------------------------------------
// Validation

bool QKDocument::isSyncCommand(const QString& command)
{
    // Matched exactly, case included. validateSyncItem compares against the same spellings, so a
    // renamed command has to change in both places.
    static const QStringList commands{
        QStringLiteral("startSync"),         QStringLiteral("selectSyncOperation"),
        QStringLiteral("cancelSync"),        QStringLiteral("showSyncInfo"),
        QStringLiteral("showSyncDebugLog"),  QStringLiteral("showSyncPreferences"),
        QStringLiteral("unlinkCloudService")};
    return commands.contains(command);
}

// Works by refusal first: the item is disabled at the top and a later branch must enable it again.
// A return before a title is set leaves the title the caller proposed.
ValidationState QKDocument::validateSyncItem(const ValidatedItem& item, ValidationState proposed) const
{
    const EditWindowController* window = editWindowController();
    // Either condition is enough: the application can be locked, or the vault's database can be
    // closed. Branches below that read the sync key rely on this check having turned away a closed
    // database.
    const bool locked = isApplicationLocked() || !m_veilDBManager->isDatabaseUnlocked();
    const bool busy = window && (window->applyingLargeChangeset() || window->blockingOperationInProgress());
    const bool running = m_syncController->syncInProgress();
    // Wider than running: the session can ask for database work to be blocked while the
    // coordinator itself has no operation under way.
    const bool syncing = running || QVSession::sharedSession().shouldBlockDatabaseOperations();
    proposed.enabled = false;
    // During a sync a command goes on to its own branch only if isValidActionDuringSync admits it;
    // a lock or a blocking operation of the window disables the item whatever the command.
    if (locked || busy || (syncing && !isValidActionDuringSync(item.command)))
        return proposed;
    const RurureruSyncState& state = RurureruSyncState::sharedState();
    const int serviceType = state.syncConfiguration().syncServiceType();
    if (item.command == QLatin1String("startSync")) {
        if (serviceType == QVSyncConfiguration::ServiceNone)
            return proposed;
        // With WiFi the run is begun on the mobile device, so the item serves as a hint and stays
        // disabled.
        if (serviceType == QVSyncConfiguration::ServiceWiFi) {
            proposed.title = L("Initiate Sync from your mobile device");
            return proposed;
        }
        if (serviceType == QVSyncConfiguration::ServiceCloud) {
            proposed.title = state.cloudServiceStateMessage();
            // The one cloud state in which a sync may be started by hand.
            proposed.enabled = state.cloudServiceState() == RurureruSyncState::CloudReady;
            return proposed;
        }
        // The title follows the operation still pending: plain Sync gives "Start Sync", while a
        // Restore waiting for its start shows the coordinator's title for it.
        proposed.title = m_syncOperation == QVSyncOperationSync
                             ? L("Start Sync")
                             : m_syncController->titleForSyncOperation(m_syncOperation);
        proposed.enabled = !running;
        return proposed;
    }
    if (item.command == QLatin1String("selectSyncOperation")) {
        // The tags are the ones _passthruSelectSyncOperation accepts, 20 to 23, and
        // selectSyncOperation treats 23 as the merge. Tag 21, for example, gets "&Restore"; a tag
        // outside the table keeps the proposed title.
        static const QHash<int, const char*> titles{
            {20, "&Sync"}, {21, "&Restore"}, {22, "&Overwrite"}, {23, "&Merge…"}};
        const int tag = item.tag.toInt();
        if (titles.contains(tag))
            proposed.title = L(titles.value(tag));
        // A menu item is judged by the service, an item of another kind by whether a run is under
        // way. The test for commands allowed during a sync has already been passed by both.
        proposed.enabled = item.kind == ValidatedItem::Kind::MenuItem
                               ? serviceType != QVSyncConfiguration::ServiceWiFi
                               : !running;
        return proposed;
    }
    if (item.command == QLatin1String("unlinkCloudService")) {
        // The title and the enabled flag come out of one call, so an item that names an account to
        // unlink is enabled exactly when that service is linked.
        proposed.hidden = false;
        proposed.title = _unlinkTitle(&proposed.enabled);
        return proposed;
    }
    if (item.command == QLatin1String("showSyncInfo")) {
        proposed.enabled = QVSyncEngine(*m_veilDBManager).hasSyncKey();
        return proposed;
    }
    // Reached by cancelSync, showSyncDebugLog and showSyncPreferences. Cancelling without a run
    // does no harm, since cancelSync checks for one itself.
    proposed.enabled = true;
    return proposed;
}

// The unlink item names the stored service and, while it is linked, its account.
QString QKDocument::_unlinkTitle(bool* linked) const
{
    // The caller must pass a valid pointer: linked is written before the service is looked at, and
    // WiFi, the local folder and no service leave it false because they have no account to unlink.
    const QString syncType = storedSyncType();
    // An account's "&" is text, not the item's mnemonic.
    const auto named = [](const QString& title, QString account) {
        // An account "a&b" linked to Dropbox gives "&Unlink Dropbox (a&&b)", which a menu draws
        // with a single "&". Both values go into one arg call, so a "%2" inside the first is not
        // taken for a placeholder. The account is a by-value parameter because replace changes the
        // string in place.
        return account.isEmpty()
                   ? title
                   : QStringLiteral("%1 (%2)").arg(title, account.replace(u'&', QStringLiteral("&&")));
    };
    *linked = false;
    if (syncType == QKSyncTypeDrive) {
        *linked = m_syncController->driveSyncManager().isDriveAuthorized();
        // The account name is left out while it is still unknown: named then returns the bare
        // title, and the item is enabled all the same.
        return *linked ? named(L("&Unlink Google Drive"), m_driveAccountName) : L("Google Drive Sync");
    }
    if (syncType == QKSyncTypeDropbox) {
        *linked = QVDropboxSyncManager::authorizedClientExists();
        return *linked ? named(L("&Unlink Dropbox"), m_dropboxAccountName) : L("Dropbox Sync");
    }
    if (syncType == QKSyncTypeWiFi)
        return L("Desktop WiFi Sync");
    if (syncType == QKSyncTypeLocalFolder)
        return L("Local Folder Sync");
    if (syncType == QKSyncTypeQuorvat) {
        *linked = QVSession::sharedSession().sessionClient().isAuthorized();
        return *linked ? named(L("Sign O&ut of Rurureru Cloud"), m_rurureruCloudAccountName)
                       : L("Rurureru Cloud Sync");
    }
    return L("No Sync Service", "syncServiceTitleNone");
}

// ---------------------------------------------------------------------------------------------
// Commands

void QKDocument::startSync()
{
    // The one entry for every start by hand: vault open, key present, service ready, and then the
    // operation. A failed step ends the call, and those that can be mended call startSync again
    // later, so the checks must bear being repeated.
    if (!m_veilDBManager->isDatabaseUnlocked())
        return;
    // A key of any other length, a missing one included, counts as no key and leads to the set-up
    // instead of a run.
    if (QVSyncEngine(*m_veilDBManager).syncKey().size() != QVSyncSeal::kSyncKeyBytes) {
        _setupSyncKeyAndSync();
        return;
    }
    // The operation chosen stays in m_syncOperation when this fails. A Restore stopped by a
    // missing folder therefore goes on as a Restore once _recoverLocalFolder calls startSync
    // again.
    if (!_isAuthorized(storedSyncType()))
        return;
    // Overwrite, Restore and Merge ask for confirmation before _performSync; plain Sync and any
    // value not listed go straight to it.
    switch (m_syncOperation) {
    case QVSyncOperationOverwrite:
        return startOverwrite();
    case QVSyncOperationRestore:
        return startRestore();
    case QVSyncOperationMerge:
        return startMerge();
    default:
        return _performSync();
    }
}

void QKDocument::_setupSyncKeyAndSync()
{
    setupSyncKeyAndSync(true);
}

// The caller must have set m_syncOperation beforehand, because the confirm action merely calls
// _performSync, which takes the operation from that field. Cancel puts it back to Sync, so a
// declined Restore does not come up again at the next start.
void QKDocument::presentSyncConfirmation(const QString& title, const QString& description,
                                         const QString& confirmTitle)
{
    QVMacAlertController alert(title, description);
    alert.setType(QVMacAlertController::Warning);
    alert.setWindow(windowForSheet());
    // The actions can run after the document has been destroyed; the QPointer is null by then and
    // they do nothing.
    QPointer<QKDocument> self(this);
    alert.addActions({QVAlertAction::actionWithTitle(L("Cancel"), QVAlertAction::Cancel,
                                                     [self] {
                                                         if (self)
                                                             self->m_syncOperation = QVSyncOperationSync;
                                                     }),
                      QVAlertAction::actionWithTitle(confirmTitle, QVAlertAction::Destructive, [self] {
                          if (self)
                              self->_performSync();
                      })});
    alert.presentAlert();
}

void QKDocument::startOverwrite()
{
    // Set here as well as by the menu, so that a call that does not come through startSync
    // confirms and runs the same operation.
    m_syncOperation = QVSyncOperationOverwrite;
    const QString service = m_syncController->serviceName();
    presentSyncConfirmation(
        L("Confirm Overwrite"),
        L("This will replace your data in %1 with the data from this device.").arg(service),
        QVSyncManager::nameForOperation(QVSyncOperationOverwrite));
}

void QKDocument::startRestore()
{
    // Must precede the confirmation, whose confirm action runs whatever operation this field holds
    // at that time.
    m_syncOperation = QVSyncOperationRestore;
    const QString service = m_syncController->serviceName();
    presentSyncConfirmation(
        L("Confirm Restore"),
        L("This will replace the data on your computer with the data in your %1. Any local "
          "changes will be lost. This operation cannot be undone.")
            .arg(service),
        L("Restore from %1").arg(service));
}

void QKDocument::startMerge()
{
    // The side that wins a conflict is not settled here: selectSyncOperation asks for it
    // beforehand and leaves the answer with the coordinator.
    m_syncOperation = QVSyncOperationMerge;
    const QString service = m_syncController->serviceName();
    presentSyncConfirmation(L("Confirm Merge"),
                            L("This will merge the local data on your computer with %1.").arg(service),
                            L("Merge with %1").arg(service));
}

void QKDocument::selectSyncOperation(int tag)
{
    // Cancelling the question returns before anything is stored, so the earlier operation stays
    // pending. A merge with the cloud service skips the question.
    if (tag == 23 && storedSyncType() != QKSyncTypeQuorvat && !_promptForConflictAuthority())
        return;
    _passthruSelectSyncOperation(tag);
}

void QKDocument::_passthruSelectSyncOperation(int tag)
{
    // A tag outside 20 to 23 leaves the pending operation as it is, and startSync then runs with
    // that one.
    if (tag >= 20 && tag <= 23)
        m_syncOperation = QVSyncController::operationForMenuTag(tag);
    startSync();
}

// Returns false when the user backs out; otherwise the answer has been stored in the coordinator
// before this returns. runModal waits for the answer, which lets the caller go on directly with
// the result.
bool QKDocument::_promptForConflictAuthority()
{
    Alert alert(windowForSheet());
    alert.setAlertStyle(Alert::Style::Informational);
    alert.setMessageText(L("Please select the primary data source to keep in the event of a merge conflict"));
    alert.setInformativeText(L("In the case of an ambiguous merge conflict that Rurureru cannot resolve "
                               "automatically, which copy of the data do you want to keep?"));
    alert.addButton(L("This Device"));
    alert.addButton(m_syncController->serviceName());
    alert.addButton(L("Cancel"));
    const int answer = alert.runModal();
    // The results follow the order in which the buttons were added: first this device, second the
    // service. Any other result counts as a cancel, so the two addButton calls must not be swapped
    // alone.
    if (answer == ModalResponse::FirstButton)
        m_syncController->setConflictAuthority(QVConflictAuthorityLocal);
    else if (answer == ModalResponse::SecondButton)
        m_syncController->setConflictAuthority(QVConflictAuthorityRemote);
    else
        return false;
    return true;
}

void QKDocument::cancelSync()
{
    // Without this check a cancel with nothing running would still be counted in the statistics.
    if (!m_syncController->syncInProgress())
        return;
    m_syncController->cancelSyncOperation();
    postSyncStatistics(ActionSyncCancelled);
}

void QKDocument::toggleSyncService()
{
    if (m_syncController->serverEnabled())
        m_syncController->stopSyncService();
    else
        m_syncController->startSyncService();
}

void QKDocument::reloadSyncService()
{
    m_syncController->reloadSyncService();
}

void QKDocument::unlinkCloudService()
{
    // Any type but the cloud service's goes to unlinkCloudDrive. The menu item is disabled for
    // types without an account, but _respondToEndOfSync calls this directly after a refused Drive
    // sign-in.
    const QString syncType = storedSyncType();
    if (syncType == QKSyncTypeQuorvat)
        signOutOfRurureruCloud();
    else
        unlinkCloudDrive(syncType);
}

// Returns at once; the outcome comes later on the main queue, where done runs for success and
// failure alike, even if the document has gone by then.
void QKDocument::signOutOfRurureruCloud(std::function<void(bool signedOut)> done)
{
    QPointer<QKDocument> self(this);
    // Ending the server's session waits for the network.
    Dispatch::global(Priority::High, [self, done = std::move(done)] {
        Error error;
        const bool signedOut = QVCloudClient::sharedClient().signOut(&error);
        Dispatch::main([self, signedOut, error, done] {
            // The failure alert goes through the application delegate and so needs no document. On
            // success the document's own account state is cleared before the preferences are told.
            if (!signedOut) {
                if (AppDelegate* delegate = AppDelegate::shared())
                    delegate->presentAlertForError(error);
            } else if (self) {
                self->_cloudAccountSignedOut();
                self->_tellPreferences(&PreferenceController::cloudAccountUnlinked);
            }
            // The callback is optional, and calling an empty std::function would throw.
            if (done)
                done(signedOut);
        });
    });
}

// More than a question: for a local folder it presents an alert when the folder cannot be used and
// hands the path to the coordinator when it can. False means the caller must stop; any remedy
// calls startSync itself.
bool QKDocument::_isAuthorized(const QString& syncType)
{
    if (syncType == QKSyncTypeDrive || syncType == QKSyncTypeDropbox)
        return _isCloudDriveAuthorized(syncType);
    if (syncType != QKSyncTypeLocalFolder)
        return true; // the coordinator refuses what it cannot start
    // The value is used as a plain path, the form in which _recoverLocalFolder stores it.
    const QString path =
        UserDefaults::standardUserDefaults().objectForKey(QKSyncLocalFolderBookmarkDataKey).toString();
    if (path.isEmpty()) {
        _presentLocalFolderError(_localFolderConfigErrorWithLocalizedDescription(
            L("Rurureru needs your permission to access your sync folder.")));
        return false;
    }
    // A folder that was deleted, replaced by a file or made read-only ends here just as a moved
    // one does, with the same offer to choose another.
    if (!isUsableSyncFolder(path)) {
        _presentLocalFolderError(_localFolderConfigErrorWithLocalizedDescription(
            L("Your sync folder appears to have been moved since the last sync.")));
        return false;
    }
    // Handed over at every start, so the coordinator works with the path that has just passed the
    // check.
    m_syncController->setLocalSyncFolderURL(QUrl::fromLocalFile(path));
    return true;
}

Error QKDocument::_localFolderConfigErrorWithLocalizedDescription(const QString& description) const
{
    // The order of the recovery options matters: "Choose" comes first, and
    // _presentLocalFolderError takes the first button as consent to open the folder panel.
    return Error(VeilDBManager::applicationIdentifier() + QStringLiteral(".errors"),
                 kLocalFolderConfigErrorCode, description, {},
                 {{Alert::RecoverySuggestionKey, L("Would you like to choose a sync folder now?")},
                  {Alert::RecoveryOptionsKey, QStringList{L("Choose"), L("Cancel")}}});
}

void QKDocument::_presentLocalFolderError(const Error& error)
{
    QWidget* window = windowForSheet();
    // Released from its owning pointer because the sheet is answered after this method has
    // returned; a local alert would be destroyed while still on screen.
    Alert* alert = Alert::fromError(error, window).release();
    QPointer<QKDocument> self(this);
    // The document is checked twice, once when the sheet is answered and once in the queued step,
    // since it may go away in between.
    alert->beginSheetModalForWindow(window, [self](int returnCode) {
        if (!self || returnCode != ModalResponse::FirstButton)
            return;
        // The folder panel opens once the question's sheet has gone.
        Dispatch::main([self] {
            if (self)
                self->_recoverLocalFolder();
        });
    });
}

QString QKDocument::_promptForLocalDirectory()
{
    Panels::Options options;
    options.title = L("Choose a sync folder");
    options.message = L("Choose a folder for sync to grant Rurureru permission to access it.");
    options.prompt = L("Choose");
    options.directory = QDir::homePath();
    options.canCreateDirectories = true;
    const QStringList chosen = Panels::run(Panels::Kind::ChooseFolder, options, windowForSheet());
    // A cancelled panel gives no entry and so a null string, which _recoverLocalFolder takes as
    // giving up.
    return chosen.size() == 1 ? chosen.first() : QString();
}

void QKDocument::_recoverLocalFolder()
{
    const QString chosen = _promptForLocalDirectory();
    if (chosen.isEmpty())
        return;
    // Made absolute before it is stored, so a later start does not depend on the working
    // directory.
    const QString path = QFileInfo(chosen).absoluteFilePath();
    // The same test _isAuthorized applies, made before the path is stored: an unusable choice
    // leaves the earlier setting untouched and does not send the user back into the first
    // question.
    if (!isUsableSyncFolder(path)) {
        auto* alert = new Alert(windowForSheet());
        alert->setAlertStyle(Alert::Style::Warning);
        alert->setMessageText(L("The folder cannot be used for sync"));
        alert->setInformativeText(L("Rurureru cannot write into \"%1\". Choose a folder you may change.")
                                      .arg(QDir::toNativeSeparators(path)));
        alert->addButton(L("OK"));
        alert->beginSheetModalForWindow(windowForSheet(), {});
        return;
    }
    // Must come before startSync, whose permission check reads the path back from the defaults.
    UserDefaults::standardUserDefaults().setObject(path, QKSyncLocalFolderBookmarkDataKey);
    startSync();
}

// Everything has been confirmed by now. The auto-lock timer stops first so that it cannot close
// the vault in mid-run; a refused start and both end-of-operation handlers start it again if
// auto-lock is enabled.
void QKDocument::_performSync()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->stopAutolockTimer();
    QPointer<QKDocument> self(this);
    auto go = [self] {
        if (self)
            self->_collectChangesetThenPerformSync();
    };
    // An open editor has to finish first, otherwise its edits would miss the change set collected
    // in the next step. go runs from the editor's completion, or at once when nothing is being
    // edited.
    EditWindowController* window = editWindowController();
    if (window && window->isEditing())
        window->endEditingWithCompletion(go);
    else
        go();
}

void QKDocument::_collectChangesetThenPerformSync()
{
    // Covers the gap between the request and the moment the session has queued its changes, during
    // which the coordinator has not been started yet.
    m_syncStarting = true;
    QPointer<QKDocument> self(this);
    // The edits so far become one change set before the run reads the queue; runs on the main queue.
    QVSession::sharedSession().deleteAndQueueSessionAndDetach(false, [self] {
        if (!self)
            return;
        // Cleared ahead of the lock check, so each way out below leaves it false.
        self->m_syncStarting = false;
        // Collecting resumes with a new session whether or not the run goes ahead, so edits made
        // from here on are recorded.
        QVSession::sharedSession().startSession();
        if (!self->m_veilDBManager->isDatabaseUnlocked())
            return; // locked meanwhile: nothing to sync
        QVSyncController* controller = self->m_syncController;
        // The operation and the database are set before startSync, which receives nothing but the
        // error to fill in.
        controller->setSyncOperation(self->m_syncOperation);
        controller->setVeilDBManager(self->m_veilDBManager);
        Error error;
        const bool started = controller->startSync(&error);
        // Posted after the attempt but whatever its outcome, so every Requested is followed by a
        // Started or a Refused.
        self->postSyncStatistics(ActionSyncRequested);
        if (started) {
            // Paired with finishedSync, which both end-of-operation handlers call; a refused start
            // calls neither.
            if (EditWindowController* window = self->editWindowController())
                window->startedSync();
            self->postSyncStatistics(ActionSyncStarted);
            return;
        }
        // Has to come before the reset below, because the payload takes the operation's name from
        // m_syncOperation. The other way round, a refused Restore would be reported as a Sync.
        self->postSyncStatistics(ActionSyncRefused, {{QStringLiteral("error"), error.userInfo()}});
        QVLogger::sharedLogger().addTextToLog(
            QStringLiteral("Sync controller returned an error: %1").arg(error.localizedDescription()));
        // A refused Overwrite, Restore or Merge is dropped, so the next start is a plain Sync
        // unless the user chooses again.
        self->m_syncOperation = QVSyncOperationSync;
        // Nothing runs, so nothing else will start the auto-lock timer again.
        if (AppDelegate* delegate = AppDelegate::shared();
            delegate && delegate->autolockConfiguration().isEnabled())
            delegate->startAutolockTimer();
        auto* alert = new Alert(self->windowForSheet());
        alert->setAlertStyle(Alert::Style::Critical);
        alert->setMessageText(error.localizedDescription());
        alert->setInformativeText(error.localizedFailureReason());
        alert->addButton(L("Dismiss"));
        alert->beginSheetModalForWindow(self->windowForSheet(), {});
    });
}

// ---------------------------------------------------------------------------------------------
// The coordinator's start and end of an operation

QUrl QKDocument::directoryURLForTemporaryDocuments()
{
    // The folder is ensured at each call, so it comes back if the cache has been emptied since the
    // last run.
    const QString folder = Paths::cacheDirectory() + QStringLiteral("/sync");
    Paths::ensureDirectory(folder);
    return QUrl::fromLocalFile(folder);
}

QVSyncSheetController* QKDocument::syncSheetController()
{
    // Built at first need and then kept for later runs. Its cancel button leads to the same
    // cancelSync as the menu command.
    if (!m_syncSheetController) {
        m_syncSheetController = new QVSyncSheetController(this);
        m_syncSheetController->setSyncController(m_syncController);
        QPointer<QKDocument> self(this);
        m_syncSheetController->setCancelAction([self] {
            if (self)
                self->cancelSync();
        });
    }
    return m_syncSheetController;
}

void QKDocument::_endSyncSheet()
{
    WindowController* sheet = m_syncSheetController;
    // Makes a second call harmless: _alertEndOfSyncError may already have ended the sheet when
    // _respondToEndOfSync calls this again.
    if (!sheet || !windowControllers().contains(sheet))
        return;
    endSheetController(*sheet);
    // Shown again at the next start: it is one of the document's windows only while it is up.
    removeWindowController(sheet);
}

// The coordinator gets its completion after the editor has finished and the session's edits are
// queued, so the operation must not read the queue before then. The progress sheet is put up
// separately and does not wait for this.
void QKDocument::syncControllerDidStartOperation(QVSyncController& controller, int operation,
                                                 std::function<void()> completion)
{
    QVLogger& logger = QVLogger::sharedLogger();
    // Cleared at every start, so the debug log begins with the latest operation. Logging stays on
    // until syncControllerDidCompleteOperation turns it off.
    logger.clearLog();
    logger.setLogging(true);
    const QString syncType = RurureruSyncState::sharedState().syncConfiguration().syncTypeMacPreferenceKey();
    const QString now = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    logger.addTextToLog(QStringLiteral("Started %1 %2 on %3")
                            .arg(_syncTypeName(syncType), QVSyncManager::nameForOperation(operation), now));

    QPointer<QKDocument> self(this);
    // Queues the edits once more although _collectChangesetThenPerformSync did so: more may have
    // been made since, and a run begun from a mobile device has not gone through that method. The
    // completion is captured without the document, so it runs even if the document has gone.
    auto detach = [completion] {
        QVSession::sharedSession().deleteAndQueueSessionAndDetach(false, [completion] {
            QVSession::sharedSession().startSession();
            if (completion)
                completion();
        });
    };
    EditWindowController* window = editWindowController();
    if (window && window->isEditing())
        window->endEditingWithCompletion(detach);
    else
        detach();

    // The title is set before the sheet is shown, since a kept sheet still carries the title of
    // the previous operation.
    QVSyncSheetController* sheet = syncSheetController();
    sheet->setOperationTitle(controller.titleForSyncOperation(operation));
    // Put off to the main queue, so the document, the sheet or the main window may be gone when it
    // runs; each is checked there. A sheet already among the document's windows is not shown a
    // second time.
    Dispatch::main([self] {
        if (!self || !self->m_syncSheetController)
            return;
        WindowController* sheetController = self->m_syncSheetController;
        if (!self->windowControllers().contains(sheetController) && self->editWindowController())
            self->showSheetController(*sheetController);
    });
}

void QKDocument::syncControllerDidCompleteOperation(QVSyncController& controller, int operation,
                                                    const Error& error)
{
    (void)controller;
    QVLogger& logger = QVLogger::sharedLogger();
    // Written before logging is turned off below, so the error belongs to the log of the run it
    // ended.
    if (!error.isNull())
        logger.addTextToLog(QStringLiteral("Sync error = %1 (%2, %3)")
                                .arg(error.localizedDescription(), error.domain())
                                .arg(error.code()));
    logger.setLogging(false);
    QPointer<QKDocument> self(this);
    // The response waits for the main queue, as it shows alerts and reloads data. The error is
    // captured by value because the reference need not outlive this call.
    Dispatch::main([self, operation, error] {
        if (self)
            self->_respondToEndOfSync(operation, error);
    });
}

void QKDocument::syncControllerDidEndCloudOperation(QVSyncController& controller, bool success)
{
    (void)controller;
    (void)success;
    // Ends the cloud's operation in the same way as _respondToEndOfSync does for the others, but
    // without an alert, a reload or the progress sheet.
    m_syncOperation = QVSyncOperationSync;
    // The start paused the auto-lock timer and the editor's observation; the cloud's end resumes
    // them as any other service's does (its alert tells how it went).
    const bool unlocked = m_veilDBManager->isDatabaseUnlocked() && !isApplicationLocked();
    if (AppDelegate* delegate = AppDelegate::shared();
        delegate && unlocked && delegate->autolockConfiguration().isEnabled()) {
        delegate->userIsStillActive();
        delegate->startAutolockTimer();
    }
    // Called even when the vault was locked during the run, so a startedSync does not remain
    // without its counterpart.
    if (EditWindowController* window = editWindowController())
        window->finishedSync();
}

void QKDocument::_respondToEndOfSync(int operation, const Error& error)
{
    (void)operation;
    // Reset before anything below can start a run. An operation chosen for one run does not carry
    // over to the next.
    m_syncOperation = QVSyncOperationSync;
    // HTTP status 401 means the request was not authorized. The domain is compared too, because
    // 401 from another source would say nothing about Drive's sign-in.
    if (error.domain() == QVDriveSyncManager::HTTPStatusErrorDomain && error.code() == 401) {
        // Drive no longer takes the sign-in: signing in anew is the remedy, not an alert.
        unlinkCloudService();
        // With the operation already back at Sync this takes the plain branch, after the service's
        // authorization has been checked again.
        startSync();
    } else if (!error.isNull()) {
        // The alert is modal, so the steps below wait for its answer.
        _alertEndOfSyncError(error);
    } else
        NotificationCenter::defaultCenter().post(DataModelModifiedNotificationName);

    // A lock during the run closed the vault: nothing to show or hand over.
    const bool unlocked = m_veilDBManager->isDatabaseUnlocked() && !isApplicationLocked();
    // The lock is judged after that alert, not before it: the vault may have been locked while the
    // alert was on screen, and loading data then would read a closed database.
    if (unlocked)
        loadData();
    _endSyncSheet();
    if (AppDelegate* delegate = AppDelegate::shared(); delegate && unlocked) {
        if (delegate->autolockConfiguration().isEnabled()) {
            delegate->userIsStillActive();
            delegate->startAutolockTimer();
        }
    }
    if (unlocked)
        QVSession::sharedSession().endSession();
    if (EditWindowController* window = editWindowController())
        window->finishedSync();
    // May be null when no transport is in use. The document reacts to outside changes only if the
    // run pulled some, so a run that merely sent data skips this step.
    const QVSyncManagerControls* transport = m_syncController->syncManagerInUse();
    if (unlocked && transport && transport->pulledChanges())
        _databaseMutatedOutsideOfDataModelChanges(Notification(QKDatabaseMutatedOutsideOfModelNotification));
}

void QKDocument::_alertEndOfSyncError(const Error& error)
{
    QVLogger::sharedLogger().addTextToLog(
        QStringLiteral("error from sync controller: %1").arg(error.localizedDescription()));
    QVLog(QStringLiteral("Sync ended with an error: %1 (%2 %3)")
              .arg(error.localizedDescription(), error.domain())
              .arg(error.code()));
    Alert alert(windowForSheet());
    alert.setAlertStyle(Alert::Style::Critical);
    // An empty description falls back to the general sentence, and an empty failure reason repeats
    // the message. An error with the description "Timed out" and no reason therefore shows that
    // text in both places.
    const QString message = error.localizedDescription().isEmpty() ? L("An error occurred during sync")
                                                                   : error.localizedDescription();
    alert.setMessageText(message);
    alert.setInformativeText(error.localizedFailureReason().isEmpty() ? message
                                                                      : error.localizedFailureReason());
    alert.addButton(L("Dismiss"));
    const bool keyProblem = error.code() == kSyncKeyErrorCode;
    // The open vault is checked first, since the key is read from its database. A key of the wrong
    // length counts as missing, as it does in startSync.
    const bool hasKey = m_veilDBManager->isDatabaseUnlocked() &&
                        QVSyncEngine(*m_veilDBManager).syncKey().size() == QVSyncSeal::kSyncKeyBytes;
    // The second button exists for a key problem alone, and its wording matches the branch taken
    // below: show the existing key or set one up.
    if (keyProblem)
        alert.addButton(hasKey ? L("Show Sync Key") : L("Setup Sync Key"));
    // A key problem is mended by setting the key up; on Desktop WiFi the network is the usual cause.
    if (keyProblem)
        QKAlertHelpDelegate::sharedDelegate().attach(alert, QStringLiteral("QKSyncSetupHelpURLKey"));
    else if (m_currentSyncType == QKSyncTypeWiFi)
        QKAlertHelpDelegate::sharedDelegate().attach(alert, QStringLiteral("QKTroubleshootingWiFiURLKey"));
    // Dismissing ends here. The test for a key problem keeps a second-button result from being
    // acted on when no such button was added.
    if (alert.runModal() != ModalResponse::SecondButton || !keyProblem)
        return;
    if (hasKey) {
        // The progress sheet goes first, so the window is free when the command is handed it as
        // parent.
        _endSyncSheet();
        CommandRouter::shared().perform(QStringLiteral("addNewDevice"), this, windowForSheet());
    } else {
        CommandRouter::shared().perform(QStringLiteral("setupSyncKey"), this, windowForSheet());
    }
}

// ---------------------------------------------------------------------------------------------
// After an unlock

void QKDocument::_setupSyncConfigurationAndEndSession()
{
    QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
    // Raised around the change below, so the configuration is marked as initializing while its key
    // state is being settled.
    configuration.setInitializing(true);
    // A closed vault is recorded as having no key; the engine is not asked then.
    configuration.setHasSyncKey(m_veilDBManager->isDatabaseUnlocked() &&
                                QVSyncEngine(*m_veilDBManager).hasSyncKey());
    // The cloud's account set-up belongs to the cloud service; every other service starts at once.
    configuration.setInitializing(false);
    // A cloud sign-in of an earlier start, kept in the keyring, goes on without a new sign-in.
    Error restoreError;
    // A failure is logged and not shown, since having no earlier sign-in is an ordinary state at
    // this point.
    if (!QVCloudClient::sharedClient().restoreSession(&restoreError))
        QVLog(QStringLiteral("No earlier cloud sign-in: %1").arg(restoreError.localizedFailureReason()));
    // Comes after the attempt to restore the sign-in, so the session ends with any restored
    // sign-in already in place.
    QVSession::sharedSession().endSession();
}

void QKDocument::_checkForOldSyncSettings()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString listenerKey = QStringLiteral("QKEnableSyncListenerOnStartUpKey");
    const QString bookmarkKey = QStringLiteral("QVDropboxURLBookmarkData");
    const bool listener = defaults.boolForKey(listenerKey);
    const QVariant bookmark = defaults.objectForKey(bookmarkKey);
    const bool hasBookmark = bookmark.isValid() && !bookmark.toByteArray().isEmpty();
    // Once the two old keys have been removed below, later calls return here and leave the service
    // chosen since then alone.
    if (!listener && !hasBookmark)
        return;
    defaults.removeObjectForKey(listenerKey);
    defaults.removeObjectForKey(bookmarkKey);
    if (hasBookmark)
        defaults.setObject(bookmark, QKSyncLocalFolderBookmarkDataKey);
    // Three cases remain: the listener alone selects WiFi, the bookmark alone selects Dropbox, and
    // both together ask the user.
    if (listener && !hasBookmark) {
        defaults.setObject(QKSyncTypeWiFi, QKSyncTypePreferenceKey);
        return;
    }
    // No listener implies a bookmark at this point, because the case with neither has already
    // returned.
    if (!listener) {
        defaults.setObject(QKSyncTypeDropbox, QKSyncTypePreferenceKey);
        return;
    }
    auto* alert = new Alert(windowForSheet());
    alert->setAlertStyle(Alert::Style::Informational);
    alert->setMessageText(L("Please choose a default sync service"));
    alert->setInformativeText(
        L("Rurureru has detected previous use of both WiFi and Dropbox sync services—which "
          "should be the default? You can change this later in Preferences."));
    alert->addButton(L("Use Desktop WiFi"));
    alert->addButton(L("Use Dropbox"));
    alert->addButton(L("Disable Sync"));
    // Captures nothing and writes only to the defaults, so it needs no check that the document
    // still exists.
    alert->beginSheetModalForWindow(windowForSheet(), [](int returnCode) {
        // Follows the order of the buttons added above; any result other than the first two stores
        // no service.
        const QString type = returnCode == ModalResponse::FirstButton    ? QKSyncTypeWiFi
                             : returnCode == ModalResponse::SecondButton ? QKSyncTypeDropbox
                                                                         : QKSyncTypeNone;
        UserDefaults::standardUserDefaults().setObject(type, QKSyncTypePreferenceKey);
    });
}

void QKDocument::startEndSessionPolling()
{
    QPointer<QKDocument> self(this);
    // A QTimer may be started and stopped only in the thread it lives in, so the work moves to the
    // main queue wherever the call came from.
    Dispatch::main([self] {
        if (!self)
            return;
        // Stops an earlier timer even when none is started afterwards, so calling this with
        // automatic sync turned off ends the polling.
        self->stopEndSessionPolling();
        QVLogger::sharedLogger().addTextToLog(QStringLiteral("Attempting to start end session polling"));
        // Only the cloud service pushes by itself; the folder syncs when the user asks.
        if (sessionClientShouldPush())
            self->_restartEndSessionTimer();
    });
}

void QKDocument::_restartEndSessionTimer()
{
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(QVSessionHWMDelayKey);
    bool isNumber = false;
    int seconds = value.toInt(&isNumber);
    // Only a number counts: a stored 30 gives 30 seconds, while a missing value or the text "30"
    // gives 10, even though toInt could read that text.
    if (!isNumber || value.typeId() == QMetaType::QString)
        seconds = 10;
    QVLogger::sharedLogger().addTextToLog(
        QStringLiteral("Starting timer for end session polling with interval: %1").arg(seconds));
    m_pollingEndSessionTimer->stop();
    // Single shot, because _pollingEndSession arms the next round itself once it has made its
    // decision; ticks cannot pile up.
    m_pollingEndSessionTimer->setSingleShot(true);
    m_pollingEndSessionTimer->setInterval(seconds * 1000);
    // Drops the connection left by the previous round. Without it every restart would add one
    // more, and a single timeout would call _pollingEndSession several times.
    m_pollingEndSessionTimer->disconnect(this);
    connect(m_pollingEndSessionTimer, &QTimer::timeout, this, &QKDocument::_pollingEndSession);
    m_pollingEndSessionTimer->start();
}

void QKDocument::_pollingEndSession()
{
    // Ending the session is sent to a background queue, so the main thread does not wait for it.
    if (_shouldEndSessionDuringPolling())
        Dispatch::global(Priority::High, [] { QVSession::sharedSession().endSession(); });
    // Runs whether or not the session was ended: a refusal merely puts the push off by one
    // interval. The interval is read again, so a changed delay counts from the next round.
    _restartEndSessionTimer();
}

// The first obstacle found decides and is the one logged; the session may end when none applies.
// Nothing is remembered between ticks, so an obstacle that has passed no longer counts at the next
// one.
bool QKDocument::_shouldEndSessionDuringPolling()
{
    QVLogger& logger = QVLogger::sharedLogger();
    logger.addTextToLog(QStringLiteral("Checking if we should end session during polling"));
    const EditWindowController* window = editWindowController();
    // The previous tick's ending runs in the background and may still be going on; this keeps a
    // second from being started over it.
    if (QVSession::sharedSession().isEndingSession()) {
        logger.addTextToLog(QStringLiteral("Not ending session during polling -- Already ending session"));
        return false;
    }
    if (!sessionClientShouldPush()) {
        logger.addTextToLog(QStringLiteral("Not ending session during polling -- shouldPush is NO"));
        return false;
    }
    // The checker and the password controller are tested for null first, as neither need exist
    // when the timer fires.
    if (m_integrityChecker && m_integrityChecker->isRunning()) {
        logger.addTextToLog(QStringLiteral("Not ending session during polling -- Integrity Checker running"));
        return false;
    }
    if (m_passwordResetController && m_passwordResetController->isRekeyUnderway()) {
        logger.addTextToLog(QStringLiteral("Not ending session during polling -- Rekey underway"));
        return false;
    }
    // An edit in progress is left alone until a later tick, unlike in _performSync, which makes
    // the editor finish because the user asked for the run.
    if (window && window->isEditing()) {
        logger.addTextToLog(
            QStringLiteral("Not ending session during polling -- EditWindowController isEditing"));
        return false;
    }
    if (window && window->blockingOperationInProgress()) {
        logger.addTextToLog(
            QStringLiteral("Not ending session during polling -- Blocking operation in progress"));
        return false;
    }
    logger.addTextToLog(QStringLiteral("Allowing end session during polling"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// The sync windows

QKSyncInfoWindowController* QKDocument::syncInfoWindowController()
{
    // Created at first use, registered with the document and then returned again. The cast below
    // relies on m_syncInfoWC holding nothing but a controller of this type.
    if (!m_syncInfoWC) {
        auto* controller = new QKSyncInfoWindowController(*m_veilDBManager, this);
        m_syncInfoWC = controller;
        addWindowController(controller);
    }
    return static_cast<QKSyncInfoWindowController*>(m_syncInfoWC.data());
}

QKSyncDebugLogWindowController* QKDocument::syncDebugLogWindowController()
{
    // Follows the same pattern as the info window, but needs no database.
    if (!m_syncDebugLogWC) {
        auto* controller = new QKSyncDebugLogWindowController(this);
        m_syncDebugLogWC = controller;
        addWindowController(controller);
    }
    return static_cast<QKSyncDebugLogWindowController*>(m_syncDebugLogWC.data());
}

void QKDocument::showSyncInfo()
{
    WindowController* controller = syncInfoWindowController();
    // Placed before it is shown, so the window does not appear elsewhere first and then jump. It
    // is centred anew each time the command is used.
    setWindowFrameCenteredOnMainWindow(controller->window());
    controller->showWindow();
}

void QKDocument::showSyncPreferences()
{
    showPreferencesTabWithIdentifier(QStringLiteral("SyncTabIdentifier"));
}

void QKDocument::showSyncDebugLog()
{
    WindowController* controller = syncDebugLogWindowController();
    setWindowFrameCenteredOnMainWindow(controller->window());
    controller->showWindow();
}

} // namespace rr
