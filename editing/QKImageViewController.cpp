/*
 * Shows a picture, either an attachment given at construction or the image of a record set with
 * setEntry, and lets the record's picture be replaced. Both ways end in showImage, which keeps the
 * picture at full size in m_image and has scaleToView fit it to the label. Between startEditing
 * and stopEditing, a double-click or a drop passes a file to didUpdateImage, which changes the
 * attachment in memory and registers the undo. stopEditing then saves the attachment and drops the
 * undo actions.
 */
#include "editing/QKImageViewController.h"

#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Panels.h"
#include "platform/ui/UndoManager.h"
#include "uikit/QKImageLibrary.h"

#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace rr {

namespace {

// Room around the document icon and the text below it.
constexpr double kInvalidImagePadding = 60;

// Applied at every replacement, undo and redo included, since each of them encodes the picture
// again.
constexpr int kReplacedImageQuality = 90;

// The first attachment of image type wins. Without one, the first attachment of whatever type is
// returned, so the caller must expect contents that do not decode; null only when the entry has no
// attachments.
DMFileAttachmentPtr imageAttachment(const DMEntry& entry)
{
    for (const DMFileAttachmentPtr& attachment : entry.attachments())
        if (attachment->fileType() == DMFileAttachmentTypeImage)
            return attachment;
    return entry.attachments().isEmpty() ? nullptr : entry.attachments().first();
}

} // namespace

QKImageViewController::QKImageViewController(const QString& nibName, QObject* parent)
    : QKAttachmentViewController(nullptr, nibName, parent), m_undoManager(new UndoManager(this))
{
}

QKImageViewController::QKImageViewController(const DMFileAttachmentPtr& attachment, QObject* parent)
    : QKAttachmentViewController(attachment, QStringLiteral("QKImageViewController"), parent),
      m_undoManager(new UndoManager(this))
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
    // An attachment's picture reaches the edges of the view; a record's picture gets a margin of
    // 16.
    const int margin = attachment() ? 0 : 16;
    layout->setContentsMargins(margin, margin, margin, margin);
    m_imageView = new QLabel(view);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setMinimumSize(1, 1);
    // With any policy that heeds the size hint, the pixmap would drive the layout: the label would
    // ask for the size of the picture it was just given. Ignored lets the view decide and the
    // picture follow.
    m_imageView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_imageView->installEventFilter(this);
    m_imageView->setAccessibleName(L("Image"));
    m_imageViewObject = m_imageView;
    layout->addWidget(m_imageView, 1);

    m_spinner = new QProgressBar(view);
    m_spinner->setObjectName(QStringLiteral("spinner"));
    // An empty range makes the bar a busy indicator without a percentage.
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
    // Picks up a picture that was set before the view existed; scaleToView had no label to draw it
    // in then.
    scaleToView();
    return view;
}

void QKImageViewController::viewDidLoad()
{
    if (!attachment())
        return;
    m_loading = true;
    m_spinner->show();
    // The load may finish after the controller is gone, so the completion checks a guarded
    // pointer.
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
    // A failed load and contents that do not decode both end here, with the document icon in place
    // of the picture.
    if (image.isNull()) {
        const QImage icon =
            QKImageLibrary::shared().image(QStringLiteral("GenericDocumentIcon"), QSize(128, 128));
        m_sizeLabel->setText(fileSizeDisplayString());
        m_updatedLabel->setText(modifiedDateDisplayString());
        m_invalidImageFormatView->show();
        showImage(icon);
        // The hint is taken after both labels have their text, as it depends on them. A text block
        // 50 high gives an extra of 60 by 110 around the icon.
        setWindowFrameBasedOnContentSize(
            icon.size(), QSizeF(kInvalidImagePadding,
                                m_invalidImageFormatView->sizeHint().height() + kInvalidImagePadding));
    } else {
        // Must be set before showImage, because scaleToView reads it. The document icon and the
        // pictures of records leave it unset and keep the view's own background.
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
    // The undo actions act on whichever entry is current when they run; kept, they would put the
    // old record's picture into the new one.
    if (entry != m_entry)
        m_undoManager->removeAllActionsWithTarget(this);
    m_entry = entry;
    // Clears the previous record's picture at once, so that it does not stay while the new one
    // loads or when the new entry has none.
    showImage(QImage());
    if (!entry)
        return;
    // Has to come before imageAttachment, which looks through the entry's attachments.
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
        // Decoded here, before the switch to the main thread, which then only has to show the
        // result.
        if (loaded)
            image = DMFileAttachment::readImage(attachment->data());
        if (image.isNull())
            QVLog("An image record's attachment could not be read as an image");
        // The controller is tested and used only on the main thread. An unreadable picture arrives
        // as a null image and leaves the view empty.
        Dispatch::main([self, key, image] {
            // Another record may have been shown meanwhile.
            if (self && self->m_entry && self->m_entry->key() == key)
                self->showImage(image);
        });
    });
}

void QKImageViewController::drainData()
{
    // With no entry set, a load still under way finds nothing to match its key and its result is
    // dropped.
    m_entry = nullptr;
    showImage(QImage());
    QKAttachmentViewController::drainData();
}

void QKImageViewController::showImage(const QImage& image)
{
    // Kept unscaled, so that each resize starts from the full picture and no quality is lost from
    // one resize to the next.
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
    // Bounded by the picture's own size, so a small picture is not enlarged. An 800 by 400 picture
    // in a 400 by 300 label is bounded to 400 by 300 and comes out as 400 by 200; one of 100 by 50
    // stays as it is.
    const QSize available = m_imageView->size().boundedTo(m_image.size());
    // At least one pixel each way, because scaling to an empty size yields a null image.
    QImage scaled =
        m_image.scaled(available.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (m_picturesOnBlack) {
        QImage onBlack(scaled.size(), QImage::Format_RGB32);
        onBlack.fill(Qt::black);
        // Transparent parts turn black here. The temporary painter ends with this statement,
        // before the image it paints on is copied.
        QPainter(&onBlack).drawImage(0, 0, scaled);
        scaled = onBlack;
    }
    m_imageView->setPixmap(QPixmap::fromImage(scaled));
}

bool QKImageViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_imageViewObject)
        return QKAttachmentViewController::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        scaleToView();
        break;
    case QEvent::MouseButtonDblClick:
        if (m_isEditing && m_entry) {
            chooseImageFile();
            return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Only the kind of URL is checked while dragging. The file is read at the drop, so one
        // that is no image can still be refused there.
        const bool file = m_isEditing && m_entry && drag->mimeData()->hasUrls() &&
                          drag->mimeData()->urls().constFirst().isLocalFile();
        file ? drag->acceptProposedAction() : drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        // The first file of the drop; nothing when it is no image.
        if (m_isEditing && !urls.isEmpty() && urls.constFirst().isLocalFile() &&
            updateImageUsingFile(urls.constFirst().toLocalFile()))
            drop->acceptProposedAction();
        return true;
    }
    default:
        break;
    }
    return QKAttachmentViewController::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Replacing the picture of an image record

void QKImageViewController::startEditing()
{
    m_isEditing = true;
    // Each editing session starts with nothing to store.
    m_imageReplaced = false;
    if (!m_imageView)
        return;
    m_imageView->setAcceptDrops(true);
    // Undo and Redo reach the viewer while the picture has the keyboard.
    m_imageView->setFocusPolicy(Qt::ClickFocus);
    m_imageView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_imageView->setToolTip(L("Double-click or drop an image to replace the picture"));
    m_imageView->setFocus(Qt::OtherFocusReason);
}

void QKImageViewController::stopEditing()
{
    m_isEditing = false;
    storeReplacedImage();
    // The changes have just been stored; an undo run later would alter the attachment in memory
    // without saving it.
    m_undoManager->removeAllActionsWithTarget(this);
    if (!m_imageView)
        return;
    m_imageView->setAcceptDrops(false);
    m_imageView->setFocusPolicy(Qt::NoFocus);
    m_imageView->setFrameStyle(QFrame::NoFrame);
    m_imageView->setToolTip(QString());
}

DMFileAttachmentPtr QKImageViewController::shownAttachment() const
{
    // The same choice as in setEntry, so a replacement goes to the attachment whose picture is
    // shown.
    return m_entry ? imageAttachment(*m_entry) : nullptr;
}

void QKImageViewController::chooseImageFile()
{
    Panels::Options options;
    options.title = L("Change Image");
    options.prompt = L("Choose");
    options.directory = QDir::homePath();
    options.nameFilters = {
        L("Images (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp *.PNG *.JPG *.JPEG)")};
    const QStringList paths = Panels::run(Panels::Kind::Open, options, view()->window());
    if (!paths.isEmpty())
        updateImageUsingFile(paths.constFirst());
}

bool QKImageViewController::updateImageUsingFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QImage image = DMFileAttachment::readImage(file.readAll());
    // Checked before anything is changed: a file that does not decode leaves the picture and the
    // undo actions as they were.
    if (image.isNull())
        return false;
    // Only the last suffix is dropped, as the contents become a JPEG: "photo.old.png" gives the
    // name "photo.old".
    didUpdateImage(image, QFileInfo(path).completeBaseName());
    // After the file dialog has given the window back: Undo and Redo then reach the viewer.
    QTimer::singleShot(0, m_imageView, [view = m_imageView] {
        if (view)
            view->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

// Serves new pictures, undo and redo alike. Replacing A with B registers a call that brings back
// A; when that call runs as an undo, it registers B in turn, which becomes the redo.
void QKImageViewController::didUpdateImage(const QImage& image, const QString& name)
{
    const DMFileAttachmentPtr attachment = shownAttachment();
    if (!attachment || image.isNull())
        return;
    // Encoded before the undo is registered, so that a failure changes nothing and leaves no empty
    // undo step.
    const QByteArray jpeg = DMFileAttachment::jpegDataOfImage(image, kReplacedImageQuality);
    if (jpeg.isEmpty()) {
        QVLog("A replacement picture could not be encoded");
        return;
    }
    m_undoManager->beginUndoGrouping();
    // The old picture and name are captured here, so this must stay ahead of setName and
    // showImage, which overwrite them.
    m_undoManager->registerUndo(this, [this, previous = m_image, previousName = attachment->name()] {
        didUpdateImage(previous, previousName);
    });
    if (!m_undoManager->isUndoing())
        m_undoManager->setActionName(L("Change Image"));
    m_undoManager->endUndoGrouping();
    attachment->setName(name);
    attachment->setData(jpeg, QStringLiteral("image/jpeg"));
    // An undo sets this as well: the picture it brings back is newly encoded data that has to be
    // stored too.
    m_imageReplaced = true;
    showImage(image);
}

void QKImageViewController::storeReplacedImage()
{
    const DMFileAttachmentPtr attachment = shownAttachment();
    // The exchange stands first so that the flag is cleared whichever test ends the method. A new
    // record's picture is not saved here.
    if (!std::exchange(m_imageReplaced, false) || !attachment || !m_entry || m_entry->isNewRecord())
        return;
    try {
        attachment->save();
    } catch (const DatabaseException& exception) {
        // The flag is already cleared, so a refused save is not tried again until another picture
        // is put in. The user is told, because the picture on screen now differs from the stored
        // one.
        QVLog(QStringLiteral("A replaced picture could not be stored: %1").arg(exception.message()));
        Alert alert(view()->window());
        alert.setMessageText(L("The picture could not be stored."));
        alert.setInformativeText(L("The vault refused the change. The picture shown is not saved."));
        alert.addButton(L("OK"));
        alert.runModal();
    }
}

bool QKImageViewController::respondsToCommand(const QString& command) const
{
    // Must name the same commands that performCommand handles.
    return command == QLatin1String("undo") || command == QLatin1String("redo");
}

void QKImageViewController::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    // Tests canUndo itself and does not rely on validateItem having disabled the command; with
    // nothing to undo, the command has no effect.
    if (command == QLatin1String("undo") && m_undoManager->canUndo())
        m_undoManager->undo();
    else if (command == QLatin1String("redo") && m_undoManager->canRedo())
        m_undoManager->redo();
}

ValidationState QKImageViewController::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    if (item.command == QLatin1String("undo")) {
        proposed.enabled = m_undoManager->canUndo();
        proposed.title = m_undoManager->undoMenuItemTitle();
    } else if (item.command == QLatin1String("redo")) {
        proposed.enabled = m_undoManager->canRedo();
        proposed.title = m_undoManager->redoMenuItemTitle();
    }
    // Items of other commands go back exactly as they were proposed.
    return proposed;
}

} // namespace rr
