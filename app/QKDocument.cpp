/*
 * Binds one vault package on disk to the shared database manager, the sync controller and the main
 * window. Reading the package or loading the window points the manager at the database file; once
 * it opens, the manager calls back here, where the schema is migrated before the lock is lifted
 * and the account names are fetched. Callbacks may arrive on the database's or cloud client's
 * thread, so interface work is posted to the main queue behind a guarded pointer. Settings changes
 * are compared with cached values, so that only real differences cause work.
 */
#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "app/AppKeys.h"
#include "app/ApplicationTermination.h"
#include "app/GetInfoWindowController.h"
#include "app/QKApplicationMenu.h"
#include "app/QKAuthorizationChallenge.h"
#include "app/QKTypesSheetController.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "frameworks/CoreRurureru/QVDatabaseCorrector.h"
#include "frameworks/CoreRurureru/QVErrorDictionary.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/CoreRurureru/transports/QVDriveSyncManager.h"
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "hotkeypanel/QKHotKeyPanelController.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/MainWindowKeys.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <atomic>

namespace rr {

namespace {

// The constructor passes this value to the database manager, so a document picks up a new count
// only if it was set before the document was made.
std::atomic<std::uint32_t> s_kdfIterations = QKDocument::kDefaultKdfIterations;

// Code 1 goes with failures to read a package, code 2 with failures to write one.
Error packageError(int code, const QString& description, const QString& reason = {})
{
    return Error(QKDocumentErrorDomain(), code, description, reason);
}

// The sort is stable, so names the collator holds equal, such as two that differ only in case,
// keep the order in which they were fetched.
template <class T> void sortByName(QList<T>& items, const std::function<QString(const T&)>& name)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(items.begin(), items.end(),
                     [&](const T& a, const T& b) { return collator.compare(name(a), name(b)) < 0; });
}

void setApplicationLocked(bool locked)
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->setIsLocked(locked);
}

// Without an AppDelegate the answer is "locked", so callers that ask first stay away from the
// vault.
bool applicationIsLocked()
{
    const AppDelegate* delegate = AppDelegate::shared();
    return !delegate || delegate->isLocked();
}

} // namespace

std::uint32_t QKDocument::kdfIterations()
{
    return s_kdfIterations;
}

void QKDocument::setKdfIterations(std::uint32_t iterations)
{
    s_kdfIterations = iterations;
}

QKDocument::QKDocument(QObject* parent) : Document(parent)
{
    setFileType(DocumentType);
    // The manager and the sync controller are shared objects, so a new document takes the delegate
    // role over from an earlier one. The destructor has to allow for that.
    m_veilDBManager = &VeilDBManager::sharedManager();
    m_veilDBManager->setDelegate(this);
    m_veilDBManager->setKdfIterations(s_kdfIterations);
    m_veilDBManager->setUseHMACPageProtection(true);

    m_syncController = QVSyncController::sharedController();
    m_syncController->setDelegate(this);
    m_syncController->setVeilDBManager(m_veilDBManager);

    m_hotKeyPanelController = new QKHotKeyPanelController(this);
    m_hotKeyPanelController->setDelegate(this);
    m_typesSheetController = new QKTypesSheetController(*this, this);

    m_syncOperation = 1;
    m_pollingEndSessionTimer = new QTimer(this);
    observePostLoginNotifications();
}

QKDocument::~QKDocument()
{
    NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
    // Lets go only while this document is still the delegate; otherwise a newer document has taken
    // over and closing would shut the vault under it. The delegate is cleared before the close so
    // that no callback reaches an object being destroyed.
    if (m_veilDBManager->delegate() == this) {
        m_veilDBManager->setDelegate(nullptr);
        m_veilDBManager->closeDatabase();
    }
    if (m_syncController && m_syncController->delegate() == this)
        m_syncController->setDelegate(nullptr);
}

// Package

bool QKDocument::readFromURL(const QUrl& url, const QString& type, Error* error)
{
    // A path that does not exist fails this test too, as isDir() is false for it. URLs that are
    // not local go straight to the base class.
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isDir()) {
        QVLog("Archive file is not a package/directory, unable to open.");
        if (error)
            *error = packageError(1, L("Unable to read file"),
                                  L("Archive file is not a package, unable to open."));
        return false;
    }
    return Document::readFromURL(url, type, error);
}

bool QKDocument::readFromFileWrapper(const FileWrapper& wrapper, const QString& type, Error* error)
{
    (void)type;
    // Only the properties file is required. A package without a database still opens, and
    // windowControllerDidLoadNib then starts the setup of a new one.
    if (!wrapper.contains(PropertiesFileName)) {
        QVLog("no properties file in package!");
        if (error)
            *error = packageError(1, L("Unable to read file"));
        return false;
    }
    Error parseError;
    const std::optional<QByteArray> data = wrapper.contents(PropertiesFileName, &parseError);
    const QVariant properties = data ? PropertyList::read(*data, &parseError) : QVariant();
    // parseError serves both steps above. Unreadable contents leave an invalid variant, which
    // fails the type test; a list parses without an error but is no dictionary, so it gets a
    // description of its own below.
    if (!parseError.isNull() || properties.typeId() != QMetaType::QVariantMap) {
        if (parseError.isNull())
            parseError = packageError(1, L("The properties file holds no dictionary."));
        QVLog(QStringLiteral("unable to read properties xml plist data: %1")
                  .arg(parseError.localizedDescription()));
        if (error)
            *error = packageError(1, parseError.localizedDescription());
        return false;
    }
    // A name that is not text counts as missing.
    const QVariant name = properties.toMap().value(DocumentNameKey);
    m_name = name.typeId() == QMetaType::QString ? name.toString() : DefaultName;
    m_veilDBManager = &VeilDBManager::sharedManager();
    m_veilDBManager->setDatabasePath(databaseFilePath());
    return true;
}

std::optional<FileWrapper> QKDocument::fileWrapperOfType(const QString& type, Error* error) const
{
    Error serialisationError;
    const QByteArray properties =
        PropertyList::write(QVariantMap{{DocumentNameKey, m_name}}, &serialisationError);
    if (!serialisationError.isNull()) {
        QVLog(QStringLiteral("fileWrapperOfType %1 outError %2")
                  .arg(type, serialisationError.localizedDescription()));
        if (error)
            *error = packageError(2, serialisationError.localizedDescription());
        return std::nullopt;
    }
    FileWrapper wrapper;
    wrapper.addRegularFile(PropertiesFileName, properties);
    // A vault not yet created gives a package with the properties alone. Otherwise the database is
    // taken from the manager's current path, not from the document's URL.
    if (m_veilDBManager->databaseExists()) {
        const QString databasePath = m_veilDBManager->databasePath();
        if (!QFileInfo(databasePath).isFile() ||
            !wrapper.addFileWithPath(QVDatabaseLocation::databaseFilename(), databasePath)) {
            if (error)
                *error = packageError(
                    2, L("Unable to save document"),
                    L("While saving document, unable to access database file %1").arg(databasePath));
            return std::nullopt;
        }
    }
    return wrapper;
}

QString QKDocument::databaseFilePath() const
{
    // Follows the current file URL, so the manager's path has to be set again whenever that URL
    // changes.
    return fileURL().toLocalFile() + QLatin1Char('/') + QVDatabaseLocation::databaseFilename();
}

// Windows

EditWindowController* QKDocument::editWindowController() const
{
    // Gives null until makeWindowControllers has run, so callers test the result.
    return qobject_cast<EditWindowController*>(m_editWindowController.data());
}

void QKDocument::makeWindowControllers()
{
    // Each call makes a new main window controller; windows are never cascaded here.
    auto* controller = new EditWindowController(QStringLiteral("EditWindowController"), this);
    // Stored before window() is called, so that windowControllerDidLoadNib can find the controller
    // through editWindowController() if loading the window triggers it.
    m_editWindowController = controller;
    controller->setLoginDelegate(this);
    controller->entryViewController()->setEditorDocument(this);
    controller->setApplicationLockControl(AppDelegate::shared());
    addWindowController(controller);
    controller->window()->setWindowTitle(L("Rurureru"));
    installApplicationMenus(controller->window());
}

void QKDocument::windowControllerDidLoadNib(WindowController* controller)
{
    Document::windowControllerDidLoadNib(controller);
    // Also covers a new document, which never went through readFromFileWrapper and so has not set
    // the path yet.
    m_veilDBManager->setDatabasePath(databaseFilePath());
    m_veilDBManager->setDelegate(this);

    // Taken once, after the path is set, and used again below so that a vault still to be created
    // does not start with a halting error saved earlier.
    const bool needsSetup = !m_veilDBManager->databaseExists();
    if (needsSetup)
        if (EditWindowController* editWindow = editWindowController())
            editWindow->setSetupNewDatabase(true);

    if (!m_getInfoWindowController) {
        m_getInfoWindowController = new GetInfoWindowController(this);
        m_getInfoWindowController->setVeilDBManager(m_veilDBManager);
    }

    m_syncController->setVeilDBManager(m_veilDBManager);
    if (UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) == QKSyncTypeDrive)
        m_syncController->driveSyncManager().setupAuthorizationWithCompletion();

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // These cached values are the baseline for _settingsChanged, which acts on the sync settings
    // only when they differ from it.
    m_currentSyncType = defaults.stringForKey(QKSyncTypePreferenceKey);
    m_currentSyncFlag = defaults.boolForKey(QVBackgroundSyncShouldPushKey);
    QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
    configuration.setEnabled(m_currentSyncFlag);
    configuration.setSyncTypeMacPreferenceKey(m_currentSyncType);

    if (!needsSetup) {
        // A halting error saved in the defaults is put back into the sync state, so a stopped sync
        // still shows as an error after a restart.
        const Error haltingError =
            QVErrorDictionary::errorForDictionary(defaults.dictionaryForKey(QKSessionHaltingErrorKey));
        if (!haltingError.isNull()) {
            configuration.setHaltingError(haltingError);
            RurureruSyncState::sharedState().setRurureruCloudStatus(
                LCSyncStatus::statusWithState(LCSyncStatus::Error, haltingError.localizedDescription()));
        }
    }
    // Registered last, because _settingsChanged compares against the sync values stored above.
    observeAfterWindowLoaded();
}

void QKDocument::observeAfterWindowLoaded()
{
    // Loading a further window must not register the handlers twice, or each notification would be
    // handled twice.
    if (!m_observers.isEmpty())
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto observe = [&](const QString& name, void (QKDocument::*handler)(const Notification&)) {
        // The handler captures a plain this. That holds because the observers are owned by this
        // document and the destructor removes them first.
        m_observers.append(center.addObserver(
            this, name, nullptr, [this, handler](const Notification& n) { (this->*handler)(n); }));
    };
    observe(NSUserDefaultsDidChangeNotification, &QKDocument::_settingsChanged);
    observe(QVSessionClientAuthorizedNotification, &QKDocument::_backgroundSyncAuthStatusChanged);
    observe(QVSessionClientDeauthorizedNotification, &QKDocument::_backgroundSyncAuthStatusChanged);
}

void QKDocument::_backgroundSyncAuthStatusChanged(const Notification& notification)
{
    (void)notification;
    QPointer<QKDocument> self(this);
    // Posted on the cloud client's thread.
    Dispatch::main([self] {
        if (!self)
            return;
        // The state is read when the block runs, not taken from the notification. Both
        // notifications can therefore share this handler, and several queued calls settle on the
        // latest state.
        const bool authorized = QVSession::sharedSession().sessionClient().isAuthorized();
        if (!authorized) {
            // Signing out matters to the document only while this service is the chosen sync type.
            if (UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) ==
                QKSyncTypeQuorvat)
                self->_cloudAccountSignedOut();
            return;
        }
        if (!self->m_veilDBManager->isDatabaseUnlocked())
            return;
        self->m_rurureruCloudAccountName = QVCloudClient::sharedClient().accountEmail();
        RurureruSyncState::sharedState().setRurureruCloudStatus(LCSyncStatus::statusReady());
        // Polling starts before the session is asked to end, and endSession goes to a global queue
        // so that the main thread does not wait for it.
        self->startEndSessionPolling();
        Dispatch::global(Priority::High, [] { QVSession::sharedSession().endSession(); });
    });
}

void QKDocument::_cloudAccountSignedOut()
{
    m_rurureruCloudAccountName.clear();
    stopEndSessionPolling();
    // The saved error goes as well; otherwise windowControllerDidLoadNib would restore it the next
    // time a window loads.
    RurureruSyncState::sharedState().syncConfiguration().clearHaltingErrorAndRemoveFromUserDefaults();
    RurureruSyncState::sharedState().setRurureruCloudStatus(LCSyncStatus::statusUnauthorized());
}

// The database manager's answers

void QKDocument::didOpenDatabase(VeilDBManager& manager)
{
    const int version = manager.schemaVersion();
    if (version != SkeinSchemaManager::kCurrentSchemaVersion) {
        // A newer vault is refused by the schema manager (its exception fails the open), so a
        // vault is never taken down to an older schema.
        if (version < SkeinSchemaManager::kCurrentSchemaVersion)
            QVLog(QStringLiteral("Upgrading databases, found old version %1").arg(version));
        // Runs before anything else here touches the vault. An exception leaves the function at
        // this point, so the unlock below is never queued for a vault whose schema could not be
        // brought up to date.
        SkeinSchemaManager(manager).migrate(SkeinSchemaManager::kCurrentSchemaVersion);
    }
    Dispatch::main([] { setApplicationLocked(false); });
    // Account names are fetched only for the document's own manager, because the methods below
    // read from that one.
    if (&manager == m_veilDBManager) {
        const QString syncType = UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey);
        if (syncType == QKSyncTypeDrive)
            _initializeDriveService();
        else if (syncType == QKSyncTypeDropbox)
            _initializeDropboxService();
    }
    _fixSecurePreferencesWithoutIds();
    QVDatabaseCorrector::sharedCorrector().runCorrectionOfTypeIfNeeded(1, manager);
}

void QKDocument::didCreateDatabase(VeilDBManager& manager)
{
    // The schema must be in place first, since the initial and sample data are inserted into its
    // tables.
    SkeinSchemaManager(manager).migrate(SkeinSchemaManager::kCurrentSchemaVersion);
    QVSession::sharedSession().startSession();
    // When set, the caller has to run the two install methods itself. The migration and the
    // session start have already happened by then.
    if (m_defersInstallingInitialData)
        return;
    installInitialDataForVeilDBManager(manager);
    installSampleDataForVeilDBManager(manager);
}

void QKDocument::installInitialDataForVeilDBManager(VeilDBManager& manager)
{
    SkeinSchemaManager(manager).installInitialData();
}

void QKDocument::installSampleDataForVeilDBManager(VeilDBManager& manager)
{
    SkeinSchemaManager schema(manager);
    // The translated SQL is set on this one schema object, so installSampleData must be called on
    // the same object and after it.
    schema.setInitialDataSQL(translateRurureruInitialData(SkeinSchemaManager::bundledInitialDataSQL()));
    schema.installSampleData();
}

QString QKDocument::translateRurureruInitialData(const QString& sql)
{
    // The translated text always lands inside an SQL literal with its quotes doubled.
    return SkeinSchemaManager::translateInitialData(sql, [](const QString& key) {
        // The byte array is kept in a variable because constData() points into it while L looks
        // the key up.
        const QByteArray utf8 = key.toUtf8();
        return L(utf8.constData());
    });
}

void QKDocument::didEncounterDatabaseError(const Error& error)
{
    QVLog(QStringLiteral("Database error reported, application will terminate: %1")
              .arg(error.localizedDescription()));
    terminateAfterCriticalAlert(L("Rurureru encountered a database error and will close."),
                                L("The error has been logged, try re-starting the application."));
}

void QKDocument::didEncounterRekeyError()
{
    QVLog("Error occurred during re-key, application will terminate.");
    terminateAfterCriticalAlert(
        L("An error occured while re-keying the database."),
        L("Please re-start the application and use your previous password to login."));
}

void QKDocument::databaseWasReplaced(VeilDBManager&)
{
    QVLog("The vault was re-keyed by another program; locking");
    // Reported from the database's thread while it holds the connection: the lock and the
    // notice run on the main queue.
    QPointer<QKDocument> self(this);
    // Passed on as the completion of the lock, so the user reads the notice only after the vault
    // is closed to view. It posts to the main queue itself and so does not depend on the thread
    // that calls it.
    auto notice = [self] {
        Dispatch::main([self] {
            if (self)
                self->_showVaultReplacedNotice();
        });
    };
    // The delegate locks the whole application; without one, only this document's interface is
    // locked.
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->lockApplicationWithCompletion(notice);
        return;
    }
    Dispatch::main([self, notice] {
        if (self)
            self->lockInterfaceWithCompletion(notice);
    });
}

void QKDocument::_showVaultReplacedNotice()
{
    // The alert lives on the heap with the window as its parent, because a sheet is still open
    // when this function returns.
    auto* alert = new Alert(windowForSheet());
    alert->setAlertStyle(Alert::Style::Informational);
    alert->setMessageText(L("The master password was changed by another program."));
    alert->setInformativeText(L("Rurureru locked the vault. Unlock it with the new master password."));
    alert->addButton(L("OK"));
    alert->beginSheetModalForWindow(windowForSheet(), {});
}

void QKDocument::terminateAfterCriticalAlert(const QString& message, const QString& informative)
{
    // Reported from the database's own thread: the alert belongs on the GUI thread.
    Dispatch::main([message, informative] {
        // The block holds copies of the texts and no pointer to the document, so it works even if
        // the document is gone. runModal waits for the user, so the program ends with exit code 1
        // only after the message was dismissed.
        Alert alert;
        alert.setAlertStyle(Alert::Style::Critical);
        alert.setMessageText(message);
        alert.setInformativeText(informative);
        alert.addButton(L("OK"));
        alert.runModal();
        terminateApplication(1);
    });
}

// A one-time repair of the preferences table: it removes competing autolock rows, gives every row
// an id and then drops exact duplicates. The order of the statements matters.
void QKDocument::_fixSecurePreferencesWithoutIds()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QKPreferenceIDFixKey))
        return;
    const QString scope = VeilDBManager::applicationIdentifier();
    // Of several values for one preference, only the smallest stays: with the integers 300, 600
    // and 900 stored, the rows for 600 and 900 go. Rows that share the smallest value all survive
    // this step and are left to the last DELETE. Scope and name are each bound twice, for the
    // outer and the inner query.
    const QString keepSmallest =
        QStringLiteral("DELETE FROM preferences WHERE scope = ? AND name = ? and value NOT IN "
                       "(SELECT MIN(CAST(value AS INT)) FROM preferences WHERE scope = ? AND name = ?);");
    VeilDBManager& manager = *m_veilDBManager;
    // One transaction: a failing statement leaves the table as it was, and the fix runs again.
    DatabaseTransaction transaction(manager);
    // Must come before keepSmallest runs for the duration. With 1 and 300 stored, the minimum
    // would otherwise be 1 and the real duration would be deleted.
    manager.execute(
        QStringLiteral("DELETE FROM preferences WHERE scope = ? AND name = ? AND (value = 0 OR value = 1);"),
        {scope, QKAutolockTimerDurationPreferenceKey});
    manager.execute(keepSmallest,
                    {scope, QKAutolockEnabledPreferenceKey, scope, QKAutolockEnabledPreferenceKey});
    manager.execute(keepSmallest, {scope, QKAutolockTimerDurationPreferenceKey, scope,
                                   QKAutolockTimerDurationPreferenceKey});
    // Needed before the next DELETE: in SQL a NULL id is neither in nor not in a list, so such a
    // row would never be removed. randomblob is evaluated for each row and gives 32 hexadecimal
    // digits.
    manager.execute(
        QStringLiteral("UPDATE preferences SET id = lower(hex(randomblob(16))) WHERE id IS NULL;"));
    // Keeps the row with the smallest id for each name, scope and value. Unlike the deletions
    // above, it covers the whole table.
    manager.execute(QStringLiteral("DELETE FROM preferences WHERE id NOT IN (SELECT MIN(id) FROM preferences "
                                   "GROUP BY name, scope, value);"));
    transaction.commit();
    // Set only after the commit, so an exception in any statement leaves the flag unset.
    defaults.setBool(true, QKPreferenceIDFixKey);
}

// Loaded data

void QKDocument::loadData()
{
    // Each list is fetched and sorted in a local before it replaces the member. If the categories
    // fail to load, the modes are already new while the categories and types keep their former
    // contents.
    try {
        QList<DMMode> modes = DMMode::getModes();
        sortByName<DMMode>(modes, [](const DMMode& mode) { return mode.name(); });
        m_modes = modes;
        QList<DMCategoryPtr> categories = DMCategory::getCategories();
        sortByName<DMCategoryPtr>(categories, [](const DMCategoryPtr& category) { return category->name(); });
        m_categories = categories;
        loadTypes();
    } catch (const RurureruException& exception) {
        QVLog(QStringLiteral("WARNING: Execption caught while loading data from database: %1")
                  .arg(exception.message()));
        Alert alert(windowForSheet());
        alert.setMessageText(L("Error: unable to load database"));
        alert.setInformativeText(
            L("Rurureru was unable to load your data, consider quitting or restoring from "
              "backup. Underlying error: %1")
                .arg(exception.message()));
        alert.addButton(L("Dismiss"));
        alert.runModal();
    }
    // Runs after a failure as well, so the window shows whatever lists the document now holds.
    if (EditWindowController* editWindow = editWindowController())
        editWindow->reloadData();
}

void QKDocument::loadTypes()
{
    _loadTypesForSortOrder(int(UserDefaults::standardUserDefaults().integerForKey(QKCustomizeLabelsSortKey)));
}

// Zero sorts by name, anything else by falling frequency. Frequencies 2, 7, 7 become 7, 7, 2, and
// the two equal types stay in the order getTypes gave them. The descriptor records the same order
// for those who read it.
void QKDocument::_loadTypesForSortOrder(int sortOrder)
{
    QKTypesSortDescriptor descriptor;
    QList<DMTypePtr> types;
    if (sortOrder != 0) {
        types = DMType::getTypes();
        std::stable_sort(types.begin(), types.end(), [](const DMTypePtr& a, const DMTypePtr& b) {
            return a->frequency() > b->frequency();
        });
        descriptor = {QStringLiteral("frequency"), false};
    } else {
        types = DMType::getTypesAlphabeticalSort();
        sortByName<DMTypePtr>(types, [](const DMTypePtr& type) { return type->name(); });
        descriptor = {QStringLiteral("name"), true};
    }
    // Remembered so that _settingsChanged reloads the types only when the setting has really
    // changed.
    m_typesSortOrder = sortOrder;
    m_typesSortDescriptors = {descriptor};
    setTypes(types);
}

void QKDocument::_settingsChanged(const Notification& notification)
{
    (void)notification;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QString syncType = defaults.stringForKey(QKSyncTypePreferenceKey);
    const bool syncFlag = defaults.boolForKey(QVBackgroundSyncShouldPushKey);
    // The notification tells of a change to any setting, so the sync setup runs only when one of
    // these two values differs from the cached one.
    if (syncType != m_currentSyncType || syncFlag != m_currentSyncFlag) {
        // Stored before any work is queued, so a second notification with the same values does not
        // start the service again.
        m_currentSyncType = syncType;
        m_currentSyncFlag = syncFlag;
        QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
        configuration.setEnabled(syncFlag);
        configuration.setSyncTypeMacPreferenceKey(syncType);
        QPointer<QKDocument> self(this);
        if (syncType == QKSyncTypeDropbox)
            Dispatch::main([self] {
                if (self)
                    self->_initializeDropboxService();
            });
        else if (syncType == QKSyncTypeDrive)
            Dispatch::main([self] {
                if (self)
                    self->_initializeDriveService();
            });
        else if (syncType == QKSyncTypeQuorvat)
            Dispatch::main([self] {
                if (self)
                    self->_initializeRurureruCloudService();
            });
    }
    QPointer<QKDocument> self(this);
    Dispatch::main([self] {
        // Sorting the types means reading them from the vault, so nothing happens while locked.
        // m_typesSortOrder then keeps its old value, and the next loadTypes reads the setting
        // afresh.
        if (!self || applicationIsLocked())
            return;
        UserDefaults& settings = UserDefaults::standardUserDefaults();
        const int sortOrder = int(settings.integerForKey(QKCustomizeLabelsSortKey));
        if (sortOrder != self->m_typesSortOrder)
            self->_loadTypesForSortOrder(sortOrder);
        const int journalSort = int(settings.integerForKey(QKJournalSortPreferenceKey));
        if (journalSort != self->m_journalSortType) {
            self->m_journalSortType = journalSort;
            // Re-sorts the Journal at once when it is shown; a reload would keep the old order.
            if (EditWindowController* editWindow = self->editWindowController())
                editWindow->updateJournalSort();
        }
    });
}

// Sync services: the cached account names of the transports.

void QKDocument::_initializeDriveService()
{
    QPointer<QKDocument> self(this);
    // didOpenDatabase calls this directly and _settingsChanged from the main queue; posting here
    // makes the name load on the main queue in both cases.
    Dispatch::main([self] {
        if (self)
            self->_loadCloudDriveAccountName(QKSyncTypeDrive);
    });
}

void QKDocument::_initializeDropboxService()
{
    QPointer<QKDocument> self(this);
    Dispatch::main([self] {
        if (self)
            self->_loadCloudDriveAccountName(QKSyncTypeDropbox);
    });
}

void QKDocument::_initializeRurureruCloudService()
{
    // A name already known is not read again. _cloudAccountSignedOut empties it, which lets the
    // next call fetch it.
    if (!m_rurureruCloudAccountName.isEmpty())
        return;
    QPointer<QKDocument> self(this);
    Dispatch::main([self] {
        // Checked when the block runs, because the vault may have been locked since it was queued,
        // and the name is read from the vault.
        if (!self || applicationIsLocked() || !self->m_veilDBManager->isDatabaseUnlocked())
            return;
        self->m_rurureruCloudAccountName = self->m_veilDBManager->getSyncUsername();
    });
}

} // namespace rr

namespace rr {

// The main window's questions

void QKDocument::setIsLocked(bool locked)
{
    setApplicationLocked(locked);
}

bool QKDocument::isVaultLocked() const
{
    return applicationIsLocked();
}

bool QKDocument::isApplicationLocked() const
{
    return applicationIsLocked();
}

bool QKDocument::syncInProgress() const
{
    return m_syncController && m_syncController->syncInProgress();
}

void QKDocument::lockApplication()
{
    // The delegate locks the application as a whole; lockInterface is the fallback for this
    // document alone.
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->lockApplication();
    else
        lockInterface();
}

void QKDocument::challengeAuthorization(QWidget* window, const QString& prompt,
                                        std::function<void(bool proved)> completion)
{
    QKAuthorizationChallenge::authorizationChallengeFromWindow(
        window, prompt, [completion = std::move(completion)](const QVAuthorizationResult& result) {
            // Every status other than Success counts as not proved. The completion is called
            // without a test, so callers must pass a real function.
            completion(result.status() == QVAuthorizationResult::Success);
        });
}

bool QKDocument::applicationLaunchedAgent() const
{
    const AppDelegate* delegate = AppDelegate::shared();
    // A missing delegate means "no" here, whereas applicationIsLocked takes it as "yes".
    return delegate && delegate->applicationLaunchedAgent();
}

} // namespace rr
