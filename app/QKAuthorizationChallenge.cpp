/*
 * Shows a sheet that asks for the master password and reports success or cancellation to a
 * completion. The static entry point creates a window controller, which builds the dialog and its
 * content controller. A typed password and one fetched from the keychain after a fingerprint both
 * go through _submitPassword, which tests them on a background queue and returns to the main queue
 * with the answer. A wrong password leaves the sheet open for another try; a proved one or Cancel
 * ends it through endSheet, and the sheet's completion handler then schedules the controller's
 * deletion.
 */
#include "app/QKAuthorizationChallenge.h"

#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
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
#include "uikit/QKMaskToggleView.h"
#include "uikit/QKSpinner.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace rr {

// The challenge

void QKAuthorizationChallenge::authorizationChallengeFromWindow(QWidget* window, Completion completion)
{
    // An empty prompt keeps the default text that loadView puts in the label.
    authorizationChallengeFromWindow(window, QString(), std::move(completion));
}

void QKAuthorizationChallenge::authorizationChallengeFromWindow(QWidget* window, const QString& textPrompt,
                                                                Completion completion)
{
    auto* controller = new QKAuthorizationChallengeWindowController;
    // Has to come before contentViewController(), which is null until makeWindow has created the
    // content.
    QDialog* sheet = controller->sheet();
    if (!textPrompt.isEmpty())
        controller->contentViewController()->textPrompt()->setText(textPrompt);
    // Any end other than a proved password is a cancel, also a sheet ordered out by the lock:
    // the caller always hears back.
    SheetManager::shared().beginSheet(sheet, window, [controller, completion](int returnCode) {
        // Deferred, because the end of the sheet can be reported from within the content
        // controller's own endSheet, and the content is a child of this controller.
        controller->deleteLater();
        if (!completion)
            return;
        completion(returnCode == ModalResponse::OK
                       ? QVAuthorizationResult::successResult()
                       : QVAuthorizationResult::resultWithStatus(QVAuthorizationResult::Cancelled, {}));
    });
}

// The window

QKAuthorizationChallengeWindowController::QKAuthorizationChallengeWindowController(QObject* parent)
    : WindowController(StoryboardName, parent)
{
}

QDialog* QKAuthorizationChallengeWindowController::sheet()
{
    // Called for its effect: m_sheet is filled in by makeWindow, so the window has to be built
    // before the pointer is returned.
    window();
    return m_sheet;
}

QWidget* QKAuthorizationChallengeWindowController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(StoryboardName);
    m_sheet->setWindowTitle(tr("Authentication Required"));
    m_content = new QKAuthorizationChallengeViewController(this);
    auto* layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content->view());
    return m_sheet;
}

// The content

QKAuthorizationChallengeViewController::QKAuthorizationChallengeViewController(QObject* parent)
    : ViewController(QStringLiteral("QKAuthorizationChallengeViewController"), parent)
{
}

QWidget* QKAuthorizationChallengeViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    m_textPrompt = new QLabel(tr("Enter your master password to continue."), view);
    m_textPrompt->setObjectName(QStringLiteral("textPrompt"));
    m_textPrompt->setWordWrap(true);
    layout->addWidget(m_textPrompt);
    m_maskToggleView = new QKMaskToggleView(view);
    m_maskToggleView->setObjectName(QStringLiteral("maskToggleView"));
    m_maskToggleView->setPlaceholderString(QStringLiteral("Master Password"));
    m_maskToggleView->setMinimumWidth(280);
    layout->addWidget(m_maskToggleView);
    m_errorLabel = new QLabel(tr("The password is not correct, try again."), view);
    m_errorLabel->setObjectName(QStringLiteral("errorLabel"));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c0392b;"));
    layout->addWidget(m_errorLabel);
    auto* buttons = new QHBoxLayout;
    m_spinner = new QKSpinner(view);
    m_spinner->hide();
    buttons->addWidget(m_spinner);
    buttons->addStretch();
    m_cancelButton = new QPushButton(tr("Cancel"), view);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Return in the password field submits it; Cancel must never take Return by holding the focus.
    m_cancelButton->setAutoDefault(false);
    m_okButton = new QPushButton(tr("OK"), view);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    return view;
}

void QKAuthorizationChallengeViewController::viewDidLoad()
{
    m_errorLabel->hide();
    // As delegate, this controller gets maskViewReturnKeyPressed, so Return in the field and a
    // click on OK end up in the same submitPassword.
    m_maskToggleView->setDelegate(this);
    connect(m_okButton, &QPushButton::clicked, this, &QKAuthorizationChallengeViewController::submitPassword);
    connect(m_cancelButton, &QPushButton::clicked, this, &QKAuthorizationChallengeViewController::cancelAuth);
}

void QKAuthorizationChallengeViewController::viewDidAppear()
{
    // After the sheet has finished showing: the fingerprint prompt runs its own modal loop.
    QPointer<QKAuthorizationChallengeViewController> self(this);
    Dispatch::main([self] {
        // The sheet can be closed between queuing this block and running it; a fingerprint prompt
        // must not appear for a sheet that is gone.
        if (!self || !self->view()->isVisible())
            return;
        if (QWidget* window = self->view()->window()) {
            window->raise();
            window->activateWindow();
        }
        QLineEdit* field = self->m_maskToggleView->activeTextField();
        // A preference that was never set gives an invalid variant, which reads as false: the user
        // then types the password.
        const QVariant enabled = UserDefaults::standardUserDefaults().objectForKey(QKTouchIDEnabledKey);
        if (!enabled.toBool() || !QVBiometryStatus().isBiometricAuthAvailable()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
        Error error;
        std::unique_ptr<QVKeychainItem> item = QVKeychainItem::initWithAccountName(
            KeychainAccountName, L("Authenticate to access this feature"), &error);
        if (!item) {
            Alert::fromError(error, self->view()->window())->runModal();
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
        SecureString password;
        const int status = item->lookupPassword(password);
        // The lookup can run a modal loop in which the sheet is closed and this controller
        // destroyed, so the pointer is tested again before any member is used.
        if (!self)
            return;
        if (status == QVKeychainItem::statusSuccess) {
            // The stored password is tested like a typed one. If it no longer opens the vault, the
            // error label appears and the sheet stays open.
            self->_submitPassword(std::move(password));
            return;
        }
        // Cancelling the fingerprint prompt is a choice, not an error: no alert, just the focus
        // back in the password field.
        if (status != QVKeychainItem::statusUserCancelled)
            Alert::fromError(QVKeychainItem::errorMessageForStatus(status), self->view()->window())
                ->runModal();
        // The alert above is modal as well, so the controller may have gone while it was up.
        if (self)
            self->m_maskToggleView->activeTextField()->setFocus(Qt::OtherFocusReason);
    });
}

void QKAuthorizationChallengeViewController::submitPassword()
{
    QLineEdit* field = m_maskToggleView->activeTextField();
    QString typed = field->text();
    SecureString password = SecureString::fromQString(typed);
    wipe(typed);
    // Emptied before the result is known, so after a wrong password the user starts from an empty
    // field.
    field->clear();
    _submitPassword(std::move(password));
}

void QKAuthorizationChallengeViewController::maskViewReturnKeyPressed(QLineEdit* sender)
{
    (void)sender;
    submitPassword();
}

void QKAuthorizationChallengeViewController::cancelAuth()
{
    endSheet(ModalResponse::Cancel);
}

void QKAuthorizationChallengeViewController::_submitPassword(SecureString password)
{
    // One test at a time: a further submission, such as a second click on OK, is dropped until the
    // main queue has received the first answer. The flag needs no lock because it is read and
    // written on the main thread.
    if (m_verifying)
        return;
    m_verifying = true;
    m_spinner->show();
    m_spinner->startAnimation();
    m_errorLabel->hide();
    // Copies of the block share this one buffer, so clearing it after the test clears it for each
    // of them. The pointer also lets the non-mutable lambda call clear().
    auto candidate = std::make_shared<SecureString>(std::move(password));
    QPointer<QKAuthorizationChallengeViewController> self(this);
    // The background part uses the static _testPassword and touches no member; the controller is
    // looked at again only on the main queue.
    Dispatch::global(Priority::High, [self, candidate] {
        const bool verified = _testPassword(*candidate);
        candidate->clear();
        Dispatch::main([self, verified] {
            // If the controller was destroyed during the test, the answer is dropped.
            if (!self)
                return;
            self->m_verifying = false;
            self->m_spinner->stopAnimation();
            self->m_spinner->hide();
            if (verified)
                self->endSheet(ModalResponse::OK);
            else
                self->m_errorLabel->show();
        });
    });
}

bool QKAuthorizationChallengeViewController::_testPassword(const SecureString& password)
{
    // An empty or unacceptable password is answered here, before a second manager is created.
    if (password.isEmpty() || !VeilDBManager::passwordIsValid(password))
        return false;
    const VeilDBManager& shared = VeilDBManager::sharedManager();
    const QUrl url = shared.databaseUrl();
    if (url.isEmpty())
        return false;
    // No delegate: verifying must never migrate, repair or otherwise write the vault.
    VeilDBManager verifier(url);
    // Both settings are copied before opening, since the vault has to be read the way it was
    // written: a different iteration count would derive a different key even from the right
    // password.
    verifier.setKdfIterations(shared.kdfIterations());
    verifier.setUseHMACPageProtection(shared.useHMACPageProtection());
    bool opened = false;
    try {
        opened = verifier.openRurureruDatabaseWithPassword(password);
    } catch (const RurureruException& exception) {
        // Logging is enough: the sheet answers "not verified" and the user can try again.
        QVLog(QStringLiteral("The vault could not be opened to verify the password: %1")
                  .arg(exception.message()));
    }
    // Reached after a failed open too, as the exception was caught above, so the verifier does not
    // keep the file open or hold on to a cached password.
    verifier.closeDatabase();
    verifier.setCachedPassword(std::nullopt);
    return opened;
}

void QKAuthorizationChallengeViewController::endSheet(int returnCode)
{
    auto* sheet = qobject_cast<QDialog*>(view()->window());
    // A sheet that is attached to a window or still waiting in the queue has to end through the
    // manager that began it, so that its completion handler gets the code. A dialog shown by other
    // means is simply closed with the same code.
    if (sheet && (SheetManager::shared().sheetParent(sheet) || SheetManager::shared().isQueued(sheet)))
        SheetManager::shared().endSheet(sheet, returnCode);
    else if (sheet)
        sheet->done(returnCode);
}

} // namespace rr
