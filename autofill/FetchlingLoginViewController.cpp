/*
 * Builds the unlock form and brings both sources of a master password, fingerprint and typing,
 * together in _loginWithPassword. viewDidAppear starts the fingerprint route, and whatever stops
 * that route leads back to the password field. The outcome goes through _loginSucceeded or
 * _loginFailed, which put the form back in order and emit the signal; only success reaches the
 * activity delegate. Work posted for later holds a QPointer, since the screen may be gone by the
 * time it runs.
 */
#include "autofill/FetchlingLoginViewController.h"

#include "autofill/FetchlingDefaults.h"
#include "frameworks/CoreRurureru/QVVaultUnlock.h"
#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace rr {

FetchlingLoginViewController::FetchlingLoginViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fetchlingLoginView"));
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* title = new QLabel(L("Rurureru is locked"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* info = new QLabel(L("Enter your master password to fill in a password."), this);
    info->setAlignment(Qt::AlignCenter);
    info->setWordWrap(true);
    layout->addWidget(info);
    m_passwordTextField = new QLineEdit(this);
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setPlaceholderText(L("Master Password"));
    m_passwordTextField->setAccessibleName(L("Master Password"));
    connect(m_passwordTextField, &QLineEdit::returnPressed, this,
            &FetchlingLoginViewController::submitPassword);
    layout->addWidget(m_passwordTextField);
    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    // An equal minimum and maximum make Qt show a busy bar, as there is no progress to measure.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumHeight(6);
    m_spinner->hide();
    layout->addWidget(m_spinner);
    layout->addStretch();
    // Done here so that a group name is stored before viewDidAppear can prompt for a fingerprint.
    _setupKeychainGroup();
}

// Writes the group name only when none is stored, so an existing value survives later requests.
void FetchlingLoginViewController::_setupKeychainGroup()
{
    UserDefaults& defaults = FetchlingDefaults::standard();
    if (defaults.objectForKey(QKTouchIDKeychainGroupNameKey).isNull())
        defaults.setObject(QStringLiteral("Rurureru.") + VeilDBManager::applicationIdentifier(),
                           QKTouchIDKeychainGroupNameKey);
}

void FetchlingLoginViewController::viewDidAppear()
{
    // An open vault takes the same exit as a successful login, so the delegate hears
    // userAuthenticated either way and nobody is prompted.
    if (QVAgentCipherManager::sharedManager().isDatabaseUnlocked()) {
        _loginSucceeded();
        return;
    }
    // After the window is up: the fingerprint window then comes over it.
    QPointer<FetchlingLoginViewController> self(this);
    // The flag is read when the block runs, not when it is posted. If the screen appears again
    // while a prompt is open, no second one starts.
    Dispatch::main([self] {
        if (self && !self->m_promptingForTouchID)
            self->_promptForAuthentication();
    });
}

void FetchlingLoginViewController::_promptForAuthentication()
{
    if (!QVBiometryStatus().isBiometricAuthAvailable()) {
        _focusOnPasswordField();
        return;
    }
    m_promptingForTouchID = true;
    // The screen can be destroyed while the fingerprint call is running, so self must be tested
    // before a member is touched again.
    QPointer<FetchlingLoginViewController> self(this);
    QVVaultUnlock::FingerprintAnswer answer =
        QVVaultUnlock::passwordFromFingerprint(L("Authenticate to access Rurureru"));
    if (!self)
        return;
    m_promptingForTouchID = false;
    // Checked before the status: an item error is shown to the user, and the password field gets
    // the focus only once the sheet is dismissed, not while it is still up.
    if (answer.itemError) {
        auto* alert = new Alert(window());
        alert->setAlertStyle(Alert::Style::Warning);
        alert->setMessageText(L("Error accessing Keychain"));
        alert->setInformativeText(answer.itemError->localizedDescription());
        alert->addButton(L("Dismiss"));
        alert->beginSheetModalForWindow(window(), [self](int) {
            if (self)
                self->_focusOnPasswordField();
        });
        return;
    }
    if (answer.status == QVKeychainItem::statusSuccess) {
        _loginWithPassword(std::move(answer.password));
        return;
    }
    // A missing item is an ordinary case and goes unlogged; other failures leave their status in
    // the log. Both end at the password field.
    if (answer.status != QVKeychainItem::statusItemNotFound)
        QVLog(QStringLiteral("Rurureru encountered an error attempting to query the Keychain: %1")
                  .arg(answer.status));
    _focusOnPasswordField();
}

// The local copy of the text is wiped before the attempt starts. The field keeps what was typed
// until _loginSucceeded clears it, so after a failure the user can correct it.
void FetchlingLoginViewController::submitPassword()
{
    QString typed = m_passwordTextField->text();
    SecureString password = SecureString::fromQString(typed);
    wipe(typed);
    _loginWithPassword(std::move(password));
}

void FetchlingLoginViewController::_loginWithPassword(SecureString password)
{
    m_spinner->show();
    // An empty password counts as a failed attempt without the vault being tried; _loginFailed
    // hides the spinner shown just above.
    if (password.isEmpty()) {
        _loginFailed();
        return;
    }
    // A disabled field cannot send another returnPressed while the vault is being opened. The
    // result arrives in the callback, and both of its branches enable the field again.
    m_passwordTextField->setEnabled(false);
    QVVaultUnlock::openVault(QVAgentCipherManager::sharedManager().cipherManager(), std::move(password), this,
                             [this](bool opened, const Error&) {
                                 if (opened)
                                     _loginSucceeded();
                                 else
                                     _loginFailed();
                             });
}

// The form is reset and the password cleared before anyone is told, since the delegate may move on
// to another screen. The delegate is called last for the same reason.
void FetchlingLoginViewController::_loginSucceeded()
{
    m_spinner->hide();
    m_passwordTextField->setEnabled(true);
    m_passwordTextField->clear();
    emit loginAttemptFinished(true);
    if (m_activityDelegate)
        m_activityDelegate->userAuthenticated();
}

void FetchlingLoginViewController::_loginFailed()
{
    m_spinner->hide();
    // Must come before setFocus, as a disabled widget cannot take the focus. The delegate is not
    // told of a failure, so the screen stays up for another try.
    m_passwordTextField->setEnabled(true);
    m_passwordTextField->setFocus(Qt::OtherFocusReason);
    QApplication::beep();
    emit loginAttemptFinished(false);
}

// Posted rather than done at once, so that it runs after the current handler has returned. The
// window is activated first, because focus in an inactive window would not receive the keys.
void FetchlingLoginViewController::_focusOnPasswordField()
{
    QPointer<FetchlingLoginViewController> self(this);
    Dispatch::main([self] {
        if (!self)
            return;
        self->window()->activateWindow();
        self->m_passwordTextField->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace rr
