#pragma once

#include "app/QKSetupCloudAccount.h"
#include "sync/QKSyncKeySetupPages.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace rr {

class LCAccountTabContainer;
class LCCreateAccountViewController;
class LCSignInViewController;
class QKAnimatedCheckMarkView;
class QKButton;
class QKNavigationWindow;
class QKSpinner;

// The first tab of the cloud pages in first-run setup: the e-mail address of the cloud account,
// or the sync key of another device, scanned from its screen.
class LCWelcomeViewController : public QWidget, public LCSyncKeyDelegate {
    Q_OBJECT
  public:
    LCWelcomeViewController(LCAccountTabContainer& container, QKSyncKeySetupContextPtr context,
                            QWidget* parent = nullptr);
    ~LCWelcomeViewController() override;

    void setShowsSetupNavigationControls(bool shows) { m_showsSetupNavigationControls = shows; }

    void cloudSetup();
    void scanSyncKey() { presentSyncKeyScanning(); }
    void presentSyncKeyScanning();
    void showError(const Error& error);
    void resetControls();
    void collectedSyncKeyScanResult(const LCSyncKeyScanResult& result) override;
    // The sheet of the sync-key scan while it is shown.
    QKNavigationWindow* syncKeyScanWindow() const { return m_syncKeyScanWindow; }

    QLineEdit* emailField = nullptr;
    QKButton* continueButton = nullptr;
    QPushButton* scanButton = nullptr;
    QPushButton* helpButton = nullptr;
    QPushButton* learnMoreButton = nullptr;
    QPushButton* skipButton = nullptr;
    QLabel* errorLabel = nullptr;
    QKSpinner* spinner = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void controlTextDidChange();
    void setBusy(bool busy);

    LCAccountTabContainer& m_container;
    QKSyncKeySetupContextPtr m_context;
    QPointer<QKNavigationWindow> m_syncKeyScanWindow;
    bool m_showsSetupNavigationControls = false;
};

// The last tab: the cloud is ready, or only the sync key was brought in.
class LCSuccessViewController : public QWidget {
    Q_OBJECT
  public:
    explicit LCSuccessViewController(LCAccountTabContainer& container, QWidget* parent = nullptr);

    void setShowsSetupNavigationControls(bool shows) { m_showsSetupNavigationControls = shows; }
    bool rurureruCloudAccountMissing() const { return m_accountMissing; }
    void setRurureruCloudAccountMissing(bool missing) { m_accountMissing = missing; }

    QKAnimatedCheckMarkView* checkMarkView = nullptr;
    QLabel* titleTextField = nullptr;
    QLabel* detailTextField = nullptr;
    QKButton* continueSetupButton = nullptr;
    QPushButton* skipButton = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    LCAccountTabContainer& m_container;
    bool m_showsSetupNavigationControls = false;
    bool m_accountMissing = false;
};

// The sheet for an e-mail address that has an account already: scan the sync key of a device
// that uses it, set the cloud up later, or go back and type another address.
class LCAccountExistsWindowController : public QDialog {
    Q_OBJECT
  public:
    enum ReturnCode {
        Cancel = QKSetupCloudServices::AccountExistsCancel,
        ScanSyncKey = QKSetupCloudServices::AccountExistsScanSyncKey,
        SetUpLater = QKSetupCloudServices::AccountExistsSetUpLater,
    };

    explicit LCAccountExistsWindowController(const QString& email, QWidget* parent = nullptr);

    void scanSyncKey() { done(ScanSyncKey); }
    void setupLater() { done(SetUpLater); }
    void cancel() { done(Cancel); }
    void learnMore();
};

// The cloud pages as first-run setup shows them: creation (tab 0), sign-in (1), success (2) and
// welcome (3). The forms are the account window's own.
class LCAccountTabContainer final : public LCAccountTabViewController {
  public:
    enum Tab { TabCreateAccount = 0, TabSignIn = 1, TabSuccess = 2, TabWelcome = 3 };

    explicit LCAccountTabContainer(QKSyncKeySetupContextPtr context);
    ~LCAccountTabContainer() override;

    QWidget* view() override;
    void setDelegate(LCAccountTabViewControllerDelegate* delegate) override { m_delegate = delegate; }
    void setShowsSetupNavigationControls(bool shows) override;
    void setAccountSetupWillGenerateNewSyncKey(bool generates) override { m_willGenerateSyncKey = generates; }
    bool accountSetupWillGenerateNewSyncKey() const { return m_willGenerateSyncKey; }
    void showWelcome() override;
    void showWelcomeWithError(const Error& error) override;
    void showWelcomeSyncKeyScanning() override;
    void resetWelcomeControls() override;
    void showCreateAccountWithUsername(const QString& username) override;
    void showSignInWithUsername(const QString& username, const Error& error) override;
    void showSuccess() override;
    void showSuccessWithNoLCAccountInfo() override;

    int selectedTab() const;
    LCCreateAccountViewController* createAccountViewController() const { return m_create; }
    LCSignInViewController* signInViewController() const { return m_signIn; }
    LCSuccessViewController* successViewController() const { return m_success; }
    LCWelcomeViewController* welcomeViewController() const { return m_welcome; }

    // From the tabs.
    void skipButtonPressed();
    void continueButtonPressed();
    void setupWithUsername(const QString& username);
    void setupWithSyncKeyScanResult(const LCSyncKeyScanResult& result);

  private:
    void select(QWidget* tab);

    QPointer<QStackedWidget> m_view;
    LCCreateAccountViewController* m_create = nullptr;
    LCSignInViewController* m_signIn = nullptr;
    LCSuccessViewController* m_success = nullptr;
    LCWelcomeViewController* m_welcome = nullptr;
    LCAccountTabViewControllerDelegate* m_delegate = nullptr;
    bool m_willGenerateSyncKey = false;
};

} // namespace rr
