#pragma once

#include "editing/QKAttachmentViewController.h"
#include "editing/QKLockingWindowController.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"

class QPushButton;

namespace rr {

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
    // With an exporter the window offers Export; set before the window loads.
    void setExporter(QKAttachmentViewController::Exporter exporter) { m_exporter = std::move(exporter); }
    // nullptr without an exporter.
    QPushButton* exportButton() const { return m_exportButton; }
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
    QKAttachmentViewController::Exporter m_exporter;
    QKAttachmentViewController* m_viewer = nullptr;
    QPushButton* m_exportButton = nullptr;
};

} // namespace rr
