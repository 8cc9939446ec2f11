#pragma once

#include "app/BackupSheetController.h"
#include "app/GetInfoWindowController.h"
#include "app/QKCompactDatabaseWindowController.h"
#include "app/QKIntegrityCheckWindow.h"
#include "app/QKPasswordResetController.h"
#include "app/QKPostLoginServices.h"
#include "editing/QKEntryEditorDocument.h"
#include "editing/QKMergeLabelsWindowController.h"
#include "editing/QVPasswordGeneratorPanelController.h"
#include "editing/QVPasswordGeneratorPanelDelegate.h"
#include "frameworks/CoreRurureru/QVDMIntegrityCheckerDelegate.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "hotkeypanel/QKHotKeyPanelController.h"
#include "hotkeypanel/QVKGettingStartedWindowController.h"
#include "mainwindow/LoginDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Document.h"
#include "sync/QKSyncKeySetupWindowController.h"
#include "sync/QKSyncKeyStore.h"
#include "sync/QVSyncController.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

namespace rr {

class QKOnBoardAnotherDeviceWindowController;

class EditWindowController;
class PreferenceController;
class QVAutoFillStore;
class QVDMIntegrityChecker;
class QKBackupSyncKeyWindowController;
class QKLookbackWindowController;
class QKSyncDebugLogWindowController;
class QKSyncInfoWindowController;
class QVSyncSheetController;
class QKTypesSheetController;
class WindowController;

// How labels are listed: by name, or by how often they are used.
struct QKTypesSortDescriptor {
    QString key; // "name" or "frequency"
    bool ascending = true;
};

// The vault: a package folder holding "Properties" and the encrypted database "skein.db". It owns
// the process-wide database manager's delegate role, the main window controller and the loaded
// categories, labels and label modes. The database stays closed until an unlock or first-run
// setup opens or creates it. The document is never counted as edited: the package is written
// only when the application saves it explicitly (once, for a new vault).
class QKDocument : public Document,
                   public VeilDBManagerDelegate,
                   public LoginDelegate,
                   public QVSyncControllerDelegate,
                   public QKHotKeyPanelControllerDelegate,
                   public BackupSheetControllerDelegate,
                   public QKCompactDatabaseDelegate,
                   public QVDMIntegrityCheckerDelegate,
                   public QKPasswordResetControllerDelegate,
                   public QVPasswordGeneratorPanelDelegate,
                   public QKMergeLabelsDelegate,
                   public QKEntryEditorDocument,
                   public QKOnBoardThisDeviceWindowDelegate {
    Q_OBJECT
  public:
    static inline const QString DocumentType = QStringLiteral("org.rurureru.vault");
    static inline const QString PropertiesFileName = QStringLiteral("Properties");
    static inline const QString DocumentNameKey = QStringLiteral("DocumentName");
    static inline const QString DefaultName = QStringLiteral("rurureru.skein");
    static constexpr std::uint32_t kDefaultKdfIterations = 256000;

    explicit QKDocument(QObject* parent = nullptr);
    ~QKDocument() override;

    // The KDF iteration count that init gives the shared manager. Tests lower it before making a
    // document; every later open and create uses it.
    static std::uint32_t kdfIterations();
    static void setKdfIterations(std::uint32_t iterations);

    // Package.
    bool readFromURL(const QUrl& url, const QString& type, Error* error) override;
    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    // The package path followed by "skein.db".
    QString databaseFilePath() const;
    // Does nothing: the document never counts as edited.
    void updateChangeCount(int change) { (void)change; }
    bool canEdit() const { return true; }

    // Windows.
    void makeWindowControllers() override;
    void windowControllerDidLoadNib(WindowController* controller) override;
    EditWindowController* editWindowController() const;

    // The database.
    VeilDBManager& veilDBManager() override { return *m_veilDBManager; }
    const VeilDBManager& veilDBManager() const { return *m_veilDBManager; }
    void didOpenDatabase(VeilDBManager& manager) override;
    void didCreateDatabase(VeilDBManager& manager) override;
    void didEncounterDatabaseError(const Error& error) override;
    void didEncounterRekeyError() override;
    // Another program changed the master password: lock, then say why.
    void databaseWasReplaced(VeilDBManager& manager) override;
    void installInitialDataForVeilDBManager(VeilDBManager& manager);
    void installSampleDataForVeilDBManager(VeilDBManager& manager);
    // Set by first-run setup so that creating the database installs no initial or sample data.
    bool defersInstallingInitialDataOnDbCreation() const { return m_defersInstallingInitialData; }
    void setDefersInstallingInitialDataOnDbCreation(bool defers) { m_defersInstallingInitialData = defers; }

    // Loaded data, main thread. loadData shows one alert when the data model fails and always
    // reloads the main window afterwards.
    void loadData() override;
    void loadTypes();
    void _loadTypesForSortOrder(int sortOrder);
    const QList<DMCategoryPtr>& categories() const { return m_categories; }
    void setCategories(const QList<DMCategoryPtr>& categories) { m_categories = categories; }
    DMCategoryPtr currentCategory() const { return m_currentCategory; }
    void setCurrentCategory(const DMCategoryPtr& category) { m_currentCategory = category; }
    const QList<DMTypePtr>& types() const override { return m_types; }
    const QList<DMMode>& modes() const override { return m_modes; }
    QList<DMEntryPtr> entries() const { return DMEntry::getEntries(); }
    const QList<QKTypesSortDescriptor>& typesSortDescriptors() const { return m_typesSortDescriptors; }
    int typesSortOrder() const { return m_typesSortOrder; }
    int journalSortType() const { return m_journalSortType; }
    void setJournalSortType(int type) { m_journalSortType = type; }

    // --- Labels (QKDocumentLabels.cpp) ---
    // Changes of the list observe the labels that enter it and stop observing those that leave;
    // each change posts QKTypesDidChangedNotification once. A label that becomes dirty is saved.
    void setTypes(const QList<DMTypePtr>& types);
    int countOfTypes() const { return int(m_types.size()); }
    DMTypePtr objectInTypesAtIndex(int index) const { return m_types.value(index); }
    void insertObjectInTypesAtIndex(const DMTypePtr& type, int index);
    void removeObjectFromTypesAtIndex(int index);
    void replaceObjectInTypesAtIndex(int index, const DMTypePtr& type);
    // The labels in the sheet's order (typesSortDescriptors).
    QList<DMTypePtr> arrangedTypes() const;
    void setTypesSortDescriptors(const QList<QKTypesSortDescriptor>& descriptors);
    // A new label, saved and added to the list. Raises DatabaseException when it cannot be saved.
    DMTypePtr createTypeNamed(const QString& name, const DMMode& mode, bool masked = false) override;
    // The labels sheet, made with the document and kept across locks.
    QKTypesSheetController* typesSheetController() const { return m_typesSheetController; }
    // Its commands.
    void editTypes();
    void addType();
    void removeType();
    void mergeTypes();
    void dismissTypesSheet();
    // A column of the labels table was clicked: the sheet's order until it closes.
    void tableViewSortDescriptorsDidChange(const QList<QKTypesSortDescriptor>& descriptors);
    void _performRemoveType(const DMTypePtr& type);
    // QKMergeLabelsDelegate: the merge sheet's choice.
    void mergeLabelIntoLabel(const DMTypePtr& label, const DMTypePtr& target) override;
    QKMergeLabelsWindowController* mergeLabelsWindowController();

    // Once per installation: removes duplicate and unnamed rows of the preferences table, in one
    // transaction; QKPreferenceIDFixKey is set only when it committed.
    void _fixSecurePreferencesWithoutIds();
    void _showVaultReplacedNotice();
    void _settingsChanged(const Notification& notification);
    // The cloud client signed in or out.
    void _backgroundSyncAuthStatusChanged(const Notification& notification);

    // Post-login state (read and set by the unlock sequence).
    QString editEntryAfterLogin() const { return m_editEntryAfterLogin; }
    void setEditEntryAfterLogin(const QString& guid) { m_editEntryAfterLogin = guid; }
    bool loggedInFromFetchling() const override { return m_loggedInFromFetchling; }
    void setLoggedInFromFetchling(bool fromPanel) override { m_loggedInFromFetchling = fromPanel; }

    // The main window's questions (LoginDelegate).
    void loginComplete(EditWindowController* controller) override;
    void postLoginInteractiveUpgrades(EditWindowController* controller) override;
    void deleteRollbackDatabaseInOldLocationIfPresent() override;
    void setupComplete() override;
    ViewController* makeSetupViewController(QObject* parent, std::function<void()> setupFinished) override;
    void setIsLocked(bool locked) override;
    bool applicationLaunchedAgent() const override;
    void lockAndClose() override;
    bool isVaultLocked() const override;
    // What the main window's command validation asks of the application.
    bool isApplicationLocked() const override;
    bool syncInProgress() const override;
    void lockApplication() override;
    void challengeAuthorization(QWidget* window, const QString& prompt,
                                std::function<void(bool proved)> completion) override;
    bool isValidActionDuringSync(const QString& command) const override;
    // What the main window's lists read.
    QList<DMCategoryPtr> loadedCategories() const override { return m_categories; }
    void reloadTypes() override { loadTypes(); }

    // Sync.
    QVSyncController* syncController() const { return m_syncController; }
    int syncOperation() const { return m_syncOperation; }
    void setSyncOperation(int operation) { m_syncOperation = operation; }
    QString currentSyncType() const { return m_currentSyncType; }
    bool currentSyncFlag() const { return m_currentSyncFlag; }
    QString driveAccountName() const { return m_driveAccountName; }
    void setDriveAccountName(const QString& name) override { m_driveAccountName = name; }
    QString dropboxAccountName() const { return m_dropboxAccountName; }
    void setDropboxAccountName(const QString& name) { m_dropboxAccountName = name; }
    QString rurureruCloudAccountName() const { return m_rurureruCloudAccountName; }
    void setRurureruCloudAccountName(const QString& name) { m_rurureruCloudAccountName = name; }
    QTimer* pollingEndSessionTimer() const { return m_pollingEndSessionTimer; }
    // Cache the transports' account names (read from the vault) while it is unlocked.
    void _initializeDriveService();
    void _initializeDropboxService();
    void _initializeRurureruCloudService();
    // After first-run setup created the database: the cloud status when signed in, and the
    // transports' cached account names.
    void initializeSyncServices();

    // --- Sync commands and the sync life cycle (QKDocumentSync.cpp) ---
    // Start Sync: the pending operation on the stored service, after the sync key, the service's
    // authorization (for the folder: it exists and may be written) and any confirmation.
    void startSync();
    void startOverwrite();
    void startRestore();
    void startMerge();
    // The operation submenu's items, by tag: 20 sync, 21 restore, 22 overwrite, 23 merge.
    void selectSyncOperation(int tag);
    void _passthruSelectSyncOperation(int tag);
    bool _promptForConflictAuthority();
    void cancelSync();
    // The Desktop WiFi listener: started when off, stopped when on; restarted.
    void toggleSyncService();
    void reloadSyncService();
    bool _isAuthorized(const QString& syncType);
    // Google Drive and Dropbox (QKDocumentCloudDrives.cpp): a sign-in started when there is none.
    bool _isCloudDriveAuthorized(const QString& syncType);
    void _driveSignInEnded(const QString& accountName, const Error& error);
    // The Dropbox redirect came back to the program: the pending operation goes on.
    void dropboxSignInReturned(int result, const Error& error);
    // False for a service that is neither.
    bool unlinkCloudDrive(const QString& syncType);
    // The unlink command of the Sync menu and tab, by the stored service.
    void unlinkCloudService();
    // Ends the cloud session here and at the server, and forgets it in the keyring; done (main
    // thread) hears whether it worked, after a failure's alert.
    void signOutOfRurureruCloud(std::function<void(bool signedOut)> done = {});
    // What a signed-out cloud account leaves behind: no name, no polling, no halting error.
    void _cloudAccountSignedOut();
    QString _unlinkTitle(bool* linked) const;
    void _loadCloudDriveAccountName(const QString& syncType);
    void _deletePreferenceRows(const QString& name);
    void _storeAccountName(const QString& rowName, const QString& accountName);
    void _tellPreferences(void (PreferenceController::*notice)());
    Error _localFolderConfigErrorWithLocalizedDescription(const QString& description) const;
    QString _promptForLocalDirectory();
    void _performSync();
    void _collectChangesetThenPerformSync();
    static QString _syncTypeName(const QString& syncType);
    QVariantMap _syncInformation() const;
    // True from a start's hand-over of the session until the coordinator has been asked.
    bool isStartingSync() const { return m_syncStarting; }
    // QVSyncControllerDelegate
    void syncControllerDidStartOperation(QVSyncController& controller, int operation,
                                         std::function<void()> completion) override;
    void syncControllerDidCompleteOperation(QVSyncController& controller, int operation,
                                            const Error& error) override;
    void syncControllerDidEndCloudOperation(QVSyncController& controller, bool success) override;
    QUrl directoryURLForTemporaryDocuments() override;
    void _respondToEndOfSync(int operation, const Error& error);
    QVSyncSheetController* syncSheetController();
    // After an unlock and first-run setup.
    void _setupSyncConfigurationAndEndSession();
    void _checkForOldSyncSettings();
    void startEndSessionPolling() override;
    void _restartEndSessionTimer();
    void _pollingEndSession();
    bool _shouldEndSessionDuringPolling();
    // The sync information and debug-log windows, made on first use.
    QKSyncInfoWindowController* syncInfoWindowController();
    QKSyncDebugLogWindowController* syncDebugLogWindowController();
    void showSyncInfo();
    void showSyncDebugLog();
    void showSyncPreferences();

    // The hot-key panel, made with the document.
    QKHotKeyPanelController* hotKeyPanelController() const { return m_hotKeyPanelController; }
    // Shows the hot-key panel over whatever is in front, with the time of the press that asked.
    void launchHotKeyPanelController();
    // The Fetchling getting-started window: made on first use, kept across locks.
    QVKGettingStartedWindowController* gettingStartedWindowController();
    // Shows the getting-started window over the main window.
    void showFetchlingSetup();

    // Windows made on first use by the commands that show them.
    QKLookbackWindowController* lookbackWindowController();
    // The Lookback window, with the entries read again.
    void showLookbackWindow();
    // Puts the window over the main window; with the flag no taller than 7/8 of it. One
    // correction keeps it on the screen, vertical first.
    void setWindowFrameCenteredOnMainWindow(QWidget* window, bool constrainHeightToMainWindow = false);
    static QRect frameCenteredOn(const QRect& mainFrame, const QRect& windowFrame, const QRect& visibleFrame,
                                 bool constrainHeightToMainWindow);
    // The controller's window as a sheet on the main window, or on the sheet already shown there.
    void showSheetController(WindowController& controller);
    // Closes and drops the sync-key windows (the sync key was deleted).
    void resetSyncKeyWindows();
    WindowController* preferenceController() const { return m_preferenceController; }
    GetInfoWindowController* getInfoWindowController() const;
    // Made on first use and kept while the document lives; the lock only closes its window.
    QVPasswordGeneratorPanelController* passwordGeneratorController() override;
    WindowController* syncInfoWC() const { return m_syncInfoWC; }
    WindowController* syncDebugLogWC() const { return m_syncDebugLogWC; }
    WindowController* onBoardThisDeviceWC() const { return m_onBoardThisDeviceWC; }
    // The sync-key windows, made on first use (the set-up window anew after a deletion).
    QKOnBoardThisDeviceWindowController* onBoardThisDeviceWindowController();
    QKOnBoardAnotherDeviceWindowController* onBoardAnotherDeviceWindowController();
    // What the sync-key windows share: this vault's key store.
    QKSyncKeySetupContextPtr syncKeySetupContext();
    // "Setup Sync Key"; a sync follows a set-up that stored a key when syncAfter is set.
    void setupSyncKeyAndSync(bool syncAfter);
    void setupSyncKey() { setupSyncKeyAndSync(false); }
    // A sync-key file opened from the desktop: a window of its own, on the key-file page.
    void showSyncKeyImportWindowForFile(const QUrl& file);
    // "Add a Device": the key as two QR codes.
    void addNewDevice();
    // Asks, waits for the sync session, then forgets the key, the remotes and the change sets.
    void deleteSyncKey();
    void completedOnBoardingThisDeviceAndSyncAfter(bool syncAfter) override;
    void showOverMainWindow(WindowController& controller);
    WindowController* onBoardWindowController() const { return m_onBoardWindowController; }
    WindowController* backupSyncKeyWC() const { return m_backupSyncKeyWC; }
    // --- The sync-key backup (QKDocumentSyncKeyBackup.cpp) ---
    // The "Backup Sync Key" window: made on first use, placed over the main window and shown.
    QKBackupSyncKeyWindowController* backupSyncKeyWindowController();
    void showBackupSyncKeyWindow();
    // The "Backup Sync Key" command: the window once the master password was proved again.
    void backupSyncKey();

    // --- The lock (QKDocumentLock.cpp) ---
    // Seconds the lock waits for a running end of the sync session before cancelling it.
    static constexpr int kSessionEndWaitMs = 10000;
    // Waits at most kSessionEndWaitMs for a running end of the sync session; past that records
    // the error on the session and cancels the end. YES when the end finished in time: the
    // caller then holds the session's end semaphore and gives it back. Off the main thread.
    static bool _waitForSessionEndOrCancel(const Error& timeoutError);
    // Stops sync and polling, closes the auxiliary windows, ends editing, returns the main window
    // to the lock screen, then on a background queue detaches the sync session and closes the
    // database. The completion runs on the session's thread once the database is closed.
    void lockInterfaceWithCompletion(std::function<void()> completion);
    void lockInterface() { lockInterfaceWithCompletion({}); }
    void stopEndSessionPolling() override;
    void _stopSyncServiceAndCloseOpenWindows();
    void _closeOpenWindows();
    void _deleteAndQueueSessionDetachWithCompletion(std::function<void()> completion);
    void _drainData();

    // The package itself, as presenter.
    QUrl presentedItemURL() const { return fileURL(); }

    // --- unlock completion and the post-login sequence ---
    // The steps other parts carry out; not owned. Without one the defaults only log.
    QKPostLoginServices& postLoginServices() const;
    void setPostLoginServices(QKPostLoginServices* services) { m_postLoginServices = services; }
    void loginFromHotKeyPanelController(QKHotKeyPanelController& controller) override;
    void editEntryFromHotKeyPanel(const QString& guid) override;
    void _postLogin();
    // The auto-lock timer and, when the preference asks, locking with the screen.
    void startLockingWhenIdle();
    void _windowControllerPostLoginPromptsComplete(const Notification& notification);
    // Merges the web sites the AutoFill extension staged beside the vault; a staged file that
    // cannot be read is logged and kept for the next try.
    void _insertStagedAutoFillWebsitesUsingDM(VeilDBManager& manager);
    void presentedSubitemDidChangeAtURL(const QUrl& url);
    void _entryFieldsChanged(const Notification& notification);
    void _databaseMutatedOutsideOfDataModelChanges(const Notification& notification);
    // The AutoFill credential store, once the first unlock has set it up.
    QVAutoFillStore* sharedAutoFillStore() const { return m_sharedAutoFillStore; }
    // The key of the last record shown in the detail pane, empty when none.
    QString lastEntryGUID();
    void selectEntryWithGUID(const QString& guid);
    void _selectEntryWithGUID(const QString& guid);
    void _selectFirstCategoryRowThatHasEntries();
    void editEntryWithGUID(const QString& guid);
    void _launchHotKeyPanelController();
    void hideMainWindowOnDeactivation();

    // --- Commands (QKDocumentCommands.cpp) ---
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;
    // Change Master Password: the sheet on the main window.
    void changePassword();
    QKPasswordResetController* passwordResetController();
    void passwordResetControllerWillBeginReset(QKPasswordResetController& controller) override;
    void passwordResetControllerWillResetPassword(QKPasswordResetController& controller) override;
    void passwordResetControllerDidResetPassword(QKPasswordResetController& controller) override;
    // Generate Password: the generator panel, choosing into what is being edited, else copying.
    void showPasswordGenerator();
    void passwordGeneratorPanelDidChoose(const QString& password) override;
    // The change-password sheet is up, or the main window is editing a record.
    bool isChoosingPassword() const;

    // --- The preferences window (QKDocumentPreferences.cpp) ---
    void showPreferencePanel();
    void showPreferencesTabWithIdentifier(const QString& identifier);

    // --- Backups, compaction, integrity check, database information (QKDocumentMaintenance.cpp) ---
    void showBackups();
    void compactDatabase();
    // Always available, locked or not.
    void showReleaseNotesWindow();
    void integrityCheck();
    void getInfo();
    void dismissIntegrityCheck();
    void showIntegrityCheckHelp();
    void integrityCheckViewLogButton();
    void dismissGetInfo();
    // Made on first use and kept; the compaction sheet is dropped by the lock.
    BackupSheetController* backupSheetController();
    QKCompactDatabaseWindowController* compactDatabaseWindowController();
    QVDMIntegrityChecker* integrityChecker() const { return m_integrityChecker; }
    QKIntegrityCheckWindow* integrityCheckWindow() const { return m_integrityCheckWindow; }
    void backupSheetControllerDidRevertToBackup(BackupSheetController& controller) override;
    void didCompleteCompactingWithResult(const QVariantMap& result) override;
    void endSheetController(WindowController& controller) override;
    void integrityCheckDidStart(QVDMIntegrityChecker& checker) override;
    void integrityCheckerUpdatedStatus(QVDMIntegrityChecker& checker, const QString& status) override;
    void integrityCheckerDidFinishFinding(QVDMIntegrityChecker& checker,
                                          const QList<QVDMIntegrityCheckResult>& results) override;

    // Answers from the model layer for tests and tools.
    static QString translateRurureruInitialData(const QString& sql);

  protected:
    void presentedSubitemDidChange(const QString& path) override;
    bool readFromFileWrapper(const FileWrapper& wrapper, const QString& type, Error* error) override;
    std::optional<FileWrapper> fileWrapperOfType(const QString& type, Error* error) const override;

  private:
    void observeAfterWindowLoaded();
    void _setupSyncKeyAndSync();
    static bool isSyncCommand(const QString& command);
    ValidationState validateSyncItem(const ValidatedItem& item, ValidationState proposed) const;
    void presentSyncConfirmation(const QString& title, const QString& description,
                                 const QString& confirmTitle);
    void _presentLocalFolderError(const Error& error);
    void _recoverLocalFolder();
    void _alertEndOfSyncError(const Error& error);
    void _endSyncSheet();
    void postSyncStatistics(int action, const QVariantMap& extra = {}) const;
    // Labels in the list are observed: saved when they change, announced when their mode does.
    void _observeModel(const DMTypePtr& type);
    void _ignoreModel(const DMTypePtr& type);
    void _saveObservedType(DMType& type);
    void _typesDidChange();
    void _typesSheetDidEnd();
    // Closes the window; the next use makes a fresh one.
    void _closeAndDrop(QPointer<WindowController>& controller);
    // Shows a critical alert on the GUI thread, then ends the program.
    static void terminateAfterCriticalAlert(const QString& message, const QString& informative);

    QString m_name = DefaultName;
    VeilDBManager* m_veilDBManager = nullptr;
    QPointer<WindowController> m_editWindowController;
    QList<DMCategoryPtr> m_categories;
    DMCategoryPtr m_currentCategory;
    QList<DMTypePtr> m_types;
    QList<DMMode> m_modes;
    QList<QKTypesSortDescriptor> m_typesSortDescriptors;
    int m_typesSortOrder = 0;
    int m_journalSortType = 0;
    QPointer<QVSyncController> m_syncController;
    int m_syncOperation = 1;
    QString m_currentSyncType;
    bool m_currentSyncFlag = false;
    QString m_driveAccountName;
    QString m_dropboxAccountName;
    QString m_rurureruCloudAccountName;
    QTimer* m_pollingEndSessionTimer = nullptr;
    QPointer<QVSyncSheetController> m_syncSheetController;
    bool m_syncStarting = false;
    QKHotKeyPanelController* m_hotKeyPanelController = nullptr;
    QPointer<WindowController> m_preferenceController;
    QPointer<GetInfoWindowController> m_getInfoWindowController;
    QPointer<QVPasswordGeneratorPanelController> m_passwordGeneratorController;
    QPointer<WindowController> m_syncInfoWC;
    QPointer<WindowController> m_syncDebugLogWC;
    QPointer<WindowController> m_onBoardThisDeviceWC;
    std::unique_ptr<QKSyncKeyStore> m_syncKeyStore;
    QPointer<WindowController> m_syncKeyFileWC;
    QKSyncKeySetupContextPtr m_syncKeySetupContext;
    QPointer<WindowController> m_onBoardWindowController;
    QPointer<WindowController> m_backupSyncKeyWC;
    QPointer<BackupSheetController> m_backupSheetController;
    QPointer<WindowController> m_compactDatabaseWindowController;
    QPointer<WindowController> m_releaseNotesWindowController;
    QPointer<WindowController> m_lookbackWindowController;
    QPointer<WindowController> m_gettingStartedWindowController;
    // The main window hides when the application is left, while it was not shown since the
    // panel came up without it.
    bool m_hideMainWindowOnDeactivation = false;
    QMetaObject::Connection m_deactivationConnection;
    QPointer<WindowController> m_mergeLabelsWindowController;
    QKTypesSheetController* m_typesSheetController = nullptr;
    QVDMIntegrityChecker* m_integrityChecker = nullptr;
    QPointer<QKIntegrityCheckWindow> m_integrityCheckWindow;
    QPointer<QKPasswordResetController> m_passwordResetController;
    QString m_editEntryAfterLogin;
    bool m_loggedInFromFetchling = false;
    bool m_defersInstallingInitialData = false;
    QList<ObserverToken> m_observers;

    // Unlock completion.
    void observePostLoginNotifications();
    QKPostLoginServices* m_postLoginServices = nullptr;
    std::unique_ptr<QKPostLoginServices> m_ownPostLoginServices = std::make_unique<QKPostLoginServices>(this);
    QVAutoFillStore* m_sharedAutoFillStore = nullptr;
};

} // namespace rr
