/*
 * Runs the master-password change sheet: it checks the typed passwords, re-keys the database in
 * the background and then brings the fingerprint keychain item into line. changePassword validates
 * on the main thread and hands over to _startRekey through a waiter; the result comes back to the
 * main thread, where the sheet is closed. Two things keep a second change or a cancel from cutting
 * in: the disabled buttons from submission onwards, and m_rekeyUnderway once the re-key has begun.
 * The delegate is told before, during and after the work, not always on the same thread.
 */
#include "app/QKPasswordResetController.h"

#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/MainWindowKeys.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Document.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"
#include "uikit/QKSpinner.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

namespace {

// Empty once spaces and tabs are trimmed from both ends.
bool isBlank(const QString& text)
{
    // An empty string skips the loop and counts as blank, as does a space followed by a tab, while
    // " a" stops at the letter. Other white space, such as a line break, counts as content.
    for (const QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            return false;
    return true;
}

// The text passes through an ordinary QString, which is wiped once the secret has been made from
// it. The field itself is not cleared: changePassword reads the new password to check it, and
// _startRekey reads the same field again.
SecureString takeSecret(QLineEdit* field)
{
    QString typed = field->text();
    SecureString secret = SecureString::fromQString(typed);
    wipe(typed);
    return secret;
}

QLabel* errorLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c0392b;"));
    label->hide();
    return label;
}

QLineEdit* passwordField(QWidget* parent, const char* name)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setEchoMode(QLineEdit::Password);
    field->setMinimumWidth(260);
    return field;
}

void showAlertForError(const Error& error)
{
    Alert::fromError(error)->runModal();
}

} // namespace

QKPasswordResetController::QKPasswordResetController(QObject* parent) : WindowController(NibName, parent)
{
    m_rekeyUnderway = false;
}

QKPasswordResetController::~QKPasswordResetController() = default;

// m_sheet is set in makeWindow, so window() is called first for its effect and its result is
// ignored. The other entry points begin with the same call before they touch a widget.
QDialog* QKPasswordResetController::sheet()
{
    window();
    return m_sheet;
}

QWidget* QKPasswordResetController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("PasswordReset"));
    m_sheet->setWindowTitle(tr("Change Master Password"));
    auto* layout = new QVBoxLayout(m_sheet);
    auto* title = new QLabel(tr("Change Master Password"), m_sheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(tr("Enter your current master password, then the new one twice."), m_sheet));

    auto* form = new QFormLayout;
    m_oldPasswordField = passwordField(m_sheet, "oldPasswordField");
    m_changePasswordField = passwordField(m_sheet, "changePasswordField");
    m_verifyPasswordField = passwordField(m_sheet, "verifyPasswordField");
    form->addRow(tr("Current password:"), m_oldPasswordField);
    form->addRow(tr("New password:"), m_changePasswordField);
    form->addRow(tr("Confirm new password:"), m_verifyPasswordField);
    layout->addLayout(form);

    m_authenticationErrorLabel =
        errorLabel(tr("The current password is not correct."), m_sheet, "authenticationErrorLabel");
    m_blankErrorLabel = errorLabel(tr("The new password cannot be blank."), m_sheet, "blankErrorLabel");
    m_confirmationErrorLabel = errorLabel(tr("The new password and its confirmation do not match."), m_sheet,
                                          "confirmationErrorLabel");
    m_lengthErrorLabel =
        errorLabel(tr("The new password is not valid, choose another one."), m_sheet, "lengthErrorLabel");
    for (QLabel* label :
         {m_authenticationErrorLabel, m_blankErrorLabel, m_confirmationErrorLabel, m_lengthErrorLabel})
        layout->addWidget(label);

    auto* buttons = new QHBoxLayout;
    m_progressIndicator = new QKSpinner(m_sheet);
    m_progressIndicator->hide();
    buttons->addWidget(m_progressIndicator);
    buttons->addStretch();
    m_cancelButton = new QPushButton(tr("Cancel"), m_sheet);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_submitButton = new QPushButton(tr("Change Password"), m_sheet);
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_submitButton);
    layout->addLayout(buttons);
    return m_sheet;
}

void QKPasswordResetController::windowDidLoad()
{
    m_rekeyUnderway = false;
    _resetFields();
    connect(m_submitButton, &QPushButton::clicked, this, &QKPasswordResetController::changePassword);
    connect(m_cancelButton, &QPushButton::clicked, this, &QKPasswordResetController::cancel);
    // Escape would end the sheet behind the controller's back, also in the middle of a re-key.
    connect(m_sheet, &QDialog::rejected, this, [this] {
        // The button test covers the gap in which changePassword has disabled Cancel but
        // _startRekey has not yet set m_rekeyUnderway. Clearing the fields in that gap would leave
        // _startRekey an empty field to read the new password from.
        if (!m_rekeyUnderway && m_cancelButton->isEnabled())
            _resetFields();
    });
    // textEdited is emitted for typing but not for clear or setText, so emptying the fields after
    // a refusal does not hide the message that explains it.
    connect(m_changePasswordField, &QLineEdit::textEdited, this, [this] {
        m_blankErrorLabel->hide();
        m_lengthErrorLabel->hide();
    });
    connect(m_oldPasswordField, &QLineEdit::editingFinished, m_authenticationErrorLabel, &QLabel::hide);
    connect(m_verifyPasswordField, &QLineEdit::editingFinished, m_confirmationErrorLabel, &QLabel::hide);
}

void QKPasswordResetController::_resetFields()
{
    window();
    for (QLineEdit* field : {m_oldPasswordField, m_changePasswordField, m_verifyPasswordField})
        field->clear();
}

void QKPasswordResetController::_disableButtons()
{
    m_cancelButton->setEnabled(false);
    m_submitButton->setEnabled(false);
}

void QKPasswordResetController::_enableButtons()
{
    m_cancelButton->setEnabled(true);
    m_submitButton->setEnabled(true);
}

void QKPasswordResetController::_orderOut()
{
    // Looked up before endSheet, because the window to raise afterwards can only be learned while
    // the sheet is still attached to it.
    QWidget* parent = SheetManager::shared().sheetParent(m_sheet);
    if (parent || SheetManager::shared().isQueued(m_sheet))
        SheetManager::shared().endSheet(m_sheet, ModalResponse::OK);
    else
        m_sheet->hide();
    // Keys go back to the window the sheet was on, also where no window manager hands focus on.
    if (parent) {
        parent->window()->raise();
        parent->window()->activateWindow();
    }
}

bool QKPasswordResetController::_meetsPasswordRequirements(const SecureString& password)
{
    return !password.isEmpty() && VeilDBManager::passwordIsValid(password);
}

void QKPasswordResetController::_refuseNewPassword(QLabel* message)
{
    m_changePasswordField->clear();
    m_verifyPasswordField->clear();
    // The focus moves before the message is shown, and the order matters. Leaving the confirmation
    // field can emit editingFinished, which hides the confirmation message, so a message shown
    // first could vanish at once. The current password is kept, and only the new one has to be
    // typed again.
    m_changePasswordField->setFocus(Qt::OtherFocusReason);
    message->show();
    _enableButtons();
}

void QKPasswordResetController::changePassword()
{
    window();
    if (m_rekeyUnderway || !m_veilDBManager)
        return;
    _disableButtons();
    for (QLabel* label :
         {m_authenticationErrorLabel, m_blankErrorLabel, m_confirmationErrorLabel, m_lengthErrorLabel})
        label->hide();

    // Compared in guarded memory, in constant time, and with the case as typed.
    const bool currentMatches = m_veilDBManager->hasCachedPassword() &&
                                takeSecret(m_oldPasswordField) == m_veilDBManager->cachedPassword();
    // Without a cached password there is nothing to compare with, and that counts as a wrong
    // current password. This refusal clears all three fields, not just the new pair.
    if (!currentMatches) {
        _resetFields();
        m_oldPasswordField->setFocus(Qt::OtherFocusReason);
        m_authenticationErrorLabel->show();
        _enableButtons();
        return;
    }
    // Blank input is caught before the comparison, so three spaces typed twice get the message
    // about blank passwords. Only the new password is tested: an empty confirmation next to a
    // filled one is reported as a mismatch.
    if (isBlank(m_changePasswordField->text())) {
        _refuseNewPassword(m_blankErrorLabel);
        return;
    }
    const SecureString proposed = takeSecret(m_changePasswordField);
    if (!(proposed == takeSecret(m_verifyPasswordField))) {
        _refuseNewPassword(m_confirmationErrorLabel);
        return;
    }
    if (!_meetsPasswordRequirements(proposed)) {
        _refuseNewPassword(m_lengthErrorLabel);
        return;
    }
    // The controller may be gone by the time the waiter calls back. The QPointer is null then and
    // no re-key starts. Until then the buttons stay disabled.
    QPointer<QKPasswordResetController> self(this);
    QVSessionWaiter::waitWithWindow(m_sheet, tr("Change Password"), [self] {
        Dispatch::main([self] {
            if (self)
                self->_startRekey();
        });
    });
}

void QKPasswordResetController::_startRekey()
{
    m_progressIndicator->show();
    m_progressIndicator->startAnimation();
    m_rekeyUnderway = true;
    // The staged AutoFill file keeps the old password: its rows are merged while it still opens.
    if (m_delegate)
        m_delegate->passwordResetControllerWillBeginReset(*this);
    // Both closures share this one secret through the pointer, so copying a closure does not copy
    // the password. The last step on the main thread clears it.
    auto newPassword = std::make_shared<SecureString>(takeSecret(m_changePasswordField));
    QPointer<QKPasswordResetController> self(this);
    // The document owns the controller, the manager and the delegate, and outlives the re-key.
    QKPasswordResetController* controller = this;
    VeilDBManager* manager = m_veilDBManager;
    QKPasswordResetControllerDelegate* delegate = m_delegate;
    // The re-key runs off the main thread, and so does passwordResetControllerWillResetPassword.
    // The delegate's other two calls come on the main thread, so an implementation must not touch
    // widgets in this one.
    Dispatch::global(Priority::Default, [self, controller, manager, delegate, newPassword] {
        if (delegate)
            delegate->passwordResetControllerWillResetPassword(*controller);
        // A failure is reported to the manager's delegate; the old password stays in force and
        // the fingerprint item must keep it too.
        const bool rekeyed = manager->rekeyDatabaseWithPassword(*newPassword);
        // The fingerprint prompt is a window: the item is changed on the main thread.
        Dispatch::main([self, controller, delegate, newPassword, rekeyed] {
            // With fingerprint login switched off, or after a failed re-key, the keychain item is
            // left as it is.
            if (rekeyed && UserDefaults::standardUserDefaults().objectForKey(QKTouchIDEnabledKey).toBool())
                _updateKeychainItem(*newPassword);
            newPassword->clear();
            // Called whatever rekeyed holds, so it marks the end of the attempt and not its
            // success.
            if (delegate)
                delegate->passwordResetControllerDidResetPassword(*controller);
            if (!self)
                return;
            self->_finishedPasswordReset();
            self->m_rekeyUnderway = false;
        });
    });
    QVStatisticsMessenger::postAction(QVStatisticsActionPasswordChangeStarted);
}

// Uses no member state, since the re-key calls it even when the controller's QPointer is null. It
// returns true only if the item now holds the new password; both ways of failing switch the
// preference off and show an alert.
bool QKPasswordResetController::_updateKeychainItem(const SecureString& newPassword)
{
    Error error;
    std::unique_ptr<QVKeychainItem> item = QVKeychainItem::initWithAccountName(
        KeychainAccountName, L("Change Rurureru password stored in the keyring"), &error);
    int status = QVKeychainItem::statusSuccess;
    if (item) {
        status = item->updatePassword(newPassword);
        if (status == QVKeychainItem::statusSuccess)
            return true;
        // Kept, the item would hold a password that no longer opens the vault.
        item->removePassword();
    }
    UserDefaults::standardUserDefaults().setBool(false, QKTouchIDEnabledKey);
    QVLog(QStringLiteral("The keyring item was not changed with the master password (status %1); fingerprint "
                         "unlock is switched off")
              .arg(status));
    // Tested before status, which still has its starting value when no item could be made.
    if (!item) {
        showAlertForError(error);
    } else if (status == QVKeychainItem::statusUserCancelled) {
        // Cancelling gets its own text here, because it has a lasting effect: the master password
        // has changed and fingerprint unlock is now off.
        showAlertForError(
            Error(QVKeychainErrorDomain, status, L("Fingerprint unlock is switched off"),
                  L("The master password was changed, but the copy kept for fingerprint unlock was "
                    "not. Switch fingerprint unlock on again in Preferences, Security.")));
    } else {
        showAlertForError(QVKeychainItem::errorMessageForStatus(status));
    }
    return false;
}

// Runs after a failed re-key as well: the sheet closes either way. m_rekeyUnderway is still set
// during this call, so cancel and changePassword do nothing until it is over.
void QKPasswordResetController::_finishedPasswordReset()
{
    m_progressIndicator->stopAnimation();
    m_progressIndicator->hide();
    _resetFields();
    m_oldPasswordField->setFocus(Qt::OtherFocusReason);
    _enableButtons();
    _orderOut();
    QVStatisticsMessenger::postAction(QVStatisticsActionPasswordChangeFinished);
}

void QKPasswordResetController::cancel()
{
    window();
    if (m_rekeyUnderway)
        return;
    _resetFields();
    m_oldPasswordField->setFocus(Qt::OtherFocusReason);
    _orderOut();
}

// An empty suggestion leaves the typed password alone. The confirmation field is not filled in, so
// the user still has to repeat the suggested password there.
void QKPasswordResetController::acceptSuggestion(const QString& suggestion)
{
    window();
    if (!suggestion.isEmpty())
        m_changePasswordField->setText(suggestion);
}

} // namespace rr
