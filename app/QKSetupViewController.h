/*
 * Declares a step-by-step setup controller and the interface it reports back through. Public
 * actions and account callbacks feed one shared set of members: the current step number, the flags
 * about the database and cloud setup, and the configuration map that the delegate's finish call
 * has a parameter for. The pages are plain widgets kept as members, and private step methods
 * choose which of them is in view. Database creation reports through a callback, so the password
 * page has to cope with a state between submitting and moving on.
 */
#pragma once

#include "app/QKSetupCloudAccount.h"
#include "frameworks/CoreRurureru/QVPasswordStrength.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

namespace rr {

class QKButton;
// Declared ahead because the delegate interface names the controller before its class is defined.
class QKSetupViewController;
class QKSpinner;

class QKSetupViewControllerDelegate {
  public:
    virtual ~QKSetupViewControllerDelegate() = default;
    // The map arrives by reference, so a delegate that needs it after the call should keep a copy.
    // QVariantMap is implicitly shared, which makes that copy cheap.
    virtual void setupViewControllerDidFinish(QKSetupViewController* controller,
                                              const QVariantMap& configuration) = 0;
};

// First-run setup over the lock screen of a vault that has no database yet: the welcome (or
// cloud account) page, the master password, fingerprint unlock, statistics and the password
// review, then the hand-over to the main window. Main thread.
class QKSetupViewController : public ViewController, public LCAccountTabViewControllerDelegate {
    Q_OBJECT
  public:
    // The numbers are not a measure of progress: StepCloudAccountInProgress is 6, above
    // StepFinished at 5. A test such as step >= StepFinished would therefore also match a user
    // still on the account pages, so compare with the exact value.
    enum Step : unsigned {
        StepWelcome = 0,
        StepPassword = 1,
        StepTouchID = 2,
        StepStatistics = 3,
        StepPwned = 4,
        StepFinished = 5,
        StepCloudAccountInProgress = 6,
    };

    explicit QKSetupViewController(QObject* parent = nullptr);
    ~QKSetupViewController() override;

    // Not owned.
    QKSetupViewControllerDelegate* delegate() const { return m_delegate; }
    // The pointer is stored as it is, so a delegate that dies before the controller must first be
    // replaced or reset to null here.
    void setDelegate(QKSetupViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The sync subsystem's cloud pages and client; without them step 0 is a plain welcome page.
    static void setCloudServices(std::shared_ptr<QKSetupCloudServices> services);
    static std::shared_ptr<QKSetupCloudServices> cloudServices();

    // Where the user left the cloud pages, for statistics.
    static unsigned abortLocation();
    // Static, so the value belongs to the process rather than to one controller: it outlives the
    // controller and is shared by any later one.
    static void setAbortLocation(unsigned location);
    static QString abortLocationName();

    unsigned currentStep() const { return m_currentStep; }
    bool hasDatabaseBeenCreated() const { return m_hasDatabaseBeenCreated; }
    bool initializeRurureruCloudAfterCreatingDatabase() const
    {
        return m_initializeCloudAfterCreatingDatabase;
    }
    // Refers to the live member: later changes show through it, and it is valid no longer than the
    // controller.
    const QVariantMap& configuration() const { return m_configuration; }
    // A borrowed pointer, null while there is no account page. The controller keeps ownership, so
    // callers must not delete it.
    LCAccountTabViewController* accountTabViewController() const { return m_accountTabViewController.get(); }

    // Actions.
    void setPassword();
    void togglePasswordMasking();
    void enableTouchIDLogin();
    void disableTouchIDLogin();
    void enableStatistics();
    void disableStatistics();
    void learnMore();
    void enablePasswordReview();
    void disablePasswordReview();
    void learnMorePwned();
    void showSyncSetup();
    void skipSyncSetup();
    // The text of one of the four password fields changed.
    void controlTextDidChange();

    // LCAccountTabViewControllerDelegate
    void accountSetupSkipButtonPressed(unsigned abortLocation) override;
    void accountSetupCompletedContinueButtonPressed() override;
    void accountSetupCollectedUsername(const QString& username) override;
    void accountSetupCollectedSyncKeyScanResult(const LCSyncKeyScanResult& result) override;
    void accountSetupShouldPersistAccountDetails(const QVRurureruCloudUser& user) override;

    // The password rules.
    static bool _meetsPasswordRequirements(const QString& text);
    // Unlike the two static checks beside it, this one needs an instance, because the pair to
    // judge lives in the text fields.
    bool _passwordsAreValid() const;
    // Why the pair cannot be submitted however the confirmation goes on; empty while it still can.
    static QString passwordPairProblem(const QString& password, const QString& confirmation);
    void _updatePasswordWarnings();

    // Outlets.
    QWidget* containerView() const { return m_containerView; }
    QWidget* stackView() const { return m_stackView; }
    QWidget* welcomeView() const { return m_welcomeView; }
    QWidget* masterPasswordView() const { return m_masterPasswordView; }
    QWidget* enableTouchIDView() const { return m_enableTouchIDView; }
    QWidget* enableStatisticsView() const { return m_enableStatisticsView; }
    QWidget* enablePwnedView() const { return m_enablePwnedView; }
    // This is the secure field whether or not it is the one on screen. Code that wants what the
    // user typed should go through visiblePasswordField(), since with masking off the text is in
    // the plain twin.
    QLineEdit* passwordField() const { return m_passwordField; }
    QLineEdit* confirmationField() const { return m_confirmationField; }
    QLineEdit* unmaskedPasswordField() const { return m_unmaskedPasswordField; }
    QLineEdit* unmaskedConfirmationField() const { return m_unmaskedConfirmationField; }
    QCheckBox* maskingButton() const { return m_maskingButton; }
    QKButton* passwordButton() const { return m_passwordButton; }
    QLabel* errorField() const { return m_errorField; }
    QKSpinner* spinningIndicator() const { return m_spinningIndicator; }
    QTextEdit* warningsTextView() const { return m_warningsTextView; }
    QPushButton* skipSyncSetupButton() const { return m_skipSyncSetupButton; }
    QPushButton* enableTouchIDLoginButton() const { return m_enableTouchIDLoginButton; }
    QPushButton* disableTouchIDLoginButton() const { return m_disableTouchIDLoginButton; }
    QCheckBox* enableStatisticsSwitch() const { return m_enableStatisticsSwitch; }
    QPushButton* enableStatisticsButton() const { return m_enableStatisticsButton; }
    QPushButton* enablePasswordReviewButton() const { return m_enablePasswordReviewButton; }
    QPushButton* disablePasswordReviewButton() const { return m_disablePasswordReviewButton; }

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    using Completion = std::function<void()>;

    // Names the button, connects it to the action and adds it to the step's layout.
    template <class Button>
    Button* addButton(QVBoxLayout* layout, Button* button, const char* name,
                      void (QKSetupViewController::*action)(), Qt::Alignment alignment = {});
    // Each builder returns its page as a QWidget, while the controls that later code needs are
    // reached through the members below. Those members start null, so the outlets are null until
    // the pages have been built.
    QWidget* makeWelcomeView();
    QWidget* makeMasterPasswordView();
    QWidget* makeTouchIDView();
    QWidget* makeStatisticsView();
    QWidget* makePwnedView();

    void _stepWelcome();
    void _stepPassword();
    void _stepTouchID();
    void _stepStats();
    void _stepPwned();
    void _nextStep();
    void _finishSteps();
    void _replaceContentViewWithView(QWidget* view);
    // The step number and the page are separate arguments and nothing in the signature ties them
    // together. StepPwned, for example, has to be passed with the password review page, or
    // currentStep() would disagree with the screen.
    void showStep(unsigned step, QWidget* view, QWidget* firstResponder);

    // The typed pair: the secure fields while masked, else the plain ones.
    QLineEdit* visiblePasswordField() const;
    QLineEdit* visibleConfirmationField() const;
    void clearPasswordFields();
    void setPasswordControlsEnabled(bool enabled);

    // The outcome comes through the completion and not as a return value, so work that needs the
    // database belongs in the completion rather than after the call.
    void _createDatabaseWithPassword(const SecureString& password, bool deferInstallingSampleData,
                                     std::function<void(bool created)> completion);
    void didCreateDatabaseWithTypedPassword(bool created);
    void initializeRurureruCloudAfterDatabase();
    void _setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result);
    void handleSyncKeyResult(const LCSyncKeyScanResult& result, bool success, const Error& error);
    void _accountExistsAlreadyForUsername(const QString& username);
    void showErrorAndGoOnFromPasswordStep(const Error& error);

    QKSetupViewControllerDelegate* m_delegate = nullptr;
    // Shared ownership keeps the services alive for this controller even if setCloudServices()
    // installs others meanwhile.
    std::shared_ptr<QKSetupCloudServices> m_cloud;
    unsigned m_currentStep = StepWelcome;
    QVPasswordStrength m_strengthMeter;
    // Declared after m_cloud on purpose of lifetime: members are destroyed in reverse order, so
    // the account pages go before this controller lets go of the services.
    std::unique_ptr<LCAccountTabViewController> m_accountTabViewController;
    // Holds its own copy of the user, so it stays valid after the callback that supplied the
    // reference has returned. Empty means there is no account to persist.
    std::optional<QVRurureruCloudUser> m_cloudUserToPersist;
    bool m_hasDatabaseBeenCreated = false;
    bool m_initializeCloudAfterCreatingDatabase = false;
    bool m_creatingDatabase = false;
    QVariantMap m_configuration;

    // QPointer turns null by itself when Qt deletes the widget, for instance along with its
    // parent. The plain pointers further down do not, so they may be used only while the page that
    // contains them exists.
    QPointer<QWidget> m_containerView;
    QPointer<QWidget> m_stackView;
    QVBoxLayout* m_stackLayout = nullptr;
    QPointer<QWidget> m_welcomeView;
    QPointer<QWidget> m_masterPasswordView;
    QPointer<QWidget> m_enableTouchIDView;
    QPointer<QWidget> m_enableStatisticsView;
    QPointer<QWidget> m_enablePwnedView;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_confirmationField = nullptr;
    QLineEdit* m_unmaskedPasswordField = nullptr;
    QLineEdit* m_unmaskedConfirmationField = nullptr;
    QCheckBox* m_maskingButton = nullptr;
    QKButton* m_passwordButton = nullptr;
    QLabel* m_errorField = nullptr;
    QKSpinner* m_spinningIndicator = nullptr;
    QTextEdit* m_warningsTextView = nullptr;
    QPushButton* m_skipSyncSetupButton = nullptr;
    QPushButton* m_enableTouchIDLoginButton = nullptr;
    QPushButton* m_disableTouchIDLoginButton = nullptr;
    QCheckBox* m_enableStatisticsSwitch = nullptr;
    QPushButton* m_enableStatisticsButton = nullptr;
    QPushButton* m_disableStatisticsButton = nullptr;
    QPushButton* m_enablePasswordReviewButton = nullptr;
    QPushButton* m_disablePasswordReviewButton = nullptr;
};

} // namespace rr
