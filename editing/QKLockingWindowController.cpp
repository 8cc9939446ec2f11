/*
 * Closes the window when the application announces that it will lock, and passes the closing on to
 * the delegate if one is set.
 */
#include "editing/QKLockingWindowController.h"

#include "editing/QKLockingWindowDelegate.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "platform/foundation/NotificationCenter.h"

namespace rr {

QKLockingWindowController::QKLockingWindowController(const QString& windowNibName, QObject* parent)
    : WindowController(windowNibName, parent)
{
}

QKLockingWindowController::~QKLockingWindowController() = default;

void QKLockingWindowController::windowDidLoad()
{
    // A second load must not register again, or one lock would call close() twice.
    if (m_observing)
        return;
    m_observing = true;
    NotificationCenter::defaultCenter().addObserver(this, QKApplicationWillLockNotification, nullptr,
                                                    [this](const Notification&) { close(); });
}

void QKLockingWindowController::windowWillClose()
{
    if (m_delegate)
        m_delegate->lockingWindowControllerWillClose(this);
}

} // namespace rr
