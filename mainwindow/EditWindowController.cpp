/*
 * Builds the main window and swaps two views in its one layout slot: the lock screen and the
 * three-pane content, each losing its parent while the other shows. windowDidLoad starts on the
 * lock screen and lays the first-run setup over it when a new vault is due; showContentView and
 * showLoginView then pair each swap with the lock flag and a toolbar update. lockWindow clears the
 * editing state, search text and lists before it swaps back. The event filter turns activation,
 * window state changes and lock screen resizes into calls here. Login actions and the lists' work
 * go to the collaborator members.
 */
#include "mainwindow/EditWindowController.h"

#include "editing/QKEditCategorySheetController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/CoreRurureru/QVMacAlertController.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowAttachments.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKListModels.h"
#include "mainwindow/QKLoginView.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "sync/QKBackupSyncKeyReminder.h"
#include "uikit/PaintedTextCaches.h"
#include <QTableWidget>

#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

namespace {

// User default that marks the old Drive account as removed. It is set after the delete has
// succeeded, so an attempt that stops earlier leaves it unset and is repeated.
const QString kDisconnectedOldDriveScopeKey = QStringLiteral("QKDisconnectedOldDriveScopeKey");
} // namespace

EditWindowController::EditWindowController(const QString& windowNibName, QObject* parent)
    : WindowController(windowNibName, parent)
{
}

// Everything here runs in the body, while all the members still exist; the views may be null if
// the window was never made, hence the checks.
EditWindowController::~EditWindowController()
{
    m_editMode.dropSavesAwaitingReport();
    // The window outlives this part of the controller: its lists must no longer reach it.
    m_lists.detach();
    for (QKTableView* list : {m_categoriesView, m_entriesView})
        if (list)
            list->disconnect(this);
    if (m_searchField)
        m_searchField->disconnect(this);
    // The view not shown in the window has no parent.
    if (m_contentView && !m_contentView->parent())
        delete m_contentView;
    // The pane deletes its view after this part is gone.
    if (QWidget* loginView = m_loginPane.view())
        loginView->removeEventFilter(this);
}

QString EditWindowController::windowTitleForDocumentDisplayName(const QString& displayName)
{
    (void)displayName;
    return L("Rurureru");
}

// ---------------------------------------------------------------------------------------------
// Window layout

QWidget* EditWindowController::makeWindow()
{
    // Neither view enters the layout here: windowDidLoad does that through showLoginView, and
    // placeInWindow needs m_windowLayout and its host widget for it.
    m_window = new QMainWindow;
    m_window->setObjectName(QStringLiteral("EditWindow"));
    m_window->setWindowTitle(windowTitleForDocumentDisplayName(QString()));
    m_window->setMinimumSize(700, 450);
    m_window->resize(1000, 640);
    auto* host = new QWidget(m_window);
    host->setObjectName(QStringLiteral("windowContentView"));
    m_windowLayout = new QVBoxLayout(host);
    m_windowLayout->setContentsMargins(0, 0, 0, 0);
    m_window->setCentralWidget(host);

    m_contentView = makeContentView();
    makeLoginView();
    // Installed once both views exist, because the filter reads the login pane's view and passes
    // window events on to it.
    m_window->installEventFilter(this);
    return m_window;
}

QWidget* EditWindowController::makeContentView()
{
    // Made without a parent, so it stays out of the window until showContentView places it; a
    // window closed without an unlock leaves it for the destructor to delete.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("contentView"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    m_searchField = new QLineEdit(content);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(L("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMaximumWidth(250);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->addStretch(1);
    searchRow->addWidget(m_searchField);
    layout->addLayout(searchRow);

    m_splitView = new QSplitter(Qt::Horizontal, content);
    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_splitView->setChildrenCollapsible(false);
    layout->addWidget(m_splitView, 1);

    // The order of insertion fixes the pane indexes used below: 0 is the source list, 1 the entry
    // list, 2 the detail panel.
    m_categoriesView = m_lists.makeSourceList(m_splitView);
    m_splitView->addWidget(m_categoriesView);
    m_splitView->addWidget(m_lists.makeEntryList(m_splitView));
    // The widget that makeEntryList returns goes into the splitter, while the table itself is
    // fetched separately, and only after that call has made it.
    m_entriesView = m_lists.entryListView();
    m_lists.makeSearchScopeMenu(m_searchField, m_window);

    m_splitViewEntryPanel = new QWidget(m_splitView);
    m_splitViewEntryPanel->setObjectName(QStringLiteral("splitViewEntryPanel"));
    m_splitViewEntryPanel->setMinimumWidth(250);
    auto* panelLayout = new QVBoxLayout(m_splitViewEntryPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(m_detailPane.makeView(m_splitViewEntryPanel));

    for (int pane = 0; pane < 3; ++pane)
        m_splitView->setCollapsible(pane, false);
    // Only the detail panel stretches. The sizes add up to the window's first width, 200 + 260 +
    // 540 = 1000; widening the window to 1200 gives the extra 200 or so to the detail panel and
    // leaves the lists as they were.
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 0);
    m_splitView->setStretchFactor(2, 1);
    m_splitView->setSizes({200, 260, 540});

    return content;
}

QWidget* EditWindowController::makeLoginView()
{
    QWidget* loginView = m_loginPane.makeView();
    // Watched for its Resize events, so that a setup view laid over it keeps covering it.
    loginView->installEventFilter(this);
    return loginView;
}

void EditWindowController::windowDidLoad()
{
    setWindowFrameAutosaveName(QStringLiteral("EditWindowAutosaveFrame"));
    QKEntryViewController* entryEditor = entryViewController();
    // The editor gets its document, controller and attachment services before the document hears
    // that the window has loaded.
    entryEditor->setDocument(document());
    entryEditor->setWindowController(this);
    entryEditor->setAttachmentServices(&MainWindowAttachments::of(*this));
    if (document())
        document()->windowControllerDidLoadNib(this);
    updateJournalSort();
    QWidget::setTabOrder(m_searchField, m_categoriesView);
    QWidget::setTabOrder(m_entriesView, entryEditor->fieldsView());
    m_loginPane.errorLabel()->clear();
    m_toolbar.install();
    m_menus.install(m_window, m_entriesView, m_categoriesView);
    m_syncStatus.install();
    // Follows the toolbar and sync status installation, since it updates the toolbar, and precedes
    // showSetupView, whose view becomes a child of the lock screen.
    showLoginView();
    if (m_setupNewDatabase)
        showSetupView();
}

void EditWindowController::windowWillClose()
{
    if (m_loginDelegate)
        m_loginDelegate->lockAndClose();
}

bool EditWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        windowDidBecomeMain();
    if (watched == m_window && event->type() == QEvent::WindowStateChange)
        windowStateDidChange(event);
    QWidget* loginView = m_loginPane.view();
    // A Resize event arrives after the widget has taken its new geometry, so rect() is already the
    // new size. The parent test ends this once setupFinished has detached the setup view.
    if (watched == loginView && event->type() == QEvent::Resize && m_setupViewController &&
        m_setupViewController->isViewLoaded() && m_setupViewController->view()->parent() == loginView)
        m_setupViewController->view()->setGeometry(loginView->rect());
    // The events above are only observed: they still go on to the base class and, unless it stops
    // them, to the widget.
    return WindowController::eventFilter(watched, event);
}

bool EditWindowController::canEditEntry() const
{
    // Row 0 is a valid selection, so the test is >= 0; before the content view is made there is no
    // list and the answer is false.
    return m_entriesView && m_entriesView->selectedRow() >= 0;
}

void EditWindowController::setCanEditEntry(bool canEdit)
{
    // Derived from the entry list's selection; setting it only asks observers to look again.
    (void)canEdit;
}

// ---------------------------------------------------------------------------------------------
// Lock screen and content

void EditWindowController::placeInWindow(QWidget* shown, QWidget* hidden)
{
    // Called for its effect, not its result: m_windowLayout, used below, exists only after
    // makeWindow has run.
    window();
    // A view without a parent is already out, so a repeated call skips this. Once the parent is
    // cleared, destroying the window no longer deletes the view.
    if (hidden && hidden->parent()) {
        m_windowLayout->removeWidget(hidden);
        hidden->hide();
        hidden->setParent(nullptr);
    }
    if (shown->parent() != m_windowLayout->parentWidget()) {
        shown->setParent(m_windowLayout->parentWidget());
        m_windowLayout->addWidget(shown);
    }
    // Needed even for a view that was visible before, because setParent hides a widget.
    shown->show();
}

bool EditWindowController::isShowingLoginView() const
{
    return m_loginPane.isShown();
}

void EditWindowController::showLoginView()
{
    // The swap comes first and the toolbar last, so that the toolbar updates when both the shown
    // view and the lock flag have their new state.
    placeInWindow(m_loginPane.view(), m_contentView);
    m_loginPane.didShow();
    setApplicationLocked(true);
    m_toolbar.updateShown();
}

void EditWindowController::showContentView()
{
    placeInWindow(m_contentView, m_loginPane.view());
    setApplicationLocked(false);
    m_toolbar.updateShown();
    m_syncStatus.refresh();
}

// The order matters: edit mode ends while the edited record is still loaded, then the lists are
// drained, then the lock screen replaces the content.
void EditWindowController::lockWindow()
{
    setIgnoreTouchedAt(0);
    setIsEditing(false);
    if (m_searchField) {
        // Clearing the field is not the user ending a search. setText also drops the undo
        // history, which would keep the search text past the lock.
        const QSignalBlocker blocker(m_searchField);
        m_searchField->setText(QString());
    }
    drainData();
    // The category sheet is made once and kept: it must not keep the last name it showed.
    if (m_editCategorySheetController)
        m_editCategorySheetController->setCategory(nullptr);
    // Must precede showLoginView, which takes the content view out of the window passed here;
    // until then the lists and editors are still among its children.
    dropPaintedTextCaches(window());
    showLoginView();
    m_syncStatus.refresh();
    m_loginPane.focusOnPasswordField();
}

void EditWindowController::setApplicationLocked(bool locked)
{
    // Without a delegate the flag is left alone, though the views still swap.
    if (m_loginDelegate)
        m_loginDelegate->setIsLocked(locked);
}

void EditWindowController::showSetupView()
{
    // Made once and reused by later calls; if it has been deleted meanwhile, the QPointer reads
    // null and another is made.
    if (!m_setupViewController && m_loginDelegate) {
        // The completion may run after this controller is gone, so it holds a guarded pointer
        // instead of capturing this.
        QPointer<EditWindowController> window(this);
        m_setupViewController = m_loginDelegate->makeSetupViewController(this, [window] {
            if (window)
                window->setupViewControllerDidFinish();
        });
    }
    // Checked before the login controls are hidden, so a failure here leaves a usable lock screen.
    if (!m_setupViewController) {
        QVLog(QStringLiteral("First-run setup cannot be shown: nothing provides its screens"));
        return;
    }
    QWidget* setupView = m_setupViewController->view();
    // The lock screen under the setup must not take the focus or the keys meanwhile.
    m_loginPane.controlsView()->hide();
    setupView->setParent(m_loginPane.view());
    setupView->setGeometry(m_loginPane.view()->rect());
    setupView->raise();
    setupView->show();
}

void EditWindowController::setupViewControllerDidFinish()
{
    setupFinished();
}

void EditWindowController::setupFinished()
{
    // Cleared before the content shows: checkIfInSetupMode answers from it, and
    // windowDidBecomeMain ignores activation while it is set.
    m_setupNewDatabase = false;
    if (m_setupViewController && m_setupViewController->isViewLoaded()) {
        m_setupViewController->view()->hide();
        // Detached so that the next lock does not bring the setup back on top of the lock screen.
        m_setupViewController->view()->setParent(nullptr);
    }
    // Undoes the hiding in showSetupView; without it the next lock would show no password field or
    // buttons.
    if (QWidget* controls = m_loginPane.controlsView())
        controls->show();
    showContentView();
    if (m_loginDelegate)
        m_loginDelegate->setupComplete();
    // Synchronous, so categories() is already filled for the selection that follows.
    reloadData();
    // The first category, when the new vault has one.
    if (!categories().isEmpty())
        selectCategory(kFirstCategoryRow);
    // The new vault's records go to the sync engine.
    QVSession::sharedSession().endSession();
    QPointer<EditWindowController> self(this);
    const QString queued = m_syncStatus.queuedPopoverText();
    if (!queued.isEmpty()) {
        // Cleared before the popover is queued, so the text is presented once; the timer's lambda
        // keeps its own copy.
        m_syncStatus.setQueuedPopoverText(QString());
        QTimer::singleShot(0, this, [self, queued] {
            if (self)
                self->m_syncStatus.presentPopoverWithText(queued);
        });
    }
    // Queued, so that the window shows its content first: a new key (its backup still due) or
    // none gets the tutorials; a key brought in from another device without the cloud asks how
    // to sync.
    bool syncKeyExists = false;
    // Stays false when there is no delegate or the vault is not unlocked, which leads to the
    // tutorials below.
    if (m_loginDelegate && m_loginDelegate->veilDBManager().isDatabaseUnlocked())
        syncKeyExists = QVSessionSyncKeyHelper::syncKeyExists(m_loginDelegate->veilDBManager());
    // Any stored reminder date counts as pending, whether or not it has passed.
    const bool backupReminderPending =
        !UserDefaults::standardUserDefaults()
             .objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey)
             .isNull();
    // A key with a reminder date gets the tutorials, as does no key at all. A key without a date
    // gets the sync question if the session client is not authorized, and nothing if it is.
    if (!syncKeyExists || backupReminderPending) {
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->_presentGettingStartedLinkTitleBarAccessory();
        });
    } else if (!QVSession::sharedSession().sessionClient().isAuthorized()) {
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->_promptToSelectSyncService();
        });
    }
    disconnectDriveScopeIfNeeded();
}

void EditWindowController::_promptToSelectSyncService()
{
    QVMacAlertController alert(L("Select a Sync Service to Sync your Rurureru Data Manually"),
                               L("After sync, consider switching to Rurureru Cloud to experience automatic "
                                 "background sync on all platforms."));
    alert.setImageName(QStringLiteral("RurureruCircularLogo"));
    alert.addAction(QVAlertAction::actionWithTitle(L("Dismiss"), QVAlertAction::Cancel));
    QPointer<EditWindowController> self(this);
    alert.addAction(
        QVAlertAction::actionWithTitle(L("Select Sync Service"), QVAlertAction::Emphasized, [self] {
            // Queued so that the preferences open after the alert's handler has returned, not from
            // inside it.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->m_hosts.showSyncPreferences();
            });
        }));
    alert.setWindow(window());
    alert.presentAlert();
}

void EditWindowController::disconnectDriveScopeIfNeeded()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Leaving here for want of a delegate, or below because the vault is locked, does not set the
    // flag, so a later call can still do the work.
    if (defaults.boolForKey(kDisconnectedOldDriveScopeKey) || !m_loginDelegate)
        return;
    VeilDBManager& manager = m_loginDelegate->veilDBManager();
    if (!manager.isDatabaseUnlocked())
        return;
    m_loginDelegate->setDriveAccountName(QString());
    try {
        manager.execute(QStringLiteral("DELETE FROM preferences WHERE name = ?;"),
                        {QKGoogleDriveAccountNameKey});
    } catch (const DatabaseException& exception) {
        // Tried again after the next login.
        QVLog(QStringLiteral("Could not remove the old Google Drive account: %1").arg(exception.message()));
        return;
    }
    // Reached only when the statement ran without an exception. Deleting no row is a success too,
    // so a vault that never had such an account is also marked as done.
    defaults.setBool(true, kDisconnectedOldDriveScopeKey);
}

// ---------------------------------------------------------------------------------------------
// Login pane

void EditWindowController::login()
{
    m_loginPane.login();
}

void EditWindowController::biometricLoginPrompt()
{
    m_loginPane.presentBiometricPrompt();
}

void EditWindowController::toggleLoginOptions()
{
    m_loginPane.toggleLoginOptions();
}

void EditWindowController::recoverDb()
{
    m_loginPane.recoverDb();
}

void EditWindowController::togglePasswordMask()
{
    m_loginPane.togglePasswordMask();
}

void EditWindowController::windowDidBecomeMain()
{
    // During setup the login controls are hidden under the setup view, so activation must not
    // start a prompt or move the focus to them.
    if (m_setupNewDatabase)
        return;
    m_loginPane.windowDidBecomeMain();
}

} // namespace rr
