/*
 * Declares the page that opens a key file with a master password and stores the key it finds. The
 * private steps pass the key along as an LCSyncKeyScanResult: decryptAndStore takes the password,
 * store and askToOverwrite take the opened result, and finish takes the outcome. The inline
 * getters hand out the page's widgets and flags without changing them.
 */
#pragma once

#include "frameworks/CoreRurureru/LCSyncKeyScanResult.h"
#include "sync/QKSyncKeySetupPages.h"

#include <QUrl>

// Forward declarations are enough here, since the header only stores and returns pointers. A
// caller that uses a widget from a getter has to include its Qt header itself.
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace rr {

class QKAnimatedCheckMarkView;

// Opens a key file with the master password of the vault that made it, and stores the key
// itself: its setter delegate is not asked.
class QKSyncKeyImportFileViewController : public QKSyncKeySetterViewController {
    Q_OBJECT
  public:
    static inline const QString QKSyncKeyHelpURLKey = QStringLiteral("QKWelcomeViewSyncKeyHelpURLKey");

    explicit QKSyncKeyImportFileViewController(QKSyncKeySetupContextPtr context, QObject* parent = nullptr);

    QString displayTitle() const override { return title(); }
    bool showPassword() const { return m_showPassword; }
    QLineEdit* activePasswordField() const;
    QLineEdit* passwordField() const { return m_passwordField; }
    QLineEdit* plaintextField() const { return m_plaintextField; }
    QCheckBox* showPasswordCheckbox() const { return m_showPasswordCheckbox; }
    QLabel* errorLabel() const { return m_errorLabel; }
    QLabel* statusField() const { return m_statusField; }
    QProgressBar* progressBar() const { return m_progressBar; }
    QPushButton* submitButton() const { return m_submitButton; }
    QWidget* decryptInputStackView() const { return m_decryptInputStackView; }
    QWidget* checkMarkStackView() const { return m_checkMarkStackView; }

    // Called when the import has finished, whatever its outcome (tests, the window).
    void setImportFinished(std::function<void(bool success)> finished) { m_finished = std::move(finished); }

  public slots:
    void importSyncKeyFile();
    void toggleShowPassword();
    void closeWindow();
    void validatePasswordField();

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;

  private:
    void decryptAndStore(const SecureString& password);
    void store(const LCSyncKeyScanResult& result);
    void askToOverwrite(const LCSyncKeyScanResult& result, const Error& error);
    void finish(bool success, const Error& error);

    QKSyncKeySetupContextPtr m_context;
    bool m_showPassword = false;
    bool m_working = false;
    // Holds a single callback: a later setImportFinished replaces the earlier one. It is empty
    // until one is set, and calling an empty std::function throws, so test it before the call.
    std::function<void(bool)> m_finished;
    // These pointers start null, so a getter can answer null until the widget behind it exists.
    QWidget* m_decryptInputStackView = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_plaintextField = nullptr;
    QCheckBox* m_showPasswordCheckbox = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_statusField = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_submitButton = nullptr;
    QWidget* m_checkMarkStackView = nullptr;
    QKAnimatedCheckMarkView* m_checkMarkView = nullptr;
};

} // namespace rr
