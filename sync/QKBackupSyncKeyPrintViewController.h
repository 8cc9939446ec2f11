/*
 * Declares the page that encrypts the sync key and prints it. The result of the encryption is held
 * in an optional that starts out empty, and the page's state is kept in plain flags beside it. The
 * widget pointers start as null, so the accessors return null until the view has been built.
 */
#pragma once

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "sync/QKSyncKeySetupPages.h"
#include "uikit/QKNavigationCoordinatorViewController.h"

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rr {

// Prints the backup page: the key's two QR codes and the date. Without a printer the page is
// saved as a PDF file instead.
class QKBackupSyncKeyPrintViewController : public QKNavigationContentViewController {
    Q_OBJECT
  public:
    static inline const QString kJobTitle = QStringLiteral("Rurureru Sync Key");
    // Both codes share this one side length, so they come out equally large and square.
    static constexpr int kQRCodeSide = 200;
    static constexpr int kPrintedStatisticsAction = 102;

    explicit QKBackupSyncKeyPrintViewController(QKSyncKeySetupContextPtr context, QObject* parent = nullptr);

    // Made once and kept, also when the encryption failed: printing again prints the same codes.
    const std::optional<QVSessionSyncKeyCryptInfo>& encryptedInfo() const { return m_encryptedInfo; }
    bool backButtonPressed() const { return m_backButtonPressed; }
    QWidget* stackViewToPrint() const { return m_stackViewToPrint; }
    QLabel* firstQrCodeImageView() const { return m_firstQrCode; }
    QLabel* secondQrCodeImageView() const { return m_secondQrCode; }
    QLabel* dateLabel() const { return m_dateLabel; }
    QWidget* doneStackView() const { return m_doneStackView; }
    QWidget* printingCanceledStackView() const { return m_canceledStackView; }
    QLabel* printCanceledOrErrorLabel() const { return m_canceledLabel; }
    QPushButton* doneButton() const { return m_doneButton; }
    QPushButton* printRetryButton() const { return m_retryButton; }
    QLabel* encryptingSyncKeyLabel() const { return m_encryptingLabel; }

  public slots:
    void printBackupCode();
    // Only raises a flag and interrupts nothing by itself. Nothing in this class declaration
    // lowers it again.
    void stopPrintingOperation() { m_backButtonPressed = true; }
    void done();

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;

  private:
    void printEncrypted();
    void runPrint();
    void printPanelDidEnd(bool printed);
    void _printError(const QString& message);
    void showCanceledState();

    QKSyncKeySetupContextPtr m_context;
    // Three states: empty before an attempt has ended, filled with a success, or filled with a
    // failure. A value being present therefore does not mean there are codes to print; ask the
    // info itself.
    std::optional<QVSessionSyncKeyCryptInfo> m_encryptedInfo;
    bool m_backButtonPressed = false;
    bool m_busy = false;
    // These pointers are filled in while the view is built, so code that can run earlier has to
    // check them for null.
    QWidget* m_stackViewToPrint = nullptr;
    QLabel* m_firstQrCode = nullptr;
    QLabel* m_secondQrCode = nullptr;
    QLabel* m_dateLabel = nullptr;
    QLabel* m_encryptingLabel = nullptr;
    QProgressBar* m_spinner = nullptr;
    QWidget* m_doneStackView = nullptr;
    QWidget* m_canceledStackView = nullptr;
    QLabel* m_canceledLabel = nullptr;
    QPushButton* m_doneButton = nullptr;
    QPushButton* m_retryButton = nullptr;
};

} // namespace rr
