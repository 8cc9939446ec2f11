#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QMimeData;

namespace rr {

class QKEntryViewAttachmentDragging;

// The attachments area as a drop target: files are taken only when every one of them is of a
// kind that can be attached, and handed to the dragging delegate. Clicks reach the views inside.
class QKAttachmentDropDestinationView : public QWidget {
    Q_OBJECT
  public:
    explicit QKAttachmentDropDestinationView(QWidget* parent = nullptr);

    // Not owned; without one nothing is taken.
    void setDraggingDelegate(QKEntryViewAttachmentDragging* delegate) { m_draggingDelegate = delegate; }
    // The local files of a drag when all can be attached; empty otherwise.
    static QList<QUrl> acceptableFileURLs(const QMimeData* data);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QKEntryViewAttachmentDragging* m_draggingDelegate = nullptr;
};

} // namespace rr
