#pragma once

#include "platform/ui/WindowController.h"
#include "sync/QKSyncKeySetupPages.h"

#include <QUrl>

namespace rr {

class QKOnBoardThisDeviceWindowDelegate {
  public:
    virtual ~QKOnBoardThisDeviceWindowDelegate() = default;
    // 250 ms after the window closed, however it was closed.
    virtual void completedOnBoardingThisDeviceAndSyncAfter(bool syncAfter) { (void)syncAfter; }
    virtual void collectedSyncKeyScanResult(const LCSyncKeyScanResult& result) { (void)result; }
};

// "Setup Sync Key": gives this device its sync key.
class QKOnBoardThisDeviceWindowController final : public WindowController,
                                                  public LCSyncKeyDelegate,
                                                  public QKOnBoardThisDeviceFinisher {
    Q_OBJECT
  public:
    static constexpr int kClosedCallbackDelayMs = 250;
    enum DisplayMode : unsigned { DisplayPlain = 0, DisplayScanning = 1, DisplayFileImport = 2 };

    explicit QKOnBoardThisDeviceWindowController(QKSyncKeySetupContextPtr context, QObject* parent = nullptr);

    // Set before the window is loaded.
    void setWindowDisplayMode(unsigned mode) { m_displayMode = mode; }
    unsigned windowDisplayMode() const { return m_displayMode; }
    void setImportFileURL(const QUrl& url) { m_importFileURL = url; }
    QUrl importFileURL() const { return m_importFileURL; }
    void setShouldSyncAfter(bool syncAfter) { m_shouldSyncAfter = syncAfter; }
    bool shouldSyncAfter() const { return m_shouldSyncAfter; }
    // Not owned; must outlive the window controller.
    void setDelegate(QKOnBoardThisDeviceWindowDelegate* delegate) { m_delegate = delegate; }

    // The coordinator the window shows now (the set-up's, or one it handed the window to).
    QKNavigationCoordinatorViewController* currentCoordinator();
    QKOnBoardThisDeviceNavigationCoordinatorViewController* onBoardCoordinator();

    void completedOnBoardingThisDevice() override;
    void collectedSyncKeyScanResult(const LCSyncKeyScanResult& result) override;

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

  private:
    QKRescueCodeLandingViewController* openImportFlow();

    QKSyncKeySetupContextPtr m_context;
    QKOnBoardThisDeviceWindowDelegate* m_delegate = nullptr;
    QPointer<QKOnBoardThisDeviceNavigationCoordinatorViewController> m_onBoardCoordinator;
    unsigned m_displayMode = DisplayPlain;
    QUrl m_importFileURL;
    bool m_shouldSyncAfter = false;
};

} // namespace rr
