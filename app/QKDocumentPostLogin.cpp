#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "app/AppKeys.h"
#include "app/QKSetupViewController.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionApplyDelegate.h"
#include "frameworks/CoreRurureru/RemoteMessageService.h"
#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"
#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>

namespace rr {

namespace {

// The store build: no getting-started window there.
constexpr unsigned kStoreBuildVariant = 2;

int rowOfCategory(const EditWindowController& editWindow, const QString& categoryKey)
{
    const QList<DMCategoryPtr>& categories = editWindow.categories();
    for (int index = 0; index < categories.size(); ++index) {
        if (categories.at(index)->key() == categoryKey)
            return EditWindowController::kFirstCategoryRow + index;
    }
    return -1;
}

DMEntryPtr listedEntry(const EditWindowController& editWindow, const QString& key)
{
    for (const DMEntryPtr& entry : editWindow.entries()) {
        if (entry->key() == key)
            return entry;
    }
    return nullptr;
}

} // namespace

QKPostLoginServices& QKDocument::postLoginServices() const
{
    return m_postLoginServices ? *m_postLoginServices : *m_ownPostLoginServices;
}

void QKDocument::observePostLoginNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto observe = [&](const QString& name, void (QKDocument::*handler)(const Notification&)) {
        center.addObserver(this, name, nullptr,
                           [this, handler](const Notification& n) { (this->*handler)(n); });
    };
    observe(EWCPostLoginCompleteNotificationName, &QKDocument::_windowControllerPostLoginPromptsComplete);
    observe(QKEntryFieldsChangedNotification, &QKDocument::_entryFieldsChanged);
    observe(QKDatabaseMutatedOutsideOfModelNotification,
            &QKDocument::_databaseMutatedOutsideOfDataModelChanges);
}

// The main window's answers

void QKDocument::loginComplete(EditWindowController* controller)
{
    (void)controller;
    _postLogin();
}

namespace {

// Hands the end of first-run setup to the main window; lives as long as the setup controller.
class SetupHandOff : public QObject, public QKSetupViewControllerDelegate {
  public:
    SetupHandOff(QKSetupViewController* setup, std::function<void()> finished)
        : QObject(setup), m_finished(std::move(finished))
    {
    }
    void setupViewControllerDidFinish(QKSetupViewController* controller,
                                      const QVariantMap& configuration) override
    {
        (void)controller;
        (void)configuration;
        if (m_finished)
            m_finished();
    }

  private:
    std::function<void()> m_finished;
};

} // namespace

ViewController* QKDocument::makeSetupViewController(QObject* parent, std::function<void()> setupFinished)
{
    auto* setup = new QKSetupViewController(parent);
    setup->setDelegate(new SetupHandOff(setup, std::move(setupFinished)));
    return setup;
}

void QKDocument::setupComplete()
{
    setIsLocked(false);
    // A new vault locks when idle or with the screen from its first session on, not only after the
    // next unlock.
    startLockingWhenIdle();
    loadData();
    if (UserDefaults::standardUserDefaults().stringForKey(QKSyncTypePreferenceKey) == QKSyncTypeWiFi)
        m_syncController->startSyncService();
    m_syncController->startObservingNotifications();
    postLoginServices().setupSyncConfigurationRurureruCloudAuthSubAndEndSession();
    // The notice current at set-up is not shown to a new user later on.
    RemoteMessageService::fetchMessageWithCompletion([](const std::optional<RemoteMessage>& message) {
        if (message)
            RemoteMessageService::viewedMessage(*message);
    });
}

void QKDocument::loginFromHotKeyPanelController(QKHotKeyPanelController& controller)
{
    (void)controller;
    m_loggedInFromFetchling = true;
    // A hot-key launch opens the vault without its window controllers.
    if (!editWindowController())
        makeWindowControllers();
    EditWindowController* editWindow = editWindowController();
    if (!editWindow->isWindowLoaded())
        editWindow->window(); // loaded, never shown from here
    _postLogin();
    editWindow->reloadData();
    setIsLocked(false);
}

void QKDocument::startLockingWhenIdle()
{
    QKPostLoginServices& services = postLoginServices();
    if (UserDefaults::standardUserDefaults().boolForKey(QKPreferenceLockWithScreenKey))
        services.startObservingScreenSaverAndScreenLock();
    services.loadAutolockConfigurationAndStartTimer();
}

void QKDocument::_postLogin()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    QKPostLoginServices& services = postLoginServices();
    EditWindowController* editWindow = editWindowController();

    startLockingWhenIdle();

    QVSession& session = QVSession::sharedSession();
    session.startSession();
    // The main window shows the application of a large incoming change set.
    if (editWindow)
        session.setApplyDelegate(&editWindow->syncStatus());

    _insertStagedAutoFillWebsitesUsingDM(*m_veilDBManager);
    services.setupSyncConfigurationRurureruCloudAuthSubAndEndSession();
    if (editWindow && editWindow->isShowingLoginView())
        editWindow->showContentView();
    NotificationCenter::defaultCenter().post(QKApplicationDidUnlockNotification);

    // Read before loadData: showing the first record rewrites the row.
    const QString lastGUID = lastEntryGUID();
    loadData();

    if (defaults.stringForKey(QKSyncTypePreferenceKey) == QKSyncTypeWiFi)
        m_syncController->startSyncService();
    m_syncController->startObservingNotifications();
    services.checkForOldSyncSettings();

    if (!m_editEntryAfterLogin.isEmpty()) {
        const QString guid = m_editEntryAfterLogin;
        m_editEntryAfterLogin.clear();
        editEntryWithGUID(guid);
    } else {
        _selectEntryWithGUID(lastGUID);
        if (defaults.boolForKey(QKPreferenceDefaultFocusToSearchKey) && !m_loggedInFromFetchling) {
            QPointer<QKDocument> self(this);
            Dispatch::main([self] {
                EditWindowController* window = self ? self->editWindowController() : nullptr;
                if (window && window->searchField())
                    window->searchField()->setFocus(Qt::OtherFocusReason);
            });
        }
    }

    defaults.removeObjectForKey(
        QStringLiteral("NSConstraintBasedLayoutVisualizeMutuallyExclusiveConstraints"));
    QPointer<QKDocument> self(this);
    QVAutoFillStore::setupSharedStoreWithCompletion([self](QVAutoFillStore* store) {
        if (self)
            self->m_sharedAutoFillStore = store;
    });
    services.startEndSessionPolling();
    // An interactive login takes them up after its prompts; a hot-key launch has none.
    AppDelegate* delegate = AppDelegate::shared();
    if (delegate && delegate->applicationLaunchedAgent())
        delegate->takeUpRequestsHeldWhileLocked();
}

void QKDocument::_windowControllerPostLoginPromptsComplete(const Notification& notification)
{
    if (notification.userInfo().value(EWCPostLoginPromptShownKey).toBool())
        return;
    const AppDelegate* delegate = AppDelegate::shared();
    if (delegate && delegate->buildVariant() == kStoreBuildVariant)
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(QKDisplayGettingStartedWindowOnLaunchKey))
        return;
    // Cleared first: the window is offered once, whatever happens to it. Only a window that was
    // there to show uses the offer up.
    defaults.setBool(false, QKDisplayGettingStartedWindowOnLaunchKey);
    if (!postLoginServices().showFetchlingSetup())
        defaults.setBool(true, QKDisplayGettingStartedWindowOnLaunchKey);
}

// Web sites the AutoFill extension staged

void QKDocument::_insertStagedAutoFillWebsitesUsingDM(VeilDBManager& manager)
{
    QList<DMEntryPtr> merged;
    try {
        // One transaction on the database queue; rows of entries deleted since staging are dropped.
        merged = DMStagedAutoFillDatabase::merge(manager);
    } catch (const RurureruException& exception) {
        // Logging is enough: nothing was merged or lost, the staged file stays for the next unlock,
        // and the user started nothing here to hear back about.
        QVLog(
            QStringLiteral("The staged AutoFill web sites could not be merged: %1").arg(exception.message()));
        return;
    }
    if (merged.isEmpty())
        return;
    QVAutoFillStore::setupSharedStoreWithCompletion([merged](QVAutoFillStore* store) {
        store->saveRecordsForEntries(merged, [](bool success) {
            QVLog(QStringLiteral("Here's the result of adding the entry - %1").arg(int(success)));
        });
    });
}

void QKDocument::presentedSubitemDidChange(const QString& path)
{
    presentedSubitemDidChangeAtURL(QUrl::fromLocalFile(path));
}

void QKDocument::presentedSubitemDidChangeAtURL(const QUrl& url)
{
    const QFileInfo changed(url.toLocalFile());
    if (changed.fileName() != DMStagedAutoFillWebsitesDbName)
        return;
    // Our own removal after a merge is reported too; and while locked the next unlock merges.
    if (!changed.exists() || !m_veilDBManager->isDatabaseUnlocked())
        return;
    _insertStagedAutoFillWebsitesUsingDM(*m_veilDBManager);
    if (EditWindowController* editWindow = editWindowController())
        editWindow->entryViewController()->reloadData();
}

// The AutoFill credential store follows the vault

void QKDocument::_entryFieldsChanged(const Notification& notification)
{
    if (!m_sharedAutoFillStore)
        return;
    const DMEntryPtr oldEntry =
        notification.userInfo().value(QKEntryFieldsChangedOldEntryKey).value<DMEntryPtr>();
    const DMEntryPtr newEntry =
        notification.userInfo().value(QKEntryFieldsChangedNewEntryKey).value<DMEntryPtr>();
    if (oldEntry)
        m_sharedAutoFillStore->removeRecordsForEntries({oldEntry}, {});
    if (newEntry)
        m_sharedAutoFillStore->saveRecordsForEntries({newEntry}, {});
}

void QKDocument::_databaseMutatedOutsideOfDataModelChanges(const Notification& notification)
{
    (void)notification;
    if (m_sharedAutoFillStore)
        m_sharedAutoFillStore->clearStoreAndRefillWithCompletion({});
}

// Selecting a record by its key

QString QKDocument::lastEntryGUID()
{
    if (!m_veilDBManager->isDatabaseUnlocked())
        return {};
    try {
        return m_veilDBManager
            ->getScalar(QStringLiteral("SELECT value FROM preferences WHERE name = ? AND scope = ?;"),
                        {QKSettingLastEntryGUID, VeilDBManager::applicationIdentifier()})
            .toString();
    } catch (const DatabaseException& exception) {
        // Logging is enough: only the remembered selection is lost; the first category is shown.
        QVLog(QStringLiteral("The last selected entry could not be read: %1").arg(exception.message()));
        return {};
    }
}

void QKDocument::selectEntryWithGUID(const QString& guid)
{
    _selectEntryWithGUID(guid);
}

void QKDocument::_selectEntryWithGUID(const QString& guid)
{
    if (guid.isEmpty())
        return;
    DMEntryPtr entry;
    DMCategoryPtr category;
    try {
        entry = DMEntry::entryWithKey(guid);
        if (entry)
            category = entry->category();
    } catch (const DatabaseException& exception) {
        // Logging is enough: the window falls back to the first category that has entries.
        QVLog(QStringLiteral("The entry to select could not be read: %1").arg(exception.message()));
    }
    if (!entry || !category) {
        _selectFirstCategoryRowThatHasEntries();
        return;
    }
    const QString categoryKey = category->key();
    QPointer<QKDocument> self(this);
    Dispatch::main([self, guid, categoryKey] {
        EditWindowController* editWindow = self ? self->editWindowController() : nullptr;
        if (!editWindow)
            return;
        const int row = rowOfCategory(*editWindow, categoryKey);
        if (row < 0) {
            self->_selectFirstCategoryRowThatHasEntries();
            return;
        }
        editWindow->selectCategory(row);
        // The lists hold their own record objects: the entry is found again by its key.
        if (DMEntryPtr listed = listedEntry(*editWindow, guid))
            editWindow->selectEntry(listed);
    });
}

void QKDocument::_selectFirstCategoryRowThatHasEntries()
{
    EditWindowController* editWindow = editWindowController();
    if (!editWindow)
        return;
    // Categories sit below the four fixed rows and the heading, so the last category's row is
    // the number of categories plus four; the heading itself shows nothing.
    const int lastRow = EditWindowController::kFirstCategoryRow + int(m_categories.size()) - 1;
    for (int row = 0; row <= lastRow; ++row) {
        if (row == EditWindowController::CategoriesHeadingRow)
            continue;
        editWindow->selectCategory(row);
        if (!editWindow->entries().isEmpty())
            return;
    }
}

void QKDocument::editEntryWithGUID(const QString& guid)
{
    selectEntryWithGUID(guid);
    // The selection is queued: edit mode follows it, and only for the entry asked for.
    QPointer<QKDocument> self(this);
    Dispatch::main([self, guid] {
        EditWindowController* editWindow = self ? self->editWindowController() : nullptr;
        if (editWindow && editWindow->selectedEntry() && editWindow->selectedEntry()->key() == guid)
            editWindow->editEntry();
    });
}

// The hot-key panel

void QKDocument::launchHotKeyPanelController()
{
    _launchHotKeyPanelController();
}

void QKDocument::_launchHotKeyPanelController()
{
    // The panel's window stays above the others by itself (its window flags).
    EditWindowController* editWindow = editWindowController();
    if (editWindow && editWindow->isWindowLoaded() && !editWindow->window()->isVisible())
        hideMainWindowOnDeactivation();
    if (m_hotKeyPanelController->showWindowCalled())
        return; // already up: repeated presses leave it as it is
    m_hotKeyPanelController->setActivationTime(
        QKHKRegistrationManager::defaultManager().lastHotKeyPressTime());
    m_hotKeyPanelController->showWindow();
    m_hotKeyPanelController->setShowWindowCalled(true);
}

void QKDocument::hideMainWindowOnDeactivation()
{
    m_hideMainWindowOnDeactivation = true;
    if (m_deactivationConnection)
        return;
    m_deactivationConnection = QObject::connect(
        qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            EditWindowController* editWindow = editWindowController();
            if (!editWindow || !editWindow->isWindowLoaded())
                return;
            // Shown since (the panel's edit command, the Show Main Window command): it stays.
            if (editWindow->window()->isVisible() && state == Qt::ApplicationActive)
                m_hideMainWindowOnDeactivation = false;
            if (m_hideMainWindowOnDeactivation && state == Qt::ApplicationInactive)
                editWindow->window()->hide();
        });
}

void QKDocument::editEntryFromHotKeyPanel(const QString& guid)
{
    m_hideMainWindowOnDeactivation = false;
    if (AppDelegate* delegate = AppDelegate::shared()) {
        delegate->showMainWindow();
        delegate->editEntryWithGUID(guid);
    }
}

} // namespace rr
