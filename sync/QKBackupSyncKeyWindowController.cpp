/*
 * Puts the backup wizard in a window of its own. makeWindow supplies an empty navigation window,
 * windowDidLoad fills it with a coordinator built on the stored context, and closing the window is
 * passed on to that coordinator.
 */
#include "sync/QKBackupSyncKeyWindowController.h"

#include "platform/foundation/Localization.h"
#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"

namespace rr {

QKBackupSyncKeyWindowController::QKBackupSyncKeyWindowController(QKSyncKeySetupContextPtr context,
                                                                 QObject* parent)
    : WindowController(QStringLiteral("QKBackupSyncKeyWindowController"), parent),
      m_context(std::move(context))
{
}

QWidget* QKBackupSyncKeyWindowController::makeWindow()
{
    auto* window = new QKNavigationWindow;
    window->setWindowTitle(L("Backup Sync Key"));
    window->resize(560, 520);
    return window;
}

QKNavigationWindow* QKBackupSyncKeyWindowController::navigationWindow()
{
    // The unchecked cast relies on makeWindow creating a QKNavigationWindow; change both together.
    return static_cast<QKNavigationWindow*>(window());
}

void QKBackupSyncKeyWindowController::windowDidLoad()
{
    auto coordinator = std::make_unique<QKBackupSyncKeyNavigationCoordinatorViewController>(m_context);
    // Has to be set before the next line, which moves the coordinator into the window and leaves
    // this pointer empty.
    coordinator->setPresentedIndependently(true);
    navigationWindow()->setContentViewController(std::move(coordinator));
}

QKBackupSyncKeyNavigationCoordinatorViewController* QKBackupSyncKeyWindowController::navCoordinator() const
{
    // window() cannot be called on a const object, hence the const_cast. The checked casts give
    // null instead of a wrong type when the window or its content is something else.
    auto* window =
        qobject_cast<QKNavigationWindow*>(const_cast<QKBackupSyncKeyWindowController*>(this)->window());
    return window ? qobject_cast<QKBackupSyncKeyNavigationCoordinatorViewController*>(
                        window->contentViewController())
                  : nullptr;
}

void QKBackupSyncKeyWindowController::windowWillClose()
{
    if (QKBackupSyncKeyNavigationCoordinatorViewController* coordinator = navCoordinator())
        coordinator->windowWillClose();
}

} // namespace rr
