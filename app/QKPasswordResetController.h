#pragma once

#include "platform/foundation/SecureBytes.h"
#include "platform/ui/WindowController.h"

#include <QPointer>
#include <atomic>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace rr {

class QKPasswordResetController;
class QKSpinner;
class VeilDBManager;

// What the vault document does around a change of the master password.
class QKPasswordResetControllerDelegate {
  public:
    virtual ~QKPasswordResetControllerDelegate() = default;
    // Main thread, once the sync session has ended and before the re-key starts.
    virtual void passwordResetControllerWillBeginReset(QKPasswordResetController& controller)
    {
        (void)controller;
    }
    // On the re-key's background queue, before the vault file is replaced.
    virtual void passwordResetControllerWillResetPassword(QKPasswordResetController& controller)
    {
        (void)controller;
    }
    // Main thread, once the re-key and the fingerprint item are done.
    virtual void passwordResetControllerDidResetPassword(QKPasswordResetController& controller)
    {
        (void)controller;
    }
};

// The Change Master Password sheet: checks the current password and the new pair, waits for the
// sync session, re-keys the vault off the main thread and keeps the fingerprint item in step.
class QKPasswordResetController : public WindowController {
    Q_OBJECT
  public:
    static inline const QString NibName = QStringLiteral("PasswordReset");
    static inline const QString KeychainAccountName = QStringLiteral("QKTouchIDKeychainAccountName");

    explicit QKPasswordResetController(QObject* parent = nullptr);
    ~QKPasswordResetController() override;

    VeilDBManager* veilDBManager() const { return m_veilDBManager; }
    void setVeilDBManager(VeilDBManager* manager) { m_veilDBManager = manager; }
    QKPasswordResetControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QKPasswordResetControllerDelegate* delegate) { m_delegate = delegate; }

    // Read by the end-session polling, which leaves the session alone while it is set.
    bool isRekeyUnderway() const { return m_rekeyUnderway; }

    QDialog* sheet();
    void resetFields() { _resetFields(); }
    void changePassword();
    void cancel();
    // A suggestion of the password generator while the sheet is up.
    void acceptSuggestion(const QString& suggestion);

    // Outlets.
    QLineEdit* oldPasswordField() const { return m_oldPasswordField; }
    QLineEdit* changePasswordField() const { return m_changePasswordField; }
    QLineEdit* verifyPasswordField() const { return m_verifyPasswordField; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* submitButton() const { return m_submitButton; }
    QLabel* authenticationErrorLabel() const { return m_authenticationErrorLabel; }
    QLabel* blankErrorLabel() const { return m_blankErrorLabel; }
    QLabel* confirmationErrorLabel() const { return m_confirmationErrorLabel; }
    QLabel* lengthErrorLabel() const { return m_lengthErrorLabel; }
    QKSpinner* progressIndicator() const { return m_progressIndicator; }

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

  private:
    void _resetFields();
    void _disableButtons();
    void _enableButtons();
    void _orderOut();
    static bool _meetsPasswordRequirements(const SecureString& password);
    void _refuseNewPassword(QLabel* message);
    void _startRekey();
    void _rekey(const SecureString& newPassword);
    // Answers whether the item now holds the new password; otherwise fingerprint unlock is off.
    static bool _updateKeychainItem(const SecureString& newPassword);
    void _finishedPasswordReset();

    VeilDBManager* m_veilDBManager = nullptr;
    QKPasswordResetControllerDelegate* m_delegate = nullptr;
    std::atomic_bool m_rekeyUnderway = false;

    QDialog* m_sheet = nullptr;
    QLineEdit* m_oldPasswordField = nullptr;
    QLineEdit* m_changePasswordField = nullptr;
    QLineEdit* m_verifyPasswordField = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_submitButton = nullptr;
    QLabel* m_authenticationErrorLabel = nullptr;
    QLabel* m_blankErrorLabel = nullptr;
    QLabel* m_confirmationErrorLabel = nullptr;
    QLabel* m_lengthErrorLabel = nullptr;
    QKSpinner* m_progressIndicator = nullptr;
};

} // namespace rr
