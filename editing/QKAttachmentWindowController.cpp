#include "editing/QKAttachmentWindowController.h"

#include "editing/QKAttachmentWindow.h"
#include "editing/QKImageViewController.h"
#include "editing/QKPDFAttachmentViewController.h"
#include "editing/QKUnknownAttachmentViewController.h"

#include <QVBoxLayout>

namespace rr {

QKAttachmentWindowController::QKAttachmentWindowController(const DMFileAttachmentPtr& attachment,
                                                           double windowOriginOffset, QObject* parent)
    : QKLockingWindowController(QStringLiteral("QKAttachmentWindow"), parent), m_attachment(attachment),
      m_windowOriginOffset(windowOriginOffset)
{
}

QKAttachmentWindowController::~QKAttachmentWindowController()
{
    delete m_viewer;
}

QWidget* QKAttachmentWindowController::makeWindow()
{
    auto* window = new QKAttachmentWindow;
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    return window;
}

void QKAttachmentWindowController::windowDidLoad()
{
    QKLockingWindowController::windowDidLoad();
    if (!m_attachment)
        return;
    window()->setWindowTitle(m_attachment->name());
    switch (m_attachment->fileType()) {
    case DMFileAttachmentTypePDF:
        m_viewer = new QKPDFAttachmentViewController(m_attachment);
        break;
    case DMFileAttachmentTypeImage:
        m_viewer = new QKImageViewController(m_attachment);
        break;
    default:
        m_viewer = new QKUnknownAttachmentViewController(m_attachment);
        break;
    }
    m_viewer->setWindowOriginOffset(m_windowOriginOffset);
    window()->layout()->addWidget(m_viewer->view());
}

void QKAttachmentWindowController::windowWillClose()
{
    // A closed window keeps neither the contents nor their decoded image.
    if (m_viewer) {
        m_viewer->drainData();
        // Later: the close may come from a key press still travelling through these widgets.
        m_viewer->view()->deleteLater();
        m_viewer->deleteLater();
        m_viewer = nullptr;
    }
    QKLockingWindowController::windowWillClose();
}

} // namespace rr
