#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/ui/ViewController.h"

#include <QImage>

class QLabel;

namespace rr {

// The viewer of image records (kind 2): shows the image held by the record's attachment,
// scaled to fit. Editing comes with the editor.
class QKImageViewController : public ViewController {
    Q_OBJECT
  public:
    explicit QKImageViewController(const QString& nibName = QStringLiteral("ImageView"),
                                   QObject* parent = nullptr);
    ~QKImageViewController() override;

    DMEntryPtr entry() const { return m_entry; }
    // The attachment's contents are read on the database queue; the image appears when they arrive.
    void setEntry(const DMEntryPtr& entry);
    void drainData() { setEntry(nullptr); }

    bool isEditing() const { return m_isEditing; }
    void startEditing() { m_isEditing = true; }
    void stopEditing() { m_isEditing = false; }

    // The decoded image shown now; null while none is.
    const QImage& image() const { return m_image; }
    QLabel* imageView();

  signals:
    void imageChanged();

  protected:
    QWidget* loadView() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showImage(const QImage& image);
    void scaleToView();

    DMEntryPtr m_entry;
    QImage m_image;
    bool m_isEditing = false;
    QLabel* m_imageView = nullptr;
};

} // namespace rr
