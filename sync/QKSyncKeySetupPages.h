#pragma once

#include "frameworks/CoreRurureru/LCSyncKeyScanResult.h"
#include "platform/foundation/Error.h"
#include "sync/QKQRFrameSource.h"
#include "uikit/QKNavigationCoordinatorViewController.h"

#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTextBrowser;
class QWidget;

namespace rr {

class QKAnimatedCheckMarkView;
class QKButton;
class QKQRScanPasswordViewController;
class QKQRScanViewController;
class QKSpinner;
class QKSyncKeySetterViewController;
class QKSyncKeyStore;

// The pages' buttons and spinners look alike; an idle spinner is hidden.
QKButton* makeSyncKeyButton(const QString& title, QWidget* parent);
void setSpinning(QKSpinner* spinner, bool spinning);

// What every page of one sync-key window shares: the vault's key store and where the camera's
// pictures come from.
struct QKSyncKeySetupContext {
    QKSyncKeyStore* store = nullptr;
    QKQRFrameSourceFactory frameSources = makeDefaultFrameSource;
};
using QKSyncKeySetupContextPtr = std::shared_ptr<const QKSyncKeySetupContext>;

// Takes a collected key instead of it being stored (scanning for the cloud account set-up).
class LCSyncKeyDelegate {
  public:
    virtual ~LCSyncKeyDelegate() = default;
    virtual void collectedSyncKeyScanResult(const LCSyncKeyScanResult& result) = 0;
};

// The page that stores what the decrypt and key-file pages produce.
class QKSyncKeySetterDelegate {
  public:
    virtual ~QKSyncKeySetterDelegate() = default;
    virtual void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result) = 0;
};

class QKQRScanCaptureDelegate {
  public:
    virtual ~QKQRScanCaptureDelegate() = default;
    // The whole transfer string, once both halves (or one whole code) were read.
    virtual void capturedQRCode(const QString& transferString) = 0;
};

class QKRescueWordlistViewDelegate {
  public:
    virtual ~QKRescueWordlistViewDelegate() = default;
    virtual void rescueWordListDidCaptureKey(const SecureBytes& key) = 0;
};

// The window a set-up runs in: told when the user is done.
class QKOnBoardThisDeviceFinisher {
  public:
    virtual ~QKOnBoardThisDeviceFinisher() = default;
    virtual void completedOnBoardingThisDevice() = 0;
};

// Base of the pages of the sync-key set-up and of the backup pages: stores a collected key, or
// hands it to the syncKeyDelegate when there is one.
class QKOnBoardThisDeviceNavigationContentViewController : public QKNavigationContentViewController {
    Q_OBJECT
  public:
    using SuccessBlock = std::function<void()>;
    QKOnBoardThisDeviceNavigationContentViewController(QString nibName, QKSyncKeySetupContextPtr context,
                                                       QObject* parent = nullptr);

    LCSyncKeyDelegate* syncKeyDelegate() const { return m_syncKeyDelegate; }
    void setSyncKeyDelegate(LCSyncKeyDelegate* delegate) { m_syncKeyDelegate = delegate; }
    const QKSyncKeySetupContextPtr& context() const { return m_context; }

    // The success block runs on the main queue; refused runs instead when the user leaves the
    // error alert without a stored key.
    void attemptToSetSyncKeyUsingScanResult(const LCSyncKeyScanResult& result, SuccessBlock success,
                                            SuccessBlock refused = {});
    void completedOnBoardingThisDevice();

  protected:
    void viewDidAppear() override;

  private:
    void storeFailed(const Error& error, const LCSyncKeyScanResult& result, SuccessBlock success,
                     SuccessBlock refused);
    void showStoreAlert(const Error& error, const LCSyncKeyScanResult& result, SuccessBlock success,
                        SuccessBlock refused);

    QKSyncKeySetupContextPtr m_context;
    LCSyncKeyDelegate* m_syncKeyDelegate = nullptr;
};

// Base of the pages that make a key out of a transfer string or a key file.
class QKSyncKeySetterViewController : public QKNavigationContentViewController {
    Q_OBJECT
  public:
    explicit QKSyncKeySetterViewController(QString nibName, QObject* parent = nullptr);
    QString displayTitle() const override { return tr("Sync Key Setter"); }
    QKSyncKeySetterDelegate* syncKeySetterDelegate() const { return m_setterDelegate; }
    void setSyncKeySetterDelegate(QKSyncKeySetterDelegate* delegate) { m_setterDelegate = delegate; }
    // The key file a key-file page opens.
    QUrl importFileURL() const { return m_importFileURL; }
    virtual void setImportFileURL(const QUrl& url) { m_importFileURL = url; }

  private:
    QKSyncKeySetterDelegate* m_setterDelegate = nullptr;
    QUrl m_importFileURL;
};

// "Setup Your Sync Key": use the key of another device, or make a new one.
class QKOnBoardThisDeviceLandingViewController final
    : public QKOnBoardThisDeviceNavigationContentViewController {
    Q_OBJECT
  public:
    explicit QKOnBoardThisDeviceLandingViewController(QKSyncKeySetupContextPtr context,
                                                      QObject* parent = nullptr);
    QString displayTitle() const override { return tr("Setup Your Sync Key"); }

    QPushButton* haveSyncKeyButton() const { return m_haveButton; }
    QPushButton* newSyncKeyButton() const { return m_newButton; }
    QWidget* successGeneratedView() const { return m_successView; }
    QPushButton* nextButton() const { return m_nextButton; }

  public slots:
    void haveSyncKey();
    void newSyncKey();
    void next();

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;

  private:
    QKSpinner* m_spinner = nullptr;
    QWidget* m_centerStackView = nullptr;
    QWidget* m_buttonStackView = nullptr;
    QWidget* m_successView = nullptr;
    QKAnimatedCheckMarkView* m_checkMarkView = nullptr;
    QPushButton* m_haveButton = nullptr;
    QPushButton* m_newButton = nullptr;
    QPushButton* m_nextButton = nullptr;
};

// "Sync Key Captured".
class QKSyncKeyCapturedViewController final : public QKOnBoardThisDeviceNavigationContentViewController {
    Q_OBJECT
  public:
    explicit QKSyncKeyCapturedViewController(QKSyncKeySetupContextPtr context, QObject* parent = nullptr);
    QString displayTitle() const override { return tr("Sync Key Captured"); }
    QKAnimatedCheckMarkView* checkMarkView() const { return m_checkMarkView; }
    QPushButton* nextButton() const { return m_nextButton; }

  public slots:
    void next() { completedOnBoardingThisDevice(); }

  protected:
    QWidget* loadView() override;
    void viewWillAppear() override;
    void viewDidAppear() override;

  private:
    QKAnimatedCheckMarkView* m_checkMarkView = nullptr;
    QPushButton* m_nextButton = nullptr;
};

// "Import Sync Key": the camera, the word list or a key file.
class QKRescueCodeLandingViewController final : public QKOnBoardThisDeviceNavigationContentViewController,
                                                public QKQRScanCaptureDelegate,
                                                public QKSyncKeySetterDelegate,
                                                public QKRescueWordlistViewDelegate {
    Q_OBJECT
  public:
    static constexpr int kQRCapturedStatisticsAction = 109;
    static constexpr int kWordListStatisticsAction = 110;

    explicit QKRescueCodeLandingViewController(QKSyncKeySetupContextPtr context, QObject* parent = nullptr);
    ~QKRescueCodeLandingViewController() override;
    QString displayTitle() const override { return tr("Import Sync Key"); }

    QPushButton* scanSyncKeyButton() const { return m_scanButton; }
    QPushButton* wordListButton() const { return m_wordListButton; }
    QPushButton* importFileButton() const { return m_importFileButton; }
    QKQRScanViewController* scanPage();
    QKQRScanPasswordViewController* passwordPage();
    QKSyncKeyCapturedViewController* capturedPage();

    void importSyncKeyFileAtURL(const QUrl& url);

    void capturedQRCode(const QString& transferString) override;
    void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result) override;
    void rescueWordListDidCaptureKey(const SecureBytes& key) override;

  public slots:
    void scanSyncKey();
    void showWordList();
    void chooseSyncKeyImportFile();

  protected:
    QWidget* loadView() override;

  private:
    void storeAndConfirm(const LCSyncKeyScanResult& result);
    void showCapturedConfirmation();
    QKNavigationContentViewController* wordListPage();
    QKSyncKeySetterViewController* importFilePage();

    QLabel* m_instructionLabel = nullptr;
    QPushButton* m_scanButton = nullptr;
    QPushButton* m_wordListButton = nullptr;
    QPushButton* m_importFileButton = nullptr;
    std::unique_ptr<QKQRScanViewController> m_scanPage;
    std::unique_ptr<QKQRScanPasswordViewController> m_passwordPage;
    std::unique_ptr<QKSyncKeyCapturedViewController> m_capturedPage;
    std::unique_ptr<QKNavigationContentViewController> m_wordListPage;
    std::unique_ptr<QKSyncKeySetterViewController> m_importFilePage;
};

// "Sync Key Setup Complete".
class QKCompletedSyncKeyOnBoardingLandingViewController final
    : public QKOnBoardThisDeviceNavigationContentViewController {
    Q_OBJECT
  public:
    explicit QKCompletedSyncKeyOnBoardingLandingViewController(QKSyncKeySetupContextPtr context,
                                                               QObject* parent = nullptr);
    QString displayTitle() const override { return tr("Sync Key Setup Complete"); }
    QPushButton* doneButton() const { return m_doneButton; }
    // The help page of a link button: 0 the user guide, 1 sync set-up, 2 AutoFill; others none.
    static QString helpURLKeyForLinkTag(int tag);

  public slots:
    void clickedInfoLink(int tag);
    void done() { completedOnBoardingThisDevice(); }

  protected:
    QWidget* loadView() override;
    void viewDidAppear() override;

  private:
    QPushButton* m_doneButton = nullptr;
};

class QKOnBoardThisDeviceNavigationCoordinatorViewController final
    : public QKNavigationCoordinatorViewController {
    Q_OBJECT
  public:
    explicit QKOnBoardThisDeviceNavigationCoordinatorViewController(QKSyncKeySetupContextPtr context,
                                                                    QObject* parent = nullptr);
    QKOnBoardThisDeviceLandingViewController* landingPage();
    // The back button shows only above the landing page.
    void popTopViewControllerWithCompletion(Completion completion) override;

  protected:
    std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() override;
    void viewDidLoad() override;

  private:
    QKSyncKeySetupContextPtr m_context;
};

class QKRescueCodeNavigationCoordinatorViewController final : public QKNavigationCoordinatorViewController {
    Q_OBJECT
  public:
    static std::unique_ptr<QKRescueCodeNavigationCoordinatorViewController>
    initFromStoryboard(QKSyncKeySetupContextPtr context);
    explicit QKRescueCodeNavigationCoordinatorViewController(QKSyncKeySetupContextPtr context);
    QKRescueCodeLandingViewController* landingPage();

  protected:
    std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() override;

  private:
    QKSyncKeySetupContextPtr m_context;
};

class QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController final
    : public QKNavigationCoordinatorViewController {
    Q_OBJECT
  public:
    static std::unique_ptr<QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController>
    initFromStoryboard(QKSyncKeySetupContextPtr context);
    explicit QKCompletedSyncKeyOnBoardingNavigationCoordinatorViewController(
        QKSyncKeySetupContextPtr context);

  protected:
    std::unique_ptr<QKNavigationContentViewController> makeLandingViewController() override;
    void viewDidLoad() override { setDisplayBackButton(false); }

  private:
    QKSyncKeySetupContextPtr m_context;
};

} // namespace rr
