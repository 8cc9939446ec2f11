#pragma once

#include "frameworks/CoreRurureru/QVAuthorizationResult.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WindowController.h"
#include "uikit/QKMaskToggleViewDelegate.h"

#include <QString>
#include <functional>

class QDialog;
class QLabel;
class QPushButton;

namespace rr {

class QKMaskToggleView;
class QKSpinner;

// Asks for the master password again, while the vault is open, before vault content leaves the
// application (exports, the sync-key backup, showing the stored master password).
class QKAuthorizationChallenge {
  public:
    using Completion = std::function<void(const QVAuthorizationResult& result)>;

    // Success (status 3) once the password is proved, cancelled (status 2) otherwise; the
    // completion may be empty.
    static void authorizationChallengeFromWindow(QWidget* window, Completion completion);
    static void authorizationChallengeFromWindow(QWidget* window, const QString& textPrompt,
                                                 Completion completion);
};

class QKAuthorizationChallengeViewController;

class QKAuthorizationChallengeWindowController : public WindowController {
    Q_OBJECT
  public:
    static inline const QString StoryboardName = QStringLiteral("AuthorizationChallenge");

    explicit QKAuthorizationChallengeWindowController(QObject* parent = nullptr);
    QDialog* sheet();
    QKAuthorizationChallengeViewController* contentViewController() const { return m_content; }

  protected:
    QWidget* makeWindow() override;

  private:
    QDialog* m_sheet = nullptr;
    QKAuthorizationChallengeViewController* m_content = nullptr;
};

class QKAuthorizationChallengeViewController : public ViewController, public QKMaskToggleViewDelegate {
    Q_OBJECT
  public:
    static inline const QString KeychainAccountName = QStringLiteral("QKTouchIDKeychainAccountName");

    explicit QKAuthorizationChallengeViewController(QObject* parent = nullptr);

    QLabel* textPrompt() const { return m_textPrompt; }
    QKMaskToggleView* maskToggleView() const { return m_maskToggleView; }
    QKSpinner* spinner() const { return m_spinner; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // The fingerprint attempt, once the sheet is up.
    void viewDidAppear() override;
    void submitPassword();
    void maskViewReturnKeyPressed(QLineEdit* sender) override;
    void cancelAuth();
    bool isVerifying() const { return m_verifying; }

    // Opens the vault file with a manager of its own, never touching the shared one.
    static bool _testPassword(const SecureString& password);

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

  private:
    void _submitPassword(SecureString password);
    void endSheet(int returnCode);

    QLabel* m_textPrompt = nullptr;
    QKMaskToggleView* m_maskToggleView = nullptr;
    QKSpinner* m_spinner = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_verifying = false;
};

} // namespace rr
