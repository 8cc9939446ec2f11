#pragma once

#include "frameworks/CoreRurureru/QVCloudClient.h"
#include "platform/ui/WindowController.h"
#include "uikit/QKMaskToggleViewDelegate.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace rr {

class QKMaskToggleView;
class QVPasswordGenerator;

// The sign-in form: e-mail and password on tab "1", an e-mailed sign-in link on tab "2".
class LCSignInViewController : public QWidget, public QKMaskToggleViewDelegate {
    Q_OBJECT
  public:
    explicit LCSignInViewController(QWidget* parent = nullptr);

    void setCloudUserEmail(const QString& email) { m_cloudUserEmail = email; }
    void setAuthError(const Error& error) { m_authError = error; }
    void setShowsSetupNavigationControls(bool shows) { m_showsSetupNavigationControls = shows; }

    void signIn();
    void signInWithCredentials(const LCSignInCredentials& credentials);
    // The check of the selected tab; the text is empty when the input is valid.
    bool validate(QString* errorText) const;
    void maskViewReturnKeyPressed(QLineEdit* sender) override;
    // The message of a failed sign-in.
    static QString messageForError(const Error& error, bool replaceInvalidToken);

    std::function<void()> signInComplete;
    std::function<void()> showCreateAccount;
    std::function<void()> skipButtonPressed;

    QLineEdit* emailField = nullptr;
    QKMaskToggleView* maskToggleView = nullptr;
    QLineEdit* magicLinkEmailField = nullptr;
    QTabWidget* signInSwitcherTabView = nullptr;
    QPushButton* submitButton = nullptr;
    QProgressBar* spinner = nullptr;
    QLabel* signingInLabel = nullptr;
    QLabel* errorLabel = nullptr;
    QPushButton* skipButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void setBusy(bool busy);

    QString m_cloudUserEmail;
    Error m_authError;
    bool m_showsSetupNavigationControls = false;
};

// The account creation form; a created account is signed in at once.
class LCCreateAccountViewController : public QWidget, public QKMaskToggleViewDelegate {
    Q_OBJECT
  public:
    explicit LCCreateAccountViewController(QWidget* parent = nullptr);
    ~LCCreateAccountViewController() override;

    void setCloudUserEmail(const QString& email) { m_cloudUserEmail = email; }
    void setShowsSetupNavigationControls(bool shows) { m_showsSetupNavigationControls = shows; }
    void setPresentedIndependently(bool independent) { m_presentedIndependently = independent; }

    void createAccount();
    void generatorCheckboxToggled();
    bool _isFormValid(QString* errorText) const;
    void maskViewReturnKeyPressed(QLineEdit* sender) override;

    std::function<void(const QVRurureruCloudUser&)> cloudAccountCreated;
    std::function<void()> createAccountComplete;
    std::function<void()> showSignIn;
    std::function<void()> skipButtonPressed;

    QLineEdit* emailField = nullptr;
    QKMaskToggleView* maskToggleView = nullptr;
    QLineEdit* firstNameField = nullptr;
    QLineEdit* lastNameField = nullptr;
    QCheckBox* generatorCheckboxButton = nullptr;
    QCheckBox* tosCheckboxButton = nullptr;
    QPushButton* submitButton = nullptr;
    QProgressBar* spinner = nullptr;
    QLabel* errorLabel = nullptr;
    QPushButton* skipButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString m_cloudUserEmail;
    bool m_showsSetupNavigationControls = false;
    bool m_presentedIndependently = true;
    std::unique_ptr<QVPasswordGenerator> m_passwordGenerator;
};

// The cloud account tabs: the creation and sign-in forms, and once signed in the account with
// its sign-out and deletion commands.
class LCAccountTabView : public QWidget {
    Q_OBJECT
  public:
    enum class Page { CreateAccount, SignIn, Account };

    explicit LCAccountTabView(QWidget* parent = nullptr);

    void showPage(Page page);
    Page currentPage() const;
    LCSignInViewController* signInViewController() const { return m_signIn; }
    LCCreateAccountViewController* createAccountViewController() const { return m_create; }
    // Called with each new account, to keep it as an entry of the vault.
    std::function<void(const QVRurureruCloudUser&)> accountCreated;

  private:
    void refreshAccountPage();
    void confirmAndRun(const QString& question, const QString& detail, const QString& action,
                       std::function<bool(Error*)> call);

    QStackedWidget* m_pages = nullptr;
    LCSignInViewController* m_signIn = nullptr;
    LCCreateAccountViewController* m_create = nullptr;
    QWidget* m_account = nullptr;
    QLabel* m_accountLabel = nullptr;
    QLabel* m_accountError = nullptr;
};

// The window of its own that holds the tab view (the application's cloud commands open it).
class LCAccountWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit LCAccountWindowController(QObject* parent = nullptr);
    LCAccountTabView* tabView();

  protected:
    QWidget* makeWindow() override;

  private:
    QPointer<LCAccountTabView> m_tabs;
};

// Keeps a new account's sign-in as an entry of the unlocked vault.
void persistCloudAccountDetails(const QVRurureruCloudUser& user);

// The e-mail check of the cloud forms.
bool validateEmailAddress(const QString& text);

} // namespace rr
