/*
 * Declares both ends of moving a sync key between devices by QR code. On the receiving side the
 * scan page gathers codes from frames and reports a transfer string to its capture delegate; the
 * import landing page puts that string into the password page, and the decrypted key goes back
 * through the setter delegate. On the sending side a window holds a coordinator whose landing page
 * encrypts the vault's key and shows it as two codes.
 */
#pragma once

#include "frameworks/CoreRurureru/QVSyncKeyScanCollector.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/ui/WindowController.h"
#include "sync/QKSyncKeySetupPages.h"

#include <QImage>
#include <atomic>

class QComboBox;
class QLineEdit;
class QToolButton;

namespace rr {

// "Scan Sync Key": pictures from the frame source, read for QR codes at most every 0.2 s, until
// both halves of a key (or one whole code) are seen.
class QKQRScanViewController final : public QKNavigationContentViewController {
    Q_OBJECT
  public:
    explicit QKQRScanViewController(QKSyncKeySetupContextPtr context, QObject* parent = nullptr);
    ~QKQRScanViewController() override;
    QString displayTitle() const override { return tr("Scan Sync Key"); }

    QKQRScanCaptureDelegate* scanCaptureDelegate() const { return m_captureDelegate; }
    // The delegate is a plain pointer, not owned. The import landing page passes itself and also
    // owns this page, so it outlives the page.
    void setScanCaptureDelegate(QKQRScanCaptureDelegate* delegate) { m_captureDelegate = delegate; }
    // Lends the source that m_source owns. It is null while there is none, and it must not be
    // deleted or kept beyond the page.
    QKQRFrameSource* frameSource() const { return m_source.get(); }
    bool isReading() const { return m_isReading; }
    QLabel* hintLabel() const { return m_hintLabel; }
    QComboBox* cameraPopup() const { return m_cameraPopup; }
    QWidget* noCamerasView() const { return m_noCamerasView; }

  public slots:
    void changeCamera(int index);
    void changeFormat(int index);
    void reloadAvailableCameras();

  protected:
    QWidget* loadView() override;
    void viewDidAppear() override;
    void viewWillDisappear() override;

  private:
    void loadAvailableCameras();
    void loadAvailableFormats();
    bool startReading(Error* error);
    void cleanupCaptureSession();
    void restartCaptureSession();
    void frameArrived(const QImage& frame);
    void codesRead(const QStringList& codes);

    QKSyncKeySetupContextPtr m_context;
    QKQRScanCaptureDelegate* m_captureDelegate = nullptr;
    std::unique_ptr<QKQRFrameSource> m_source;
    QList<QKQRFrameSource::Device> m_devices;
    // -1 is no valid index into m_devices, so test for it before using the value as one.
    int m_selectedDevice = -1;
    // The import landing page keeps one scan page and pushes it again, so a second visit meets
    // this same collector.
    QVSyncKeyScanCollector m_collector;
    bool m_isReading = false;
    // Shared and atomic, so that work on another thread can hold its own copy of the pointer and
    // write the flag without touching the page.
    std::shared_ptr<std::atomic_bool> m_detecting = std::make_shared<std::atomic_bool>(false);
    QLabel* m_preview = nullptr;
    QLabel* m_hintLabel = nullptr;
    QComboBox* m_cameraPopup = nullptr;
    QComboBox* m_formatPopup = nullptr;
    QWidget* m_formatsView = nullptr;
    QWidget* m_noCamerasView = nullptr;
    // QComboBox emits currentIndexChanged also when code fills it; this flag lets such a change be
    // told from the user's choice.
    bool m_loadingPopups = false;
    // Last, so that a detection under way ends before the page's state goes.
    std::unique_ptr<SerialQueue> m_captureQueue;
};

// "Decrypt Sync Key": the other device's master password opens the scanned transfer string.
class QKQRScanPasswordViewController final : public QKSyncKeySetterViewController {
    Q_OBJECT
  public:
    static constexpr int kDecryptedStatisticsAction = 112;
    static constexpr int kDecryptFailedStatisticsAction = 111;

    // Takes no set-up context, unlike the scan page: this page does not store the key itself but
    // leaves that to its setter delegate.
    explicit QKQRScanPasswordViewController(QObject* parent = nullptr);
    QString displayTitle() const override { return tr("Decrypt Sync Key"); }

    QString capturedQRCodeString() const { return m_captured; }
    // Set this before the page is pushed. The import landing page reuses one password page, so a
    // new scan replaces the string of the one before.
    void setCapturedQRCodeString(const QString& transferString) { m_captured = transferString; }
    QLineEdit* activeTextField() const { return m_activeField; }
    QLabel* passwordErrorLabel() const { return m_errorLabel; }
    QToolButton* maskingButton() const { return m_maskButton; }
    bool isDecrypting() const { return m_decrypting; }

  public slots:
    void togglePasswordMasking(bool masked);
    void submitPassword();

  protected:
    QWidget* loadView() override;
    void viewDidAppear() override;

  private:
    void decrypted(bool success, const LCSyncKeyScanResult& result, const Error& error);

    QString m_captured;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_plaintextField = nullptr;
    QLineEdit* m_activeField = nullptr;
    QToolButton* m_maskButton = nullptr;
    QLabel* m_instructionLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QKSpinner* m_spinner = nullptr;
    QPushButton* m_submitButton = nullptr;
    bool m_decrypting = false;
};

// "Scan these QR codes with Rurureru": the key, encrypted under this vault's master password, as
// two codes, made anew each time the page shows.
class QKOnBoardAnotherDeviceLandingViewController final : public QKNavigationContentViewController {
    Q_OBJECT
  public:
    explicit QKOnBoardAnotherDeviceLandingViewController(QKSyncKeySetupContextPtr context,
                                                         QObject* parent = nullptr);
    QString displayTitle() const override { return tr("Scan these QR codes with Rurureru"); }
    QLabel* firstQrCodeImageView() const { return m_firstCode; }
    QLabel* secondQrCodeImageView() const { return m_secondCode; }
    QLabel* errorLabel() const { return m_errorLabel; }
    bool isEncrypting() const { return m_encrypting; }
    QPushButton* doneButton() const { return m_doneButton; }

  public slots:
    void generateQrCodes();

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;

  private:
    void showError(const QString& message);
    void showCodes(const QStringList& strings);

    QKSyncKeySetupContextPtr m_context;
    QLabel* m_encryptingLabel = nullptr;
    QWidget* m_dualQrCodeStackView = nullptr;
    QLabel* m_firstCode = nullptr;
    QLabel* m_secondCode = nullptr;
    QKSpinner* m_spinner = nullptr;
    QWidget* m_instructionsView = nullptr;
    QWidget* m_errorStackView = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_doneButton = nullptr;
    bool m_encrypting = false;
    // A counter, unlike the bool above, can tell two overlapping runs apart, so that the result of
    // an older run can be dropped.
    quint64 m_generation = 0;
};

class QKOnBoardAnotherDeviceNavigationCoordinatorViewController final
    : public QKNavigationCoordinatorViewController {
    Q_OBJECT
  public:
    explicit QKOnBoardAnotherDeviceNavigationCoordinatorViewController(QKSyncKeySetupContextPtr context);
    QKOnBoardAnotherDeviceLandingViewController* landingPage();

  public slots:
    void done();

  protected:
    std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() override;
    // The landing page is the bottom of the stack, so there is nothing to go back to.
    void viewDidLoad() override { setDisplayBackButton(false); }

  private:
    QKSyncKeySetupContextPtr m_context;
};

// "Add a Device": one per vault document, reused.
class QKOnBoardAnotherDeviceWindowController final : public WindowController {
    Q_OBJECT
  public:
    explicit QKOnBoardAnotherDeviceWindowController(QKSyncKeySetupContextPtr context,
                                                    QObject* parent = nullptr);
    QKOnBoardAnotherDeviceNavigationCoordinatorViewController* coordinator() const;

  protected:
    QWidget* makeWindow() override;

  private:
    QKSyncKeySetupContextPtr m_context;
};

} // namespace rr
