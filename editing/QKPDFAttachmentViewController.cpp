/*
 * Loads the bytes of a PDF attachment and shows them in a multi-page view, keeping the window
 * title in step with the current page. viewDidLoad asks the base class for the contents, and
 * showContents then builds a chain of bytes, buffer, document and view in which each link reads
 * from the one before. drainData takes that chain apart from the view's end, and the destructor
 * goes through it too. Page changes come back from the view's navigator to updateWindowTitles.
 */
#include "editing/QKPDFAttachmentViewController.h"

#include "platform/foundation/Log.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPointer>
#include <QVBoxLayout>

namespace rr {

QKPDFAttachmentViewController::QKPDFAttachmentViewController(const DMFileAttachmentPtr& attachment,
                                                             QObject* parent)
    : QKAttachmentViewController(attachment, QStringLiteral("QKPDFAttachmentViewController"), parent)
{
}

QKPDFAttachmentViewController::~QKPDFAttachmentViewController()
{
    // Closed before the buffer it reads from goes.
    drainData();
    delete m_document;
}

QWidget* QKPDFAttachmentViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(nibName());
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pdfView = new QPdfView(view);
    m_pdfView->setObjectName(QStringLiteral("pdfView"));
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    layout->addWidget(m_pdfView, 1);
    connect(m_pdfView->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this,
            &QKPDFAttachmentViewController::updateWindowTitles);
    return view;
}

QPdfView* QKPDFAttachmentViewController::pdfView()
{
    view();
    return m_pdfView;
}

void QKPDFAttachmentViewController::viewDidLoad()
{
    // Guards against a callback that comes after the viewer is gone.
    QPointer<QKPDFAttachmentViewController> self(this);
    loadContents([self](bool loaded) {
        if (self)
            self->showContents(loaded);
    });
}

void QKPDFAttachmentViewController::showContents(bool loaded)
{
    if (!loaded || !attachment())
        return;
    m_bytes = attachment()->data();
    // The buffer points at m_bytes instead of copying it, so m_bytes must be filled first and left
    // alone while the document is open. A QBuffer is not sequential, so load() has finished by the
    // time the status is read.
    m_buffer.setBuffer(&m_bytes);
    m_buffer.open(QIODevice::ReadOnly);
    m_document = new QPdfDocument(this);
    m_document->load(&m_buffer);
    if (m_document->status() != QPdfDocument::Status::Ready) {
        // Not a document the viewer can read: the view stays empty.
        QVLog(QStringLiteral("A PDF attachment could not be read"));
        drainData();
        return;
    }
    m_pdfView->setDocument(m_document);
    setWindowFrameBasedOnContentSize(m_document->pagePointSize(0));
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    updateWindowTitles();
    emit documentShown();
}

int QKPDFAttachmentViewController::pageCount() const
{
    return m_document ? m_document->pageCount() : 0;
}

int QKPDFAttachmentViewController::currentPage() const
{
    // The navigator counts from 0, so its page 1 is reported as 2. Without a document the answer
    // is 0.
    return m_pdfView && m_document ? m_pdfView->pageNavigator()->currentPage() + 1 : 0;
}

QString QKPDFAttachmentViewController::pageText(int currentPage, int pageCount)
{
    // A count of 0 also reads as "1 page".
    return pageCount < 2 ? tr("1 page") : tr("page %1 of %2").arg(currentPage).arg(pageCount);
}

void QKPDFAttachmentViewController::updateWindowTitles()
{
    // The loaded check comes before view() is used for the title. Page 2 of 5 of "a.pdf" gives
    // "a.pdf (page 2 of 5)".
    if (!m_document || !attachment() || !isViewLoaded())
        return;
    // There is no subtitle: the page goes after the name.
    if (QWidget* window = view()->window(); window != view())
        window->setWindowTitle(
            QStringLiteral("%1 (%2)").arg(attachment()->name(), pageText(currentPage(), pageCount())));
}

void QKPDFAttachmentViewController::drainData()
{
    // The view lets go of the document before it closes, and the document closes before its buffer
    // and bytes go. The cleared pointer lets a second call pass.
    if (m_pdfView)
        m_pdfView->setDocument(nullptr);
    if (m_document) {
        m_document->close();
        m_document->deleteLater();
        m_document = nullptr;
    }
    m_buffer.close();
    m_buffer.setData(QByteArray());
    m_bytes = QByteArray();
    QKAttachmentViewController::drainData();
}

} // namespace rr
