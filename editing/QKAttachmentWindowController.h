#pragma once

#include "editing/QKLockingWindowController.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"

namespace rr {

class QKAttachmentViewController;

// The window of one opened attachment, titled with its name, with the viewer of its kind: an
// image, a PDF document, or any other file. It closes with the lock and then lets go of the
// viewer and what it showed.
class QKAttachmentWindowController : public QKLockingWindowController {
    Q_OBJECT
  public:
    QKAttachmentWindowController(const DMFileAttachmentPtr& attachment, double windowOriginOffset,
                                 QObject* parent = nullptr);
    ~QKAttachmentWindowController() override;

    DMFileAttachmentPtr attachment() const { return m_attachment; }
    double windowOriginOffset() const { return m_windowOriginOffset; }
    // nullptr before the window loads and after it closed.
    QKAttachmentViewController* viewer() const { return m_viewer; }

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    void windowWillClose() override;

  private:
    DMFileAttachmentPtr m_attachment;
    double m_windowOriginOffset = 0;
    QKAttachmentViewController* m_viewer = nullptr;
};

} // namespace rr
