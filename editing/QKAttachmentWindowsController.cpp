/*
 * Opens a window controller per attachment and lists it until its window closes. The controllers
 * report back here as their delegate, and that notice unlists them and schedules their deletion.
 * Those still listed at the end are deleted by the destructor.
 */
#include "editing/QKAttachmentWindowsController.h"

#include "editing/QKAttachmentWindowController.h"

#include <QApplication>

namespace rr {

QKAttachmentWindowsController::QKAttachmentWindowsController(QObject* parent) : QObject(parent) {}

QKAttachmentWindowsController::~QKAttachmentWindowsController()
{
    for (QKAttachmentWindowController* controller : std::as_const(m_openWindows)) {
        // Detached first, so that no close notice can change the list during this loop.
        controller->setDelegate(nullptr);
        delete controller;
    }
}

void QKAttachmentWindowsController::showAttachments(const QList<DMFileAttachmentPtr>& attachments)
{
    // Over the window the attachments were opened from, each a step further down and right.
    QWidget* owner = QApplication::activeWindow();
    double offset = 0;
    for (const DMFileAttachmentPtr& attachment : attachments) {
        if (!attachment)
            continue;
        auto* controller = new QKAttachmentWindowController(attachment, offset);
        controller->setDelegate(this);
        controller->setExporter(m_exporter);
        m_openWindows.append(controller);
        controller->showWindowOn(owner, QPoint(int(offset), int(offset)));
        // Three attachments open at 0, 20 and 40; a null one takes no step.
        offset += kCascadeOffset;
    }
}

void QKAttachmentWindowsController::lockingWindowControllerWillClose(QKLockingWindowController* controller)
{
    auto* closing = static_cast<QKAttachmentWindowController*>(controller);
    // A second notice finds the controller unlisted and does nothing.
    if (!m_openWindows.removeOne(closing))
        return;
    // Later: the close is still being delivered to its window.
    closing->setDelegate(nullptr);
    closing->deleteLater();
}

} // namespace rr
