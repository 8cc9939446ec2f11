#include "mainwindow/EditWindowController.h"

#include "editing/QKEditCategorySheetController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"
#include "frameworks/CoreRurureru/PasswordReminderManager.h"
#include "frameworks/CoreRurureru/QVMacAlertController.h"
#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKDatabaseRecovery.h"
#include "mainwindow/QKListModels.h"
#include "mainwindow/QKLoginView.h"
#include "mainwindow/QVEntryInfoPanelController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/PaintedTextCaches.h"
#include "uikit/QKButton.h"
#include "uikit/QKMaskToggleView.h"
#include "uikit/QKSecondaryColorButton.h"
#include "uikit/QKSpinner.h"
#include <QTableWidget>

#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

namespace {

const QString kDisconnectedOldDriveScopeKey = QStringLiteral("QKDisconnectedOldDriveScopeKey");
const QString kTouchIDKeychainAccountName = QStringLiteral("QKTouchIDKeychainAccountName");

// Biometric settings count only when stored as a number.
bool numberDefault(const QString& key)
{
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toBool();
    default:
        return false;
    }
}

} // namespace

EditWindowController::EditWindowController(const QString& windowNibName, QObject* parent)
    : WindowController(windowNibName, parent),
      m_entryViewController(new QKEntryViewController(QStringLiteral("EntryView"), this))
{
    m_entryViewController->setEditingDelegate(this);
}

EditWindowController::~EditWindowController()
{
    // The window outlives this part of the controller: its lists must no longer reach it.
    for (QKTableView* list : {m_categoriesView, m_entriesView}) {
        if (!list)
            continue;
        list->disconnect(this);
        list->setResponder(nullptr);
        list->setModel(nullptr);
    }
    if (m_searchField)
        m_searchField->disconnect(this);
    // The view not shown in the window has no parent.
    if (m_contentView && !m_contentView->parent())
        delete m_contentView;
    if (m_loginView && !m_loginView->parent())
        delete m_loginView;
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
    m_loginView = makeLoginView();
    m_window->installEventFilter(this);
    return m_window;
}

QWidget* EditWindowController::makeContentView()
{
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

    m_splitView->addWidget(makeSourceList(m_splitView));
    m_splitView->addWidget(makeEntryList(m_splitView));
    makeSearchScopeMenu();

    m_splitViewEntryPanel = new QWidget(m_splitView);
    m_splitViewEntryPanel->setObjectName(QStringLiteral("splitViewEntryPanel"));
    m_splitViewEntryPanel->setMinimumWidth(250);
    auto* panelLayout = new QVBoxLayout(m_splitViewEntryPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_detailStack = new QStackedWidget(m_splitViewEntryPanel);
    panelLayout->addWidget(m_detailStack);
    auto* noEntry = new QLabel(L("No Entry Selected"), m_detailStack);
    noEntry->setObjectName(QStringLiteral("noEntryView"));
    noEntry->setAlignment(Qt::AlignCenter);
    noEntry->setEnabled(false);
    m_noEntryView = noEntry;
    m_detailStack->addWidget(m_noEntryView);
    m_detailStack->addWidget(m_entryViewController->view());

    for (int pane = 0; pane < 3; ++pane)
        m_splitView->setCollapsible(pane, false);
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 0);
    m_splitView->setStretchFactor(2, 1);
    m_splitView->setSizes({200, 260, 540});

    return content;
}

QWidget* EditWindowController::makeLoginView()
{
    auto* loginView = new QKLoginView;
    auto* outer = new QVBoxLayout(loginView);
    outer->addStretch(1);

    m_loginControlsView = new QWidget(loginView);
    m_loginControlsView->setObjectName(QStringLiteral("loginControlsView"));
    m_loginControlsView->setFixedWidth(340);
    auto* column = new QVBoxLayout(m_loginControlsView);
    column->setSpacing(10);

    m_loginLabel = new QLabel(L("Rurureru is locked"), m_loginControlsView);
    m_loginLabel->setObjectName(QStringLiteral("loginLabel"));
    QFont titleFont = m_loginLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_loginLabel->setFont(titleFont);
    m_loginLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_loginLabel);

    m_loginPasswordReminderLabel =
        new QLabel(L("Please type your master password so that you keep it in memory."), m_loginControlsView);
    m_loginPasswordReminderLabel->setObjectName(QStringLiteral("loginPasswordReminderLabel"));
    m_loginPasswordReminderLabel->setWordWrap(true);
    m_loginPasswordReminderLabel->setAlignment(Qt::AlignCenter);
    m_loginPasswordReminderLabel->hide();
    column->addWidget(m_loginPasswordReminderLabel);

    m_loginPasswordField = new QKMaskToggleView(m_loginControlsView);
    m_loginPasswordField->setObjectName(QStringLiteral("loginPasswordField"));
    m_loginPasswordField->setPlaceholderString(QStringLiteral("Master Password"));
    connect(m_loginPasswordField->activeTextField(), &QLineEdit::returnPressed, this,
            &EditWindowController::login);
    column->addWidget(m_loginPasswordField);

    m_loginErrorLabel = new QLabel(m_loginControlsView);
    m_loginErrorLabel->setObjectName(QStringLiteral("loginErrorLabel"));
    m_loginErrorLabel->setAlignment(Qt::AlignCenter);
    m_loginErrorLabel->setStyleSheet(QStringLiteral("color: #D0342C;"));
    m_loginErrorLabel->hide();
    column->addWidget(m_loginErrorLabel);

    m_loginButton = new QKButton(L("Login"), m_loginControlsView);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setCustomFontSize(15);
    connect(m_loginButton, &QPushButton::clicked, this, &EditWindowController::login);
    column->addWidget(m_loginButton);

    m_loginSpinner = new QKSpinner(m_loginControlsView);
    m_loginSpinner->setObjectName(QStringLiteral("loginSpinner"));
    QSizePolicy keepsItsPlace = m_loginSpinner->sizePolicy();
    keepsItsPlace.setRetainSizeWhenHidden(true);
    m_loginSpinner->setSizePolicy(keepsItsPlace);
    m_loginSpinner->hide();
    column->addWidget(m_loginSpinner, 0, Qt::AlignHCenter);

    m_biometryLoginButton = new QKSecondaryColorButton(L("Login with fingerprint"), m_loginControlsView);
    m_biometryLoginButton->setObjectName(QStringLiteral("biometryLoginButton"));
    m_biometryLoginButton->setCustomFontSize(15);
    connect(m_biometryLoginButton, &QPushButton::clicked, this, &EditWindowController::biometricLoginPrompt);
    column->addWidget(m_biometryLoginButton);

    m_biometryUnavailableLabel = new QLabel(L("Fingerprint login is unavailable"), m_loginControlsView);
    m_biometryUnavailableLabel->setObjectName(QStringLiteral("biometryUnavailableLabel"));
    m_biometryUnavailableLabel->setAlignment(Qt::AlignCenter);
    m_biometryUnavailableLabel->hide();
    column->addWidget(m_biometryUnavailableLabel);

    m_loginOptionsPopupButton = new QToolButton(m_loginControlsView);
    m_loginOptionsPopupButton->setObjectName(QStringLiteral("loginOptionsPopupButton"));
    m_loginOptionsPopupButton->setText(L("Options"));
    m_loginOptionsPopupButton->setPopupMode(QToolButton::InstantPopup);
    auto* options = new QMenu(m_loginOptionsPopupButton);
    // Acts only with Ctrl and Alt held, as support asks users to do.
    options->addAction(L("Recover Damaged Database…"), this, &EditWindowController::recoverDb);
    m_loginOptionsPopupButton->setMenu(options);
    column->addWidget(m_loginOptionsPopupButton, 0, Qt::AlignHCenter);

    outer->addWidget(m_loginControlsView, 0, Qt::AlignHCenter);
    outer->addStretch(2);
    loginView->installEventFilter(this);
    return loginView;
}

void EditWindowController::windowDidLoad()
{
    setWindowFrameAutosaveName(QStringLiteral("EditWindowAutosaveFrame"));
    m_entryViewController->setDocument(document());
    m_entryViewController->setWindowController(this);
    if (document())
        document()->windowControllerDidLoadNib(this);
    updateJournalSort();
    QWidget::setTabOrder(m_searchField, m_categoriesView);
    QWidget::setTabOrder(m_entriesView, m_entryViewController->fieldsView());
    m_loginErrorLabel->clear();
    installToolbar();
    installMenuBar();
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
    if (watched == m_loginView && event->type() == QEvent::Resize && m_setupViewController &&
        m_setupViewController->isViewLoaded() && m_setupViewController->view()->parent() == m_loginView)
        m_setupViewController->view()->setGeometry(m_loginView->rect());
    return WindowController::eventFilter(watched, event);
}

QLineEdit* EditWindowController::activeMasterPasswordField() const
{
    return m_loginPasswordField ? m_loginPasswordField->activeTextField() : nullptr;
}

bool EditWindowController::canEditEntry() const
{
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
    window();
    if (hidden && hidden->parent()) {
        m_windowLayout->removeWidget(hidden);
        hidden->hide();
        hidden->setParent(nullptr);
    }
    if (shown->parent() != m_windowLayout->parentWidget()) {
        shown->setParent(m_windowLayout->parentWidget());
        m_windowLayout->addWidget(shown);
    }
    shown->show();
}

bool EditWindowController::isShowingLoginView() const
{
    return m_loginView && m_loginView->parent();
}

void EditWindowController::showLoginView()
{
    placeInWindow(m_loginView, m_contentView);
    clearBiometryError();
    displayBiometryLoginButtonIfEnabled();
    setApplicationLocked(true);
    updateToolbarShown();
}

void EditWindowController::showContentView()
{
    placeInWindow(m_contentView, m_loginView);
    setApplicationLocked(false);
    updateToolbarShown();
}

void EditWindowController::lockWindow()
{
    m_ignoreTouchedAt = 0;
    m_isEditing = false;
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
    dropPaintedTextCaches(window());
    showLoginView();
    focusOnLoginViewPasswordField();
}

void EditWindowController::setApplicationLocked(bool locked)
{
    if (m_loginDelegate)
        m_loginDelegate->setIsLocked(locked);
}

void EditWindowController::showSetupView()
{
    if (!m_setupViewController && m_loginDelegate) {
        QPointer<EditWindowController> window(this);
        m_setupViewController = m_loginDelegate->makeSetupViewController(this, [window] {
            if (window)
                window->setupViewControllerDidFinish();
        });
    }
    if (!m_setupViewController) {
        QVLog(QStringLiteral("First-run setup cannot be shown: nothing provides its screens"));
        return;
    }
    QWidget* setupView = m_setupViewController->view();
    setupView->setParent(m_loginView);
    setupView->setGeometry(m_loginView->rect());
    setupView->raise();
    setupView->show();
}

void EditWindowController::setupViewControllerDidFinish()
{
    setupFinished();
}

void EditWindowController::setupFinished()
{
    m_setupNewDatabase = false;
    if (m_setupViewController && m_setupViewController->isViewLoaded()) {
        m_setupViewController->view()->hide();
        m_setupViewController->view()->setParent(nullptr);
    }
    showContentView();
    if (m_loginDelegate)
        m_loginDelegate->setupComplete();
    reloadData();
    // The first category, when the new vault has one.
    if (!m_categories.isEmpty())
        selectCategory(kFirstCategoryRow);
    disconnectDriveScopeIfNeeded();
}

void EditWindowController::disconnectDriveScopeIfNeeded()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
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
    defaults.setBool(true, kDisconnectedOldDriveScopeKey);
}

// ---------------------------------------------------------------------------------------------
// Biometry

void EditWindowController::displayBiometryLoginButtonIfEnabled()
{
    const bool available =
        numberDefault(QKTouchIDEnabledKey) && QVBiometryStatus().isBiometricAuthAvailable();
    m_biometryLoginButton->setVisible(available);
    m_biometryLoginButton->setEnabled(available);
}

void EditWindowController::displayBiometryError(const Error& error)
{
    m_biometryUnavailableLabel->show();
    m_biometryUnavailableLabel->setToolTip(QVBiometryStatus::localizedBiometryPolicyErrorMessage(error));
}

void EditWindowController::clearBiometryError()
{
    m_biometryUnavailableLabel->hide();
    m_biometryUnavailableLabel->setToolTip(QString());
}

void EditWindowController::focusOnLoginViewPasswordField()
{
    if (QLineEdit* field = activeMasterPasswordField())
        field->setFocus(Qt::OtherFocusReason);
}

void EditWindowController::windowDidBecomeMain()
{
    if (m_loggingIn || m_setupNewDatabase || !isShowingLoginView() || !m_loginDelegate)
        return;
    VeilDBManager& manager = m_loginDelegate->veilDBManager();
    if (manager.isDatabaseUnlocked() && m_loginDelegate->loggedInFromFetchling()) {
        loginSucceeded();
        return;
    }
    if (!manager.databaseExists())
        return;

    const bool enabled = numberDefault(QKTouchIDEnabledKey);
    const bool autoPrompt = numberDefault(QKTouchIDAutoPromptKey);
    Error error;
    const bool available = enabled && QVBiometryStatus().isBiometricAuthAvailable(&error);
    clearBiometryError();
    if (enabled && available) {
        displayBiometryLoginButtonIfEnabled();
    } else {
        if (enabled) {
            if (error.code() == -6 || error.code() == -12)
                QVLog("Fingerprint login is switched on, but no fingerprint reader is available on this "
                      "device");
            else
                displayBiometryError(error);
        }
        m_biometryLoginButton->hide();
        m_biometryLoginButton->setEnabled(false);
    }

    // After the window has finished becoming active.
    QPointer<EditWindowController> self(this);
    Dispatch::main([self, enabled, available, autoPrompt] {
        if (!self || !self->isShowingLoginView())
            return;
        if (enabled && available && !self->m_alreadyPromptedForTouchID) {
            if (PasswordReminderManager::shared().isReminderDatePassed()) {
                self->m_loginIsRequestingManualEntry = true;
                self->m_loginPasswordReminderLabel->show();
                self->focusOnLoginViewPasswordField();
            } else if (autoPrompt) {
                self->presentBiometricPrompt();
            } else {
                self->m_biometryLoginButton->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
        self->focusOnLoginViewPasswordField();
    });
}

void EditWindowController::biometricLoginPrompt()
{
    presentBiometricPrompt();
}

void EditWindowController::presentBiometricPrompt()
{
    Error error;
    auto item = QVKeychainItem::initWithAccountName(kTouchIDKeychainAccountName,
                                                    L("Login to Rurureru with fingerprint"), &error);
    if (!item) {
        Alert::fromError(error, window())->runModal();
        return;
    }
    m_alreadyPromptedForTouchID = true;
    if (QWidget* focused = window()->focusWidget())
        focused->clearFocus();
    SecureString password;
    const int status = item->lookupPassword(password);
    if (status == QVKeychainItem::statusSuccess) {
        m_isManualEntry = false;
        loginWithPassword(std::move(password));
        return;
    }
    if (status == QVKeychainItem::statusUserCancelled) {
        focusOnLoginViewPasswordField();
        QPointer<EditWindowController> self(this);
        Dispatch::after(1000, [self] {
            if (self)
                self->m_alreadyPromptedForTouchID = false;
        });
        return;
    }
    Alert::fromError(QVKeychainItem::errorMessageForStatus(status), window())->runModal();
}

void EditWindowController::togglePasswordMask()
{
    m_loginPasswordField->toggleMasking();
}

void EditWindowController::toggleLoginOptions()
{
    m_loginOptionsPopupButton->showMenu();
}

// ---------------------------------------------------------------------------------------------
// Login

void EditWindowController::login()
{
    QLineEdit* field = activeMasterPasswordField();
    QString typed = field->text();
    SecureString password = SecureString::fromQString(typed);
    wipe(typed);
    m_isManualEntry = true;
    loginWithPassword(std::move(password));
}

void EditWindowController::setLoginControlsEnabled(bool enabled)
{
    m_loginPasswordField->setEnabled(enabled);
    m_loginButton->setEnabled(enabled);
}

void EditWindowController::loginWithPassword(SecureString password)
{
    m_loggingIn = true;
    if (!m_loginPasswordField->isMasked())
        m_loginPasswordField->toggleMasking();
    if (password.isEmpty() || !m_loginDelegate) {
        m_loggingIn = false;
        return;
    }
    m_biometryLoginButton->hide();
    m_biometryLoginButton->setEnabled(false);
    m_loginSpinner->show();
    m_loginSpinner->startAnimation();
    setLoginControlsEnabled(false);
    if (!VeilDBManager::passwordIsValid(password)) {
        loginFailed();
        m_loggingIn = false;
        return;
    }

    // The key derivation is slow: the vault is opened off the main thread.
    VeilDBManager* manager = &m_loginDelegate->veilDBManager();
    auto secret = std::make_shared<SecureString>(std::move(password));
    QPointer<EditWindowController> self(this);
    Dispatch::global(Priority::High, [self, manager, secret] {
        bool opened = false;
        try {
            opened = manager->openRurureruDatabaseWithPassword(*secret);
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("The vault could not be opened: %1").arg(exception.message()));
        }
        secret->clear();
        Dispatch::main([self, opened] {
            if (!self)
                return;
            if (opened) {
                if (self->m_loginDelegate)
                    self->m_loginDelegate->setLoggedInFromFetchling(false);
                self->loginSucceeded();
            } else {
                self->loginFailed();
            }
            self->m_loggingIn = false;
        });
    });
}

void EditWindowController::loginSucceeded()
{
    m_alreadyPromptedForTouchID = false;
    setLoginControlsEnabled(true);
    m_loginSpinner->stopAnimation();
    m_loginSpinner->hide();
    displayBiometryLoginButtonIfEnabled();
    m_loginErrorLabel->clear();
    m_loginErrorLabel->hide();
    if (m_loginIsRequestingManualEntry && m_isManualEntry)
        PasswordReminderManager::shared().updateReminderDate();
    // No copy of the master password stays in the lock screen: setText, unlike clear, also
    // drops the field's undo history, which holds every character typed.
    activeMasterPasswordField()->setText(QString());

    showContentView();
    if (m_loginDelegate) {
        m_loginDelegate->loginComplete(this);
        m_loginDelegate->deleteRollbackDatabaseInOldLocationIfPresent();
        if (!m_loginDelegate->applicationLaunchedAgent())
            m_loginDelegate->postLoginInteractiveUpgrades(this);
    }
    reloadData();
    disconnectDriveScopeIfNeeded();
}

void EditWindowController::loginFailed()
{
    m_loginSpinner->stopAnimation();
    m_loginSpinner->hide();
    if (m_loginIsRequestingManualEntry) {
        const QString biometry = L("fingerprint");
        QVMacAlertController alert(L("Did You Forget Your Password?"),
                                   L("If you have forgotten your password, use %1 to login, then visit "
                                     "Preferences, Locking to retrieve your "
                                     "password.")
                                       .arg(biometry));
        QPointer<EditWindowController> self(this);
        alert.addAction(QVAlertAction::actionWithTitle(L("Login with %1").arg(biometry), 0, [self] {
            if (self)
                self->presentBiometricPrompt();
        }));
        alert.addAction(QVAlertAction::actionWithTitle(L("Try Again"), 1));
        alert.setWindow(window());
        alert.presentAlert();
    } else {
        m_loginErrorLabel->setText(L("Invalid password, please try again"));
    }
    m_loginErrorLabel->show();
    setLoginControlsEnabled(true);
    displayBiometryLoginButtonIfEnabled();
    focusOnLoginViewPasswordField();
    activeMasterPasswordField()->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Recovery of a damaged vault

void EditWindowController::recoverDb()
{
    if (!loginView() || !loginView()->cmdAndOptionPressed() || !m_loginDelegate)
        return;
    std::unique_ptr<Alert> confirmation = alertWithHelpURLKey(QString(), window());
    confirmation->setAlertStyle(Alert::Style::Critical);
    confirmation->setMessageText(L("Recreate new database by attempting to recover corrupt database"));
    confirmation->setInformativeText(L("You are about to create a new database and copy over your previous "
                                       "database.  The tracking tables that "
                                       "assist in making decisions when syncing will be recreated.  Only "
                                       "perform this operation if instructed to "
                                       "do so by a support member.  Are you sure you want to continue?"));
    confirmation->addButton(L("Cancel"));
    confirmation->addButton(L("Continue"));
    QPointer<EditWindowController> self(this);
    confirmation.release()->beginSheetModalForWindow(window(), [self](int response) {
        if (self && response == ModalResponse::SecondButton)
            self->recoverDatabase();
    });
}

void EditWindowController::recoverDatabase()
{
    QString typed = activeMasterPasswordField()->text();
    const SecureString password = SecureString::fromQString(typed);
    wipe(typed);
    QKDatabaseRecovery recovery(m_loginDelegate->veilDBManager());
    const QKDatabaseRecovery::Outcome outcome = recovery.run(password);

    std::unique_ptr<Alert> alert;
    if (outcome.result == QKDatabaseRecovery::Result::Recovered) {
        alert = alertWithHelpURLKey(QString(), window());
        alert->setAlertStyle(Alert::Style::Critical);
    } else {
        alert = std::make_unique<Alert>(window());
    }
    alert->setMessageText(outcome.message);
    alert->setInformativeText(outcome.informativeText);
    alert->runModal();
    // The user logs in to the rebuilt vault with the same password.
    setApplicationLocked(true);
}

} // namespace rr
