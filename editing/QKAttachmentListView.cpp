/*
 * Shows the controller's attachments as a list and turns mouse, key, menu, drop and window
 * commands into calls on that controller, which does the work. Two pieces of state steer this:
 * m_editing decides whether names can be edited and attachments removed, and m_clickedIndex holds
 * the row under a context-menu click while the menu is open. Selection travels as row numbers, so
 * that callers need no model indexes.
 */
#include "editing/QKAttachmentListView.h"

#include "editing/QKEntryAttachmentsController.h"
#include "platform/foundation/Localization.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <algorithm>

namespace rr {

namespace {
const QString kCopy = QStringLiteral("copy");
const QString kPaste = QStringLiteral("paste");
const QString kDelete = QStringLiteral("delete");
} // namespace

// The controller is not owned and is used by nearly every handler, so it must outlive the view's
// use. Its model must exist already, as it is attached here.
QKAttachmentListView::QKAttachmentListView(QKEntryAttachmentsController* controller, QWidget* parent)
    : QListView(parent), m_controller(controller), m_contextMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("attachmentsTableView"));
    setModel(controller->model());
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    m_contextMenu->setObjectName(QStringLiteral("kAttachmentsContextMenu"));
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_controller->showAttachment(m_controller->model()->attachmentAt(index.row()));
    });
}

void QKAttachmentListView::setEditing(bool editing)
{
    m_editing = editing;
    setEditTriggers(editing ? QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked
                            : QAbstractItemView::NoEditTriggers);
}

void QKAttachmentListView::commitEditing()
{
    if (state() != EditingState)
        return;
    // The open editor belongs to the current index. Its text has to be committed before it is
    // closed, since closing with NoHint does not save it.
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QList<int> QKAttachmentListView::selectedAttachmentIndexes() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    // Qt gives selected indexes in no promised order; callers get the rows ascending.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QKAttachmentListView::selectAttachmentIndexes(const QList<int>& indexes)
{
    // Rows the model does not have are skipped, and an empty list clears the selection.
    QItemSelection selection;
    for (int row : indexes) {
        const QModelIndex index = model()->index(row, 0);
        if (index.isValid())
            selection.select(index, index);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row without touching the selection: for rows 1 and 3 both stay
    // selected and 3 becomes current. A selecting flag such as ClearAndSelect would leave 3 alone.
    if (!indexes.isEmpty())
        selectionModel()->setCurrentIndex(model()->index(indexes.last(), 0), QItemSelectionModel::NoUpdate);
}

void QKAttachmentListView::scrollToAttachmentIndex(int index)
{
    if (index >= 0)
        scrollTo(model()->index(index, 0));
}

void QKAttachmentListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex at = indexAt(event->pos());
    // Stored before the controller is asked for its targets, so that clickedAttachmentIndex()
    // already answers with this click. Empty space gives -1.
    m_clickedIndex = at.isValid() ? at.row() : -1;
    // Rebuilt at each click because the entries depend on the targets and on edit mode; with no
    // targets only Paste is offered.
    m_contextMenu->clear();
    const bool targets = !m_controller->indexSetOfAttachmentsToPerformActionOn().isEmpty();
    if (targets) {
        m_contextMenu->addAction(L("Open"), m_controller, &QKEntryAttachmentsController::showAttachments);
        m_contextMenu->addAction(L("Copy"), m_controller, &QKEntryAttachmentsController::copyAttachments);
        m_contextMenu->addAction(L("Export…"), m_controller,
                                 &QKEntryAttachmentsController::exportAttachments);
        if (m_editing)
            m_contextMenu->addAction(L("Remove"), m_controller,
                                     &QKEntryAttachmentsController::removeAttachments);
        m_contextMenu->addSeparator();
    }
    m_contextMenu->addAction(L("Paste"), m_controller,
                             &QKEntryAttachmentsController::attemptedToPasteOnAttachmentsTab);
    // exec() returns after the menu has closed, and a chosen command has run by then, so the
    // clicked row still holds while it works.
    m_contextMenu->exec(event->globalPos());
    // A command resets it; a menu closed without one does too.
    m_clickedIndex = -1;
}

void QKAttachmentListView::keyPressEvent(QKeyEvent* event)
{
    // A Return that reaches the view while a name is being edited must not open attachments.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
        m_controller->showAttachments();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && m_editing) {
        m_controller->removeAttachments();
        return;
    }
    QListView::keyPressEvent(event);
}

bool QKAttachmentListView::acceptsDrop(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    // One file the vault cannot take refuses the whole drop.
    return std::all_of(urls.begin(), urls.end(), [](const QUrl& url) {
        return url.isLocalFile() && DMFileAttachment::isFileURLSupportedType(url);
    });
}

void QKAttachmentListView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering uses the same test as moving: unless the enter event is accepted, Qt delivers
    // neither moves nor the drop.
    dragMoveEvent(event);
}

void QKAttachmentListView::dragMoveEvent(QDragMoveEvent* event)
{
    // A drag that began in this list is refused, so its own attachments are not added again.
    if (acceptsDrop(event->mimeData()) && event->source() != this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void QKAttachmentListView::dropEvent(QDropEvent* event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_controller->receivedDraggedFileURLs(event->mimeData()->urls());
}

bool QKAttachmentListView::respondsToCommand(const QString& command) const
{
    // Delete here removes attachments, never the entry the window would otherwise delete.
    return command == kCopy || command == kPaste || command == kDelete;
}

void QKAttachmentListView::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    // Delete outside edit mode is still claimed by respondsToCommand() but does nothing here.
    if (command == kCopy)
        m_controller->copyAttachments();
    else if (command == kPaste)
        m_controller->attemptedToPasteOnAttachmentsTab();
    else if (command == kDelete && m_editing)
        m_controller->removeAttachments();
}

ValidationState QKAttachmentListView::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    // Only the enabled flag is changed, and a command of another kind keeps the proposed state as
    // it came.
    if (item.command == kCopy)
        proposed.enabled = m_controller->shouldAllowCopyOnAttachmentsTab();
    else if (item.command == kPaste)
        proposed.enabled = m_controller->shouldAllowPasteOntoAttachmentsTab();
    else if (item.command == kDelete)
        proposed.enabled = m_editing && !m_controller->indexSetOfAttachmentsToPerformActionOn().isEmpty();
    return proposed;
}

} // namespace rr
