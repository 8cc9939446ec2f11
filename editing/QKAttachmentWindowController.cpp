/*
 * Builds the window of one attachment and fills it with a viewer chosen by file type. makeWindow
 * supplies an empty window with a vertical layout, which windowDidLoad relies on to add the viewer
 * and, given an exporter, a bar with the export button. windowWillClose drains the viewer and
 * drops it, while the window itself is left to the base class.
 */
#include "editing/QKAttachmentWindowController.h"

#include "editing/QKAttachmentWindow.h"
#include "editing/QKImageViewController.h"
#include "editing/QKPDFAttachmentViewController.h"
#include "editing/QKUnknownAttachmentViewController.h"

#include "platform/foundation/Localization.h"

#include <QHBoxLayout>
#include <QPushButton>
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
    // Null once windowWillClose has run; otherwise the viewer, created without a parent, has to be
    // deleted here.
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
    // Both are set before view() is called, and canExport() below tests the exporter.
    m_viewer->setWindowOriginOffset(m_windowOriginOffset);
    m_viewer->setExporter(m_exporter);
    window()->layout()->addWidget(m_viewer->view());
    if (!m_viewer->canExport())
        return;
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    bar->addStretch(1);
    m_exportButton = new QPushButton(L("Export…"), window());
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    connect(m_exportButton, &QPushButton::clicked, this, [this] {
        // The button belongs to the window and can outlast the viewer.
        if (m_viewer)
            m_viewer->exportToFile();
    });
    bar->addWidget(m_exportButton);
    // The cast holds because makeWindow installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(window()->layout())->addLayout(bar);
    // The hint includes the margins: a button 24 high gives 24 + 6 + 6 = 36.
    m_viewer->setWindowChromeHeight(bar->sizeHint().height());
}

void QKAttachmentWindowController::windowWillClose()
{
    // A closed window keeps neither the contents nor their decoded image.
    if (m_viewer) {
        m_viewer->drainData();
        // Later: the close may come from a key press still travelling through these widgets.
        m_viewer->view()->deleteLater();
        m_viewer->deleteLater();
        // Cleared at once, although the deletion waits for the event loop.
        m_viewer = nullptr;
    }
    QKLockingWindowController::windowWillClose();
}

} // namespace rr
