#pragma once

#include "editing/QKAttachmentsView.h"
#include "platform/ui/Responder.h"

#include <QListView>

namespace rr {

class QKEntryAttachmentsController;

// The attachments as a list of names: selection, the context menu, Return and double click
// to open, copy and paste, files dropped on it, and names edited in place in edit mode.
class QKAttachmentListView : public QListView, public QKAttachmentsView, public Responder {
    Q_OBJECT
  public:
    explicit QKAttachmentListView(QKEntryAttachmentsController* controller, QWidget* parent = nullptr);

    void setEditing(bool editing);
    // A name being typed becomes the attachment's.
    void commitEditing();
    QMenu* attachmentsContextMenu() const { return m_contextMenu; }

    // QKAttachmentsView
    QWidget* attachmentsWidget() override { return this; }
    QList<int> selectedAttachmentIndexes() const override;
    void selectAttachmentIndexes(const QList<int>& indexes) override;
    int clickedAttachmentIndex() const override { return m_clickedIndex; }
    void resetClickedAttachmentIndex() override { m_clickedIndex = -1; }
    void scrollToAttachmentIndex(int index) override;

    // Responder: copy, paste and delete are the attachments'.
    bool respondsToCommand(const QString& command) const override;
    void performCommand(const QString& command, QObject* sender) override;
    ValidationState validateItem(const ValidatedItem& item, ValidationState proposed) override;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    static bool acceptsDrop(const QMimeData* data);

    QKEntryAttachmentsController* m_controller;
    QMenu* m_contextMenu = nullptr;
    int m_clickedIndex = -1;
    bool m_editing = false;
};

} // namespace rr
