#pragma once

#include "editing/QKAttachmentViewController.h"
#include "frameworks/RAViroDezad/DMEntry.h"

#include <QImage>
#include <QLabel>
#include <QPointer>

class QProgressBar;

namespace rr {

class UndoManager;

// Shows an image scaled to fit: the image of an image record (kind 2) in the main window, or an
// image attachment in its own window. An attachment that holds no readable image shows a
// document icon with its size and date instead.
class QKImageViewController : public QKAttachmentViewController {
    Q_OBJECT
  public:
    explicit QKImageViewController(const QString& nibName = QStringLiteral("ImageView"),
                                   QObject* parent = nullptr);
    // The viewer of an attachment window.
    explicit QKImageViewController(const DMFileAttachmentPtr& attachment, QObject* parent = nullptr);
    ~QKImageViewController() override;

    DMEntryPtr entry() const { return m_entry; }
    // The attachment's contents are read on the database queue; the image appears when they arrive.
    void setEntry(const DMEntryPtr& entry);
    void drainData() override;

    bool isEditing() const { return m_isEditing; }
    // In edit mode a file dropped on the picture, or one chosen after a double click on it,
    // replaces it; leaving edit mode stores the replaced picture.
    void startEditing();
    void stopEditing();

    // Replaces the image record's picture by the image and names it, undoably ("Change Image");
    // stored when edit mode ends. The picture is kept as a JPEG.
    void didUpdateImage(const QImage& image, const QString& name);
    // The picture of an image file, named after the file; NO when it is no image or unreadable.
    bool updateImageUsingFile(const QString& path);
    UndoManager* undoManager() const { return m_undoManager; }

    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

    // The decoded image shown now; null while none is.
    const QImage& image() const { return m_image; }
    QLabel* imageView();
    // The attachment's contents are still being read.
    bool isLoading() const { return m_loading; }
    // Shown instead of the image when the contents are no image.
    QWidget* invalidImageFormatView();

  signals:
    void imageChanged();

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showImage(const QImage& image);
    void showAttachmentContents(bool loaded);
    void scaleToView();
    void chooseImageFile();
    // The image record's attachment that holds its picture.
    DMFileAttachmentPtr shownAttachment() const;
    void storeReplacedImage();

    DMEntryPtr m_entry;
    QImage m_image;
    // The attachment viewer shows a picture on black; only the picture's own area is black,
    // the room beside it has the view's colour.
    bool m_picturesOnBlack = false;
    bool m_isEditing = false;
    bool m_imageReplaced = false;
    UndoManager* m_undoManager = nullptr;
    bool m_loading = false;
    // The window may delete the view before the viewer.
    QPointer<QLabel> m_imageView;
    // Compared, never called: the filter also sees the events of a label being destroyed.
    const QObject* m_imageViewObject = nullptr;
    QProgressBar* m_spinner = nullptr;
    QWidget* m_invalidImageFormatView = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_updatedLabel = nullptr;
};

} // namespace rr
