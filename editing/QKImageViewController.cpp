#include "editing/QKImageViewController.h"

#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "uikit/QKImageLibrary.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace rr {

namespace {

// Room around the document icon and the text below it.
constexpr double kInvalidImagePadding = 60;

DMFileAttachmentPtr imageAttachment(const DMEntry& entry)
{
    for (const DMFileAttachmentPtr& attachment : entry.attachments())
        if (attachment->fileType() == DMFileAttachmentTypeImage)
            return attachment;
    return entry.attachments().isEmpty() ? nullptr : entry.attachments().first();
}

} // namespace

QKImageViewController::QKImageViewController(const QString& nibName, QObject* parent)
    : QKAttachmentViewController(nullptr, nibName, parent)
{
}

QKImageViewController::QKImageViewController(const DMFileAttachmentPtr& attachment, QObject* parent)
    : QKAttachmentViewController(attachment, QStringLiteral("QKImageViewController"), parent)
{
}

QKImageViewController::~QKImageViewController() = default;

QWidget* QKImageViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(nibName());
    // The text-background colour fills the view wherever the picture does not.
    QPalette background = view->palette();
    background.setColor(QPalette::Window, background.color(QPalette::Base));
    view->setPalette(background);
    view->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(view);
    const int margin = attachment() ? 0 : 16;
    layout->setContentsMargins(margin, margin, margin, margin);
    m_imageView = new QLabel(view);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setMinimumSize(1, 1);
    m_imageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_imageView->installEventFilter(this);
    m_imageViewObject = m_imageView;
    layout->addWidget(m_imageView, 1);

    m_spinner = new QProgressBar(view);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setMaximumWidth(120);
    m_spinner->hide();
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_invalidImageFormatView = new QWidget(view);
    m_invalidImageFormatView->setObjectName(QStringLiteral("invalidImageFormatStackView"));
    auto* invalidLayout = new QVBoxLayout(m_invalidImageFormatView);
    auto* invalidTitle =
        new QLabel(L("This file is not in a supported image format."), m_invalidImageFormatView);
    invalidTitle->setAlignment(Qt::AlignCenter);
    invalidLayout->addWidget(invalidTitle);
    m_sizeLabel = new QLabel(m_invalidImageFormatView);
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    m_sizeLabel->setAlignment(Qt::AlignCenter);
    invalidLayout->addWidget(m_sizeLabel);
    m_updatedLabel = new QLabel(m_invalidImageFormatView);
    m_updatedLabel->setObjectName(QStringLiteral("updatedLabel"));
    m_updatedLabel->setAlignment(Qt::AlignCenter);
    invalidLayout->addWidget(m_updatedLabel);
    m_invalidImageFormatView->hide();
    layout->addWidget(m_invalidImageFormatView);
    scaleToView();
    return view;
}

void QKImageViewController::viewDidLoad()
{
    if (!attachment())
        return;
    m_loading = true;
    m_spinner->show();
    QPointer<QKImageViewController> self(this);
    loadContents([self](bool loaded) {
        if (self)
            self->showAttachmentContents(loaded);
    });
}

void QKImageViewController::showAttachmentContents(bool loaded)
{
    m_loading = false;
    m_spinner->hide();
    const DMFileAttachmentPtr shown = attachment();
    const QImage image = loaded ? DMFileAttachment::readImage(shown->data()) : QImage();
    if (image.isNull()) {
        const QImage icon =
            QKImageLibrary::shared().image(QStringLiteral("GenericDocumentIcon"), QSize(128, 128));
        m_sizeLabel->setText(fileSizeDisplayString());
        m_updatedLabel->setText(modifiedDateDisplayString());
        m_invalidImageFormatView->show();
        showImage(icon);
        setWindowFrameBasedOnContentSize(
            icon.size(), QSizeF(kInvalidImagePadding,
                                m_invalidImageFormatView->sizeHint().height() + kInvalidImagePadding));
    } else {
        m_picturesOnBlack = true;
        showImage(image);
        setWindowFrameBasedOnContentSize(image.size());
    }
    // There is no subtitle: the size goes after the name.
    if (QWidget* window = view()->window(); window != view())
        window->setWindowTitle(QStringLiteral("%1 (%2)").arg(shown->name(), fileSizeDisplayString()));
}

QLabel* QKImageViewController::imageView()
{
    view();
    return m_imageView;
}

QWidget* QKImageViewController::invalidImageFormatView()
{
    view();
    return m_invalidImageFormatView;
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
        showImage(DMFileAttachment::readImage(attachment->data()));
        return;
    }
    // The contents may be large: they are read off the main thread.
    QPointer<QKImageViewController> self(this);
    const QString key = entry->key();
    attachment->loadBinaryDataWithCompletion([self, attachment, key](bool loaded) {
        QImage image;
        if (loaded)
            image = DMFileAttachment::readImage(attachment->data());
        if (image.isNull())
            QVLog("An image record's attachment could not be read as an image");
        Dispatch::main([self, key, image] {
            // Another record may have been shown meanwhile.
            if (self && self->m_entry && self->m_entry->key() == key)
                self->showImage(image);
        });
    });
}

void QKImageViewController::drainData()
{
    m_entry = nullptr;
    showImage(QImage());
    QKAttachmentViewController::drainData();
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
    QImage scaled =
        m_image.scaled(available.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (m_picturesOnBlack) {
        QImage onBlack(scaled.size(), QImage::Format_RGB32);
        onBlack.fill(Qt::black);
        QPainter(&onBlack).drawImage(0, 0, scaled);
        scaled = onBlack;
    }
    m_imageView->setPixmap(QPixmap::fromImage(scaled));
}

bool QKImageViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_imageViewObject && event->type() == QEvent::Resize)
        scaleToView();
    return QKAttachmentViewController::eventFilter(watched, event);
}

} // namespace rr
