/*
 * Runs the sync-key set-up in a navigation window and links its pages to the controller's
 * delegate. makeWindow() builds the window around the set-up coordinator; windowDidLoad() then
 * reads the display mode and may jump ahead into scanning or a file import. A scanned key goes
 * through this object to the delegate, while the end of the set-up is reported after the window
 * has finished.
 */
#include "sync/QKSyncKeySetupWindowController.h"

#include "platform/foundation/Dispatch.h"

namespace rr {

QKOnBoardThisDeviceWindowController::QKOnBoardThisDeviceWindowController(QKSyncKeySetupContextPtr context,
                                                                         QObject* parent)
    : WindowController(QStringLiteral("QKOnBoardThisDeviceWindowController"), parent),
      m_context(std::move(context))
{
}

QWidget* QKOnBoardThisDeviceWindowController::makeWindow()
{
    // The window takes over the coordinator, so m_onBoardCoordinator is just a QPointer that turns
    // null when the coordinator is destroyed.
    auto* window = new QKNavigationWindow;
    window->setObjectName(QStringLiteral("setupSyncKeyWindow"));
    window->resize(600, 480);
    auto coordinator = std::make_unique<QKOnBoardThisDeviceNavigationCoordinatorViewController>(m_context);
    m_onBoardCoordinator = coordinator.get();
    window->setContentViewController(std::move(coordinator));
    // Escape, Cancel, Done and the close button all end here.
    QPointer<QKOnBoardThisDeviceWindowController> self(this);
    connect(window, &QDialog::finished, this, [self] {
        // The controller may be destroyed during the delay, hence the QPointer check.
        // m_shouldSyncAfter is read when the timer fires, so a change made up to then still
        // counts.
        Dispatch::after(kClosedCallbackDelayMs, [self] {
            if (self && self->m_delegate)
                self->m_delegate->completedOnBoardingThisDeviceAndSyncAfter(self->m_shouldSyncAfter);
        });
    });
    return window;
}

void QKOnBoardThisDeviceWindowController::windowDidLoad()
{
    QKOnBoardThisDeviceNavigationCoordinatorViewController* coordinator = m_onBoardCoordinator;
    if (!coordinator)
        return;
    if (m_displayMode == DisplayScanning) {
        coordinator->setDisplayCancelButton(true);
        coordinator->landingPage()->setSyncKeyDelegate(this);
        QPointer<QKOnBoardThisDeviceWindowController> self(this);
        Dispatch::main([self] {
            if (!self)
                return;
            // The import page is a different page from the landing page above, so it needs the
            // delegate too, and before scanning starts, or a captured key would be stored instead
            // of handed over.
            if (QKRescueCodeLandingViewController* import = self->openImportFlow()) {
                import->setSyncKeyDelegate(self);
                import->scanSyncKey();
            }
        });
    } else if (m_displayMode == DisplayFileImport) {
        // As for scanning: once the window holds its first coordinator.
        QPointer<QKOnBoardThisDeviceWindowController> self(this);
        Dispatch::main([self] {
            if (!self)
                return;
            // Without a syncKeyDelegate the page stores the file's key itself.
            if (QKRescueCodeLandingViewController* import = self->openImportFlow()) {
                import->setSyncKeyDelegate(nullptr);
                import->importSyncKeyFileAtURL(self->m_importFileURL);
            }
        });
    }
}

// The import flow's landing page, on the window's stack already (the window may not show yet).
QKRescueCodeLandingViewController* QKOnBoardThisDeviceWindowController::openImportFlow()
{
    QKOnBoardThisDeviceNavigationCoordinatorViewController* coordinator = m_onBoardCoordinator;
    if (!coordinator)
        return nullptr;
    // The order matters: the landing page must exist before haveSyncKey() is called on it, and the
    // current coordinator is looked up only afterwards, because that call is what brings in the
    // import coordinator. If it did not, the cast gives null and the callers do nothing.
    coordinator->instantiateLandingViewController();
    coordinator->landingPage()->haveSyncKey();
    auto* import = qobject_cast<QKRescueCodeNavigationCoordinatorViewController*>(currentCoordinator());
    if (!import)
        return nullptr;
    import->instantiateLandingViewController();
    return import->landingPage();
}

QKNavigationCoordinatorViewController* QKOnBoardThisDeviceWindowController::currentCoordinator()
{
    auto* navigation = qobject_cast<QKNavigationWindow*>(window());
    return navigation ? navigation->contentViewController() : nullptr;
}

QKOnBoardThisDeviceNavigationCoordinatorViewController*
QKOnBoardThisDeviceWindowController::onBoardCoordinator()
{
    // Called for its effect, as only makeWindow() sets m_onBoardCoordinator.
    window();
    return m_onBoardCoordinator;
}

void QKOnBoardThisDeviceWindowController::completedOnBoardingThisDevice()
{
    // The delegate is not told here but through the window's finished signal.
    close();
}

void QKOnBoardThisDeviceWindowController::collectedSyncKeyScanResult(const LCSyncKeyScanResult& result)
{
    if (m_delegate)
        m_delegate->collectedSyncKeyScanResult(result);
}

} // namespace rr
