#include "editing/QKImageViewController.h"

#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace rr {

namespace {

DMFileAttachmentPtr imageAttachment(const DMEntry& entry)
{
    for (const DMFileAttachmentPtr& attachment : entry.attachments())
        if (attachment->fileType() == DMFileAttachmentTypeImage)
            return attachment;
    return entry.attachments().isEmpty() ? nullptr : entry.attachments().first();
}

} // namespace

QKImageViewController::QKImageViewController(const QString& nibName, QObject* parent)
    : ViewController(nibName, parent)
{
}

QKImageViewController::~QKImageViewController() = default;

QWidget* QKImageViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("ImageView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);
    m_imageView = new QLabel(view);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setMinimumSize(1, 1);
    m_imageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_imageView->installEventFilter(this);
    layout->addWidget(m_imageView, 1);
    scaleToView();
    return view;
}

QLabel* QKImageViewController::imageView()
{
    view();
    return m_imageView;
}

void QKImageViewController::setEntry(const DMEntryPtr& entry)
{
    m_entry = entry;
    showImage(QImage());
    if (!entry)
        return;
    if (!entry->loadedAssociations() && entry->exists())
        entry->loadAssociations();
    const DMFileAttachmentPtr attachment = imageAttachment(*entry);
    if (!attachment)
        return;
    if (attachment->hasLoadedBinaryData()) {
        showImage(QImage::fromData(attachment->data()));
        return;
    }
    // The contents may be large: they are read off the main thread.
    QPointer<QKImageViewController> self(this);
    const QString key = entry->key();
    attachment->loadBinaryDataWithCompletion([self, attachment, key](bool loaded) {
        QImage image;
        if (loaded)
            image = QImage::fromData(attachment->data());
        if (image.isNull())
            QVLog("An image record's attachment could not be read as an image");
        Dispatch::main([self, key, image] {
            // Another record may have been shown meanwhile.
            if (self && self->m_entry && self->m_entry->key() == key)
                self->showImage(image);
        });
    });
}

void QKImageViewController::showImage(const QImage& image)
{
    m_image = image;
    scaleToView();
    emit imageChanged();
}

void QKImageViewController::scaleToView()
{
    if (!m_imageView)
        return;
    if (m_image.isNull()) {
        m_imageView->setPixmap(QPixmap());
        return;
    }
    const QSize available = m_imageView->size().boundedTo(m_image.size());
    m_imageView->setPixmap(QPixmap::fromImage(
        m_image.scaled(available.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

bool QKImageViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_imageView && event->type() == QEvent::Resize)
        scaleToView();
    return ViewController::eventFilter(watched, event);
}

} // namespace rr
