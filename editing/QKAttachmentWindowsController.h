#pragma once

#include "editing/QKAttachmentViewController.h"
#include "editing/QKLockingWindowDelegate.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"

#include <QList>
#include <QObject>

namespace rr {

class QKAttachmentWindowController;

// Holds the attachment windows that are open: each opening shows one window per attachment,
// cascaded from the top-left corner of the screen, and lets go of a window once it closes (by
// the user or by the lock).
class QKAttachmentWindowsController : public QObject, public QKLockingWindowDelegate {
    Q_OBJECT
  public:
    // How much further right and down each window of one opening starts.
    static constexpr double kCascadeOffset = 20;

    explicit QKAttachmentWindowsController(QObject* parent = nullptr);
    ~QKAttachmentWindowsController() override;

    void showAttachments(const QList<DMFileAttachmentPtr>& attachments);
    // Windows opened from now on offer Export through it.
    void setExporter(QKAttachmentViewController::Exporter exporter) { m_exporter = std::move(exporter); }
    const QList<QKAttachmentWindowController*>& openWindows() const { return m_openWindows; }

    // QKLockingWindowDelegate
    void lockingWindowControllerWillClose(QKLockingWindowController* controller) override;

  private:
    QKAttachmentViewController::Exporter m_exporter;
    QList<QKAttachmentWindowController*> m_openWindows;
};

} // namespace rr
