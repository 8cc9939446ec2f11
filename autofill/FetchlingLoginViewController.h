#pragma once

#include "autofill/FetchlingDelegate.h"
#include "platform/foundation/SecureBytes.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QProgressBar;

namespace rr {

// The unlock screen, the first tab of every request with an interface: the master password from
// the fingerprint-guarded keyring item, else from the password field. Passes at once while the
// vault is still open from an earlier request.
class FetchlingLoginViewController : public QWidget {
    Q_OBJECT
  public:
    explicit FetchlingLoginViewController(QWidget* parent = nullptr);
    // Not owned.
    void setActivityDelegate(FetchlingActivityDelegate* delegate) { m_activityDelegate = delegate; }

    void viewDidAppear();
    void submitPassword();

    QLineEdit* passwordTextField() const { return m_passwordTextField; }
    QProgressBar* spinner() const { return m_spinner; }
    bool isPromptingForTouchID() const { return m_promptingForTouchID; }

  signals:
    // A password attempt ended; tests wait on it.
    void loginAttemptFinished(bool succeeded);

  private:
    void _setupKeychainGroup();
    void _promptForAuthentication();
    void _loginWithPassword(SecureString password);
    void _loginSucceeded();
    void _loginFailed();
    void _focusOnPasswordField();

    FetchlingActivityDelegate* m_activityDelegate = nullptr;
    QLineEdit* m_passwordTextField = nullptr;
    QProgressBar* m_spinner = nullptr;
    bool m_promptingForTouchID = false;
};

} // namespace rr
