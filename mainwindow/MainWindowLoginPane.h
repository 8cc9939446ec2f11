#pragma once

#include "mainwindow/QKLoginView.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QObject>
#include <QPointer>

class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace rr {

class Error;
class LoginDelegate;
class QKButton;
class QKMaskToggleView;
class QKSpinner;

// The lock screen's part held by the main window: the master password field, the login and
// fingerprint buttons, their messages, and the hidden recovery command. It opens the vault and
// tells its host when the vault is open; what the window shows then is the host's business.
class MainWindowLoginPane {
  public:
    // What the login pane needs of the window it sits in.
    class Host {
      public:
        virtual ~Host() = default;
        // The window alerts and prompts belong to.
        virtual QWidget* loginPaneWindow() = 0;
        // The vault document, or nullptr: without one nothing is opened.
        virtual LoginDelegate* loginPaneDelegate() const = 0;
        // The vault was opened: the window shows its content and runs the steps after a login.
        virtual void loginPaneDidLogIn() = 0;
    };

    explicit MainWindowLoginPane(Host& host) : m_host(host) {}
    // The view, when it is not in a window (it then has no parent).
    ~MainWindowLoginPane();
    MainWindowLoginPane(const MainWindowLoginPane&) = delete;
    MainWindowLoginPane& operator=(const MainWindowLoginPane&) = delete;

    // Made once, with no parent until the window lays it in; view() is nullptr before.
    QKLoginView* makeView();
    QKLoginView* view() const { return m_view; }
    // Whether the view is laid in the window, that is the lock screen is up.
    bool isShown() const;

    QWidget* controlsView() const { return m_controlsView; }
    QKMaskToggleView* passwordField() const { return m_passwordField; }
    // The one password line edit; masked or shown in clear by the mask button.
    QLineEdit* activePasswordField() const;
    QKButton* loginButton() const { return m_loginButton; }
    QKButton* biometryLoginButton() const { return m_biometryLoginButton; }
    QToolButton* optionsPopupButton() const { return m_optionsPopupButton; }
    QKSpinner* spinner() const { return m_spinner; }
    QLabel* label() const { return m_label; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* biometryUnavailableLabel() const { return m_biometryUnavailableLabel; }
    QLabel* passwordReminderLabel() const { return m_passwordReminderLabel; }

    bool loggingIn() const { return m_loggingIn; }
    bool alreadyPromptedForTouchID() const { return m_alreadyPromptedForTouchID; }
    bool loginIsRequestingManualEntry() const { return m_loginIsRequestingManualEntry; }
    bool isManualEntry() const { return m_isManualEntry; }

    // The lock screen was put up: no stale fingerprint message, the button as the settings say.
    void didShow();
    // The window became active while the lock screen is up: a vault opened from the AutoFill
    // plug-in logs straight in; else prompt for the fingerprint or focus the password field.
    void windowDidBecomeMain();

    // Actions of the lock screen.
    void login();
    void presentBiometricPrompt();
    void togglePasswordMask();
    void toggleLoginOptions();
    // The hidden recovery command: only while Ctrl and Alt are held.
    void recoverDb();

    void loginWithPassword(SecureString password);
    void loginSucceeded();
    // Without an error, or with a wrong-password one, the password was not the vault's.
    void loginFailed(const Error& failure = {});
    void displayBiometryLoginButtonIfEnabled();
    void displayBiometryError(const Error& error);
    void clearBiometryError();
    void focusOnPasswordField();
    void setControlsEnabled(bool enabled);

  private:
    // Runs once the user confirmed the recovery.
    void recoverDatabase();
    void hideBiometryLoginButton();
    void stopSpinner();

    Host& m_host;
    QPointer<QKLoginView> m_view;
    QWidget* m_controlsView = nullptr;
    QKMaskToggleView* m_passwordField = nullptr;
    QKButton* m_loginButton = nullptr;
    QKButton* m_biometryLoginButton = nullptr;
    QToolButton* m_optionsPopupButton = nullptr;
    QKSpinner* m_spinner = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_biometryUnavailableLabel = nullptr;
    QLabel* m_passwordReminderLabel = nullptr;

    bool m_loggingIn = false;
    bool m_alreadyPromptedForTouchID = false;
    bool m_loginIsRequestingManualEntry = false;
    bool m_isManualEntry = false;
    // Context of the view's signals: it goes before the rest of the pane, so no click reaches a
    // half-destroyed pane while the window that holds the view lives on.
    QObject m_context;
};

} // namespace rr
