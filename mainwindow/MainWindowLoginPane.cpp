/*
 * Builds the lock screen and logs the user in from it. A typed password (login) and one read from
 * the keychain (presentBiometricPrompt) both end in loginWithPassword, which opens the vault on a
 * background queue and returns to the main thread for loginSucceeded or loginFailed. makeView has
 * to run first, because the other steps use its widgets. Two flags, one saying that the reminder
 * asked for typing and one saying that the password was typed, decide together whether a login
 * renews the reminder date. Work put off until later holds a QPointer to m_context and gives up
 * once that object is gone.
 */
#include "mainwindow/MainWindowLoginPane.h"

#include "frameworks/CoreRurureru/PasswordReminderManager.h"
#include "frameworks/CoreRurureru/QVMacAlertController.h"
#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKDatabaseRecovery.h"
#include "mainwindow/QKLoginView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKButton.h"
#include "uikit/QKMaskToggleView.h"
#include "uikit/QKSecondaryColorButton.h"
#include "uikit/QKSpinner.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace rr {

namespace {

// The keychain item is looked up under this name; with another name, a password stored under this
// one is no longer found.
const QString kTouchIDKeychainAccountName = QStringLiteral("QKTouchIDKeychainAccountName");

// Biometric settings count only when stored as a number.
bool numberDefault(const QString& key)
{
    // The type is checked before the value because QVariant would also turn text into a bool: the
    // string "true" gives false here, while the number 2 gives true and 0 gives false. An invalid
    // variant falls to the default and counts as off.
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

MainWindowLoginPane::~MainWindowLoginPane()
{
    // Once the view has a parent, Qt deletes it together with that parent. Only a view that was
    // never placed, or was taken out again, is deleted here.
    if (m_view && !m_view->parent())
        delete m_view;
}

bool MainWindowLoginPane::isShown() const
{
    // Shown means placed in a parent, not visible on screen: a view inside a hidden window still
    // counts.
    return m_view && m_view->parent();
}

QLineEdit* MainWindowLoginPane::activePasswordField() const
{
    // Gives nullptr as long as there is no password field.
    return m_passwordField ? m_passwordField->activeTextField() : nullptr;
}

QKLoginView* MainWindowLoginPane::makeView()
{
    // The view is built once; later calls hand out the same widget with whatever state it has.
    if (m_view)
        return m_view;
    // Created without a parent: the caller places it, and until then the destructor answers for
    // it.
    auto* loginView = new QKLoginView;
    m_view = loginView;
    auto* outer = new QVBoxLayout(loginView);
    outer->addStretch(1);

    m_controlsView = new QWidget(loginView);
    m_controlsView->setObjectName(QStringLiteral("loginControlsView"));
    m_controlsView->setFixedWidth(340);
    auto* column = new QVBoxLayout(m_controlsView);
    column->setSpacing(10);

    m_label = new QLabel(L("Rurureru is locked"), m_controlsView);
    m_label->setObjectName(QStringLiteral("loginLabel"));
    QFont titleFont = m_label->font();
    // Scales the platform's own font size instead of fixing one: 10 points become 16.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_label->setFont(titleFont);
    m_label->setAlignment(Qt::AlignCenter);
    column->addWidget(m_label);

    m_passwordReminderLabel =
        new QLabel(L("Please type your master password so that you keep it in memory."), m_controlsView);
    m_passwordReminderLabel->setObjectName(QStringLiteral("loginPasswordReminderLabel"));
    m_passwordReminderLabel->setWordWrap(true);
    m_passwordReminderLabel->setAlignment(Qt::AlignCenter);
    // Stays hidden until windowDidBecomeMain finds that the reminder date has passed.
    m_passwordReminderLabel->hide();
    column->addWidget(m_passwordReminderLabel);

    m_passwordField = new QKMaskToggleView(m_controlsView);
    m_passwordField->setObjectName(QStringLiteral("loginPasswordField"));
    m_passwordField->setPlaceholderString(QStringLiteral("Master Password"));
    // With m_context as the receiver, the connection ends when that object is destroyed. The view
    // may live on in its parent, and Return would otherwise call into a pane that is gone.
    QObject::connect(m_passwordField->activeTextField(), &QLineEdit::returnPressed, &m_context,
                     [this] { login(); });
    column->addWidget(m_passwordField);

    m_errorLabel = new QLabel(m_controlsView);
    m_errorLabel->setObjectName(QStringLiteral("loginErrorLabel"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #D0342C;"));
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    m_loginButton = new QKButton(L("Login"), m_controlsView);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setCustomFontSize(15);
    QObject::connect(m_loginButton, &QPushButton::clicked, &m_context, [this] { login(); });
    column->addWidget(m_loginButton);

    m_spinner = new QKSpinner(m_controlsView);
    m_spinner->setObjectName(QStringLiteral("loginSpinner"));
    QSizePolicy keepsItsPlace = m_spinner->sizePolicy();
    // A hidden widget normally gives up its space in the layout. Keeping it stops the controls
    // below from jumping each time a login starts or ends.
    keepsItsPlace.setRetainSizeWhenHidden(true);
    m_spinner->setSizePolicy(keepsItsPlace);
    m_spinner->hide();
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_biometryLoginButton = new QKSecondaryColorButton(L("Login with fingerprint"), m_controlsView);
    m_biometryLoginButton->setObjectName(QStringLiteral("biometryLoginButton"));
    m_biometryLoginButton->setCustomFontSize(15);
    QObject::connect(m_biometryLoginButton, &QPushButton::clicked, &m_context,
                     [this] { presentBiometricPrompt(); });
    column->addWidget(m_biometryLoginButton);

    m_biometryUnavailableLabel = new QLabel(L("Fingerprint login is unavailable"), m_controlsView);
    m_biometryUnavailableLabel->setObjectName(QStringLiteral("biometryUnavailableLabel"));
    m_biometryUnavailableLabel->setAlignment(Qt::AlignCenter);
    m_biometryUnavailableLabel->hide();
    column->addWidget(m_biometryUnavailableLabel);

    m_optionsPopupButton = new QToolButton(m_controlsView);
    m_optionsPopupButton->setObjectName(QStringLiteral("loginOptionsPopupButton"));
    m_optionsPopupButton->setText(L("Options"));
    m_optionsPopupButton->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership of a menu, so the button is made its parent and deletes it.
    auto* options = new QMenu(m_optionsPopupButton);
    // Acts only with Ctrl and Alt held, as support asks users to do.
    options->addAction(L("Recover Damaged Database…"), &m_context, [this] { recoverDb(); });
    m_optionsPopupButton->setMenu(options);
    column->addWidget(m_optionsPopupButton, 0, Qt::AlignHCenter);

    outer->addWidget(m_controlsView, 0, Qt::AlignHCenter);
    // With a stretch of 1 above the controls and 2 below, they sit above the middle: of 300 spare
    // pixels, 100 go above and 200 below.
    outer->addStretch(2);
    return loginView;
}

void MainWindowLoginPane::didShow()
{
    // An error left from an earlier showing is dropped, and the setting and the reader are asked
    // again, since both may have changed in the meantime.
    clearBiometryError();
    displayBiometryLoginButtonIfEnabled();
}

// ---------------------------------------------------------------------------------------------
// Biometry

void MainWindowLoginPane::displayBiometryLoginButtonIfEnabled()
{
    // The setting is tested first, so the reader is not asked at all when fingerprint login is
    // switched off.
    const bool available =
        numberDefault(QKTouchIDEnabledKey) && QVBiometryStatus().isBiometricAuthAvailable();
    m_biometryLoginButton->setVisible(available);
    m_biometryLoginButton->setEnabled(available);
}

void MainWindowLoginPane::hideBiometryLoginButton()
{
    // loginWithPassword hides the button for the length of an attempt; loginSucceeded and
    // loginFailed both bring it back through displayBiometryLoginButtonIfEnabled.
    m_biometryLoginButton->hide();
    m_biometryLoginButton->setEnabled(false);
}

void MainWindowLoginPane::displayBiometryError(const Error& error)
{
    m_biometryUnavailableLabel->show();
    // The label's own text stays general; the particular reason is given in its tooltip.
    m_biometryUnavailableLabel->setToolTip(QVBiometryStatus::localizedBiometryPolicyErrorMessage(error));
}

void MainWindowLoginPane::clearBiometryError()
{
    m_biometryUnavailableLabel->hide();
    m_biometryUnavailableLabel->setToolTip(QString());
}

void MainWindowLoginPane::focusOnPasswordField()
{
    if (QLineEdit* field = activePasswordField())
        field->setFocus(Qt::OtherFocusReason);
}

void MainWindowLoginPane::windowDidBecomeMain()
{
    LoginDelegate* delegate = m_host.loginPaneDelegate();
    // While a login is under way, the window becoming main again must not start a second prompt or
    // move the focus.
    if (m_loggingIn || !isShown() || !delegate)
        return;
    VeilDBManager& manager = delegate->veilDBManager();
    // A vault that is already unlocked counts as a login without a password, but only when the
    // delegate's flag is set as well.
    if (manager.isDatabaseUnlocked() && delegate->loggedInFromFetchling()) {
        loginSucceeded();
        return;
    }
    // Without a database there is nothing to log in to, so neither a prompt nor a change of focus
    // follows.
    if (!manager.databaseExists())
        return;

    const bool enabled = numberDefault(QKTouchIDEnabledKey);
    const bool autoPrompt = numberDefault(QKTouchIDAutoPromptKey);
    Error error;
    // When the setting is off the check is skipped and error stays untouched, which is why errors
    // are looked at below only if enabled is true.
    const bool available = enabled && QVBiometryStatus().isBiometricAuthAvailable(&error);
    clearBiometryError();
    if (enabled && available) {
        displayBiometryLoginButtonIfEnabled();
    } else {
        if (enabled) {
            // These two codes are only logged; any other error is shown on the lock screen. The
            // fingerprint button is hidden in both cases.
            if (error.code() == -6 || error.code() == -12)
                QVLog("Fingerprint login is switched on, but no fingerprint reader is available on this "
                      "device");
            else
                displayBiometryError(error);
        }
        hideBiometryLoginButton();
    }

    // After the window has finished becoming active.
    QPointer<QObject> alive(&m_context);
    // The settings are captured as they were read above, but whether the pane lives and is still
    // shown is tested when the block runs, since a login may have finished in between.
    Dispatch::main([this, alive, enabled, available, autoPrompt] {
        if (!alive || !isShown())
            return;
        // The flag is read here and not captured: if two activations queue two blocks, the prompt
        // of the first sets it and the second only focuses the password field.
        if (enabled && available && !m_alreadyPromptedForTouchID) {
            // A reminder that is due goes before the automatic prompt, because a fingerprint login
            // would not make the user type the password. The fingerprint button remains usable.
            if (PasswordReminderManager::shared().isReminderDatePassed()) {
                m_loginIsRequestingManualEntry = true;
                m_passwordReminderLabel->show();
                focusOnPasswordField();
            } else if (autoPrompt) {
                presentBiometricPrompt();
            } else {
                m_biometryLoginButton->setFocus(Qt::OtherFocusReason);
            }
            return;
        }
        focusOnPasswordField();
    });
}

void MainWindowLoginPane::presentBiometricPrompt()
{
    QWidget* window = m_host.loginPaneWindow();
    Error error;
    auto item = QVKeychainItem::initWithAccountName(kTouchIDKeychainAccountName,
                                                    L("Login to Rurureru with fingerprint"), &error);
    if (!item) {
        Alert::fromError(error, window)->runModal();
        return;
    }
    // Set before the lookup: a prompt that takes the activation from the window and gives it back
    // leads to windowDidBecomeMain, which would otherwise prompt again.
    m_alreadyPromptedForTouchID = true;
    if (QWidget* focused = window->focusWidget())
        focused->clearFocus();
    SecureString password;
    const int status = item->lookupPassword(password);
    if (status == QVKeychainItem::statusSuccess) {
        // Marks the password as not typed, so that loginSucceeded leaves the reminder date as it
        // is.
        m_isManualEntry = false;
        loginWithPassword(std::move(password));
        return;
    }
    if (status == QVKeychainItem::statusUserCancelled) {
        focusOnPasswordField();
        QPointer<QObject> alive(&m_context);
        // The flag outlasts the cancelled prompt by 1000 ms, so the activation that follows its
        // closing does not bring it straight back. Later activations may prompt again.
        Dispatch::after(1000, [this, alive] {
            if (alive)
                m_alreadyPromptedForTouchID = false;
        });
        return;
    }
    // Here the flag stays set: no prompt opens by itself until a login succeeds or a later prompt
    // is cancelled.
    Alert::fromError(QVKeychainItem::errorMessageForStatus(status), window)->runModal();
}

void MainWindowLoginPane::togglePasswordMask()
{
    m_passwordField->toggleMasking();
}

void MainWindowLoginPane::toggleLoginOptions()
{
    m_optionsPopupButton->showMenu();
}

// ---------------------------------------------------------------------------------------------
// Login

void MainWindowLoginPane::login()
{
    QLineEdit* field = activePasswordField();
    QString typed = field->text();
    SecureString password = SecureString::fromQString(typed);
    wipe(typed);
    // Set before the attempt starts, because loginSucceeded reads it only when the outcome
    // arrives. The field keeps its text until then, so that a failed password can be corrected.
    m_isManualEntry = true;
    loginWithPassword(std::move(password));
}

void MainWindowLoginPane::setControlsEnabled(bool enabled)
{
    // The fingerprint button is left out because it is hidden and shown by its own methods.
    m_passwordField->setEnabled(enabled);
    m_loginButton->setEnabled(enabled);
}

void MainWindowLoginPane::stopSpinner()
{
    m_spinner->stopAnimation();
    m_spinner->hide();
}

void MainWindowLoginPane::loginWithPassword(SecureString password)
{
    m_loggingIn = true;
    // The password is covered while the vault opens. The test is needed because toggling a masked
    // field would reveal it.
    if (!m_passwordField->isMasked())
        m_passwordField->toggleMasking();
    LoginDelegate* delegate = m_host.loginPaneDelegate();
    // An empty password ends the attempt quietly, before any control changes and without an error
    // message.
    if (password.isEmpty() || !delegate) {
        m_loggingIn = false;
        return;
    }
    hideBiometryLoginButton();
    m_spinner->show();
    m_spinner->startAnimation();
    setControlsEnabled(false);
    // A password that fails this check never reaches the background queue. loginFailed gets no
    // error to report and undoes the spinner and the disabled controls set just above.
    if (!VeilDBManager::passwordIsValid(password)) {
        loginFailed();
        m_loggingIn = false;
        return;
    }

    // The key derivation is slow: the vault is opened off the main thread.
    VeilDBManager* manager = &delegate->veilDBManager();
    // Copies of the queued block share this one password, so clearing it once clears it for all of
    // them.
    auto secret = std::make_shared<SecureString>(std::move(password));
    QPointer<QObject> alive(&m_context);
    // The block carries the pane's pointer but does not use it on this thread; it is used only
    // back on the main thread, after alive has been tested.
    Dispatch::global(Priority::High, [this, alive, manager, secret] {
        bool opened = false;
        Error failure;
        try {
            opened = manager->openRurureruDatabaseWithPassword(*secret, &failure);
        } catch (const RurureruException& exception) {
            // The exception is caught on the thread it was thrown on and turned into an Error, so
            // it reaches loginFailed like any other failure. Its own text goes to the log and the
            // user sees a general message.
            QVLog(QStringLiteral("The vault could not be opened: %1").arg(exception.message()));
            failure = Error(QStringLiteral("RurureruLogin"), -1, L("The vault could not be opened."));
        }
        // Cleared as soon as the attempt is over, whether it opened the vault, failed or threw the
        // exception caught above, and not only when the main thread gets its turn.
        secret->clear();
        Dispatch::main([this, alive, opened, failure] {
            if (!alive)
                return;
            if (opened) {
                // The delegate is asked for again, since it may have gone while the vault was
                // opening. Clearing the flag records that this login came from the pane's own
                // password.
                if (LoginDelegate* opener = m_host.loginPaneDelegate())
                    opener->setLoggedInFromFetchling(false);
                loginSucceeded();
            } else {
                loginFailed(failure);
            }
            m_loggingIn = false;
        });
    });
}

void MainWindowLoginPane::loginSucceeded()
{
    m_alreadyPromptedForTouchID = false;
    setControlsEnabled(true);
    stopSpinner();
    displayBiometryLoginButtonIfEnabled();
    m_errorLabel->clear();
    m_errorLabel->hide();
    // The date moves on only when typing was asked for and done: if a reminder is due but the user
    // logs in by fingerprint, it stays due.
    if (m_loginIsRequestingManualEntry && m_isManualEntry)
        PasswordReminderManager::shared().updateReminderDate();
    // No copy of the master password stays in the lock screen: setText, unlike clear, also
    // drops the field's undo history, which holds every character typed.
    activePasswordField()->setText(QString());
    // Told last, when the controls are back at rest and the password field is empty, since the
    // host may take the view away in answer.
    m_host.loginPaneDidLogIn();
}

void MainWindowLoginPane::loginFailed(const Error& failure)
{
    stopSpinner();
    // A vault that cannot be read (no descriptors left, a disk error) is not a wrong password:
    // the user is told what went wrong instead of being sent to retype a right one.
    if (failure && !VeilDBManager::isWrongPasswordError(failure)) {
        m_errorLabel->setText(failure.localizedDescription());
    } else if (m_loginIsRequestingManualEntry) {
        const QString biometry = L("fingerprint");
        QVMacAlertController alert(L("Did You Forget Your Password?"),
                                   L("If you have forgotten your password, use %1 to login, then visit "
                                     "Preferences, Locking to retrieve your "
                                     "password.")
                                       .arg(biometry));
        QPointer<QObject> alive(&m_context);
        // The action may run after the pane has gone, hence the test of alive. Choosing it starts
        // a new attempt with the password from the keychain.
        alert.addAction(QVAlertAction::actionWithTitle(L("Login with %1").arg(biometry), 0, [this, alive] {
            if (alive)
                presentBiometricPrompt();
        }));
        alert.addAction(QVAlertAction::actionWithTitle(L("Try Again"), 1));
        alert.setWindow(m_host.loginPaneWindow());
        alert.presentAlert();
    } else {
        m_errorLabel->setText(L("Invalid password, please try again"));
    }
    m_errorLabel->show();
    // The controls are enabled before the focus moves, because Qt gives no focus to a disabled
    // widget. The text is then selected, so typing replaces the rejected password.
    setControlsEnabled(true);
    displayBiometryLoginButtonIfEnabled();
    focusOnPasswordField();
    activePasswordField()->selectAll();
}

// ---------------------------------------------------------------------------------------------
// Recovery of a damaged vault

void MainWindowLoginPane::recoverDb()
{
    // Without the keys, the view or a delegate the command ends silently.
    if (!m_view || !m_view->cmdAndOptionPressed() || !m_host.loginPaneDelegate())
        return;
    QWidget* window = m_host.loginPaneWindow();
    std::unique_ptr<Alert> confirmation = alertWithHelpURLKey(QString(), window);
    confirmation->setAlertStyle(Alert::Style::Critical);
    confirmation->setMessageText(L("Recreate new database by attempting to recover corrupt database"));
    confirmation->setInformativeText(L("You are about to create a new database and copy over your previous "
                                       "database.  The tracking tables that "
                                       "assist in making decisions when syncing will be recreated.  Only "
                                       "perform this operation if instructed to "
                                       "do so by a support member.  Are you sure you want to continue?"));
    // The order of the buttons matters: the answer below tests for the second one, so swapping the
    // two would start the recovery on Cancel.
    confirmation->addButton(L("Cancel"));
    confirmation->addButton(L("Continue"));
    QPointer<QObject> alive(&m_context);
    // The sheet is answered after this function has returned, so the unique_ptr must let go of the
    // alert here or it would be destroyed while still open.
    confirmation.release()->beginSheetModalForWindow(window, [this, alive](int response) {
        if (alive && response == ModalResponse::SecondButton)
            recoverDatabase();
    });
}

void MainWindowLoginPane::recoverDatabase()
{
    LoginDelegate* delegate = m_host.loginPaneDelegate();
    if (!delegate)
        return;
    // The recovery uses whatever stands in the password field, so the master password has to be
    // typed before the command is chosen.
    QString typed = activePasswordField()->text();
    const SecureString password = SecureString::fromQString(typed);
    wipe(typed);
    QKDatabaseRecovery recovery(delegate->veilDBManager());
    const QKDatabaseRecovery::Outcome outcome = recovery.run(password);

    QWidget* window = m_host.loginPaneWindow();
    std::unique_ptr<Alert> alert;
    // Both kinds of alert take their text from the outcome; only a recovered vault gets the
    // critical style and the alert made with help.
    if (outcome.result == QKDatabaseRecovery::Result::Recovered) {
        alert = alertWithHelpURLKey(QString(), window);
        alert->setAlertStyle(Alert::Style::Critical);
    } else {
        alert = std::make_unique<Alert>(window);
    }
    alert->setMessageText(outcome.message);
    alert->setInformativeText(outcome.informativeText);
    // runModal waits for the user while events go on being handled, so the delegate fetched at the
    // start may be gone by now and is asked for again.
    alert->runModal();
    // The user logs in to the rebuilt vault with the same password.
    if (LoginDelegate* after = m_host.loginPaneDelegate())
        after->setIsLocked(true);
}

} // namespace rr
