/*
 * Turns commands, clicks and drags on a table of whole rows into calls on a responder, which may
 * be absent. A command enters through performCommand() and reaches the method for it, which checks
 * the responder's operation flags before calling on. The mouse and menu handlers keep
 * m_clickedRow, and validation reads it so that copy can be enabled for a row that is clicked but
 * not selected. Drops are turned into a row and a position by dropTarget(), and the responder
 * decides what they do.
 */
#include "uikit/QKTableView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <memory>

namespace rr {

namespace {

// A drop this close to a row's top or bottom edge goes between rows.
constexpr int kBetweenRowsMargin = 3;

} // namespace

QKTableView::QKTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves the focus to the next pane; the arrow keys move between rows.
    setTabKeyNavigation(false);
}

// The flags are asked for on every call, so a responder may change what it offers while the table
// lives. A null responder implements nothing, which is why callers may use m_responder without a
// check of their own after a true answer.
bool QKTableView::implements(QKTableViewResponder::Operation operation) const
{
    return m_responder && m_responder->tableViewOperations(this).testFlag(operation);
}

// --- record commands ---

void QKTableView::copy(QObject* sender)
{
    if (implements(QKTableViewResponder::Copy))
        m_responder->tableViewCopy(this, sender);
}

void QKTableView::paste(QObject* sender)
{
    if (implements(QKTableViewResponder::Paste))
        m_responder->tableViewPaste(this, sender);
}

void QKTableView::deleteItems(QObject* sender)
{
    if (implements(QKTableViewResponder::Delete))
        m_responder->tableViewDelete(this, sender);
}

void QKTableView::cut(QObject* sender)
{
    if (implements(QKTableViewResponder::Cut))
        m_responder->tableViewCut(this, sender);
}

// Unlike the other commands this one has a fallback: without the responder's version, the view
// selects its rows itself.
void QKTableView::selectAllRows(QObject* sender)
{
    if (implements(QKTableViewResponder::SelectAll))
        m_responder->tableViewSelectAll(this, sender);
    else
        selectAll();
}

// Either source is enough. With nothing selected, a right press on row 4 leaves selectedRow() at
// -1 but sets m_clickedRow to 4, and the result is true.
bool QKTableView::hasSelectedOrClickedRow() const
{
    return selectedRow() >= 0 || m_clickedRow >= 0;
}

bool QKTableView::validateUserInterfaceItem(const QString& command)
{
    // A responder with ValidateAction decides for every command; the rules below are then not
    // consulted.
    if (implements(QKTableViewResponder::ValidateAction))
        return m_responder->tableViewValidateAction(this, command);
    if (command == CopyCommand)
        return m_responder && hasSelectedOrClickedRow();
    // Paste needs both flags and a yes: a responder that offers Paste without ValidatePasteAction
    // gets the item disabled.
    if (command == PasteCommand)
        return implements(QKTableViewResponder::Paste) &&
               implements(QKTableViewResponder::ValidatePasteAction) &&
               m_responder->tableViewValidatePasteAction(this);
    if (command == DeleteCommand)
        return implements(QKTableViewResponder::Delete) && selectedRow() >= 0;
    if (command == CutCommand)
        return implements(QKTableViewResponder::Cut);
    if (command == SelectAllCommand)
        return false;
    // A command the table does not know stays enabled.
    return true;
}

bool QKTableView::respondsToCommand(const QString& command) const
{
    return command == CopyCommand || command == PasteCommand || command == DeleteCommand ||
           command == CutCommand || command == SelectAllCommand;
}

void QKTableView::performCommand(const QString& command, QObject* sender)
{
    if (command == CopyCommand)
        copy(sender);
    else if (command == PasteCommand)
        paste(sender);
    else if (command == DeleteCommand)
        deleteItems(sender);
    else if (command == CutCommand)
        cut(sender);
    else if (command == SelectAllCommand)
        selectAllRows(sender);
}

ValidationState QKTableView::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    // Only the enabled flag is replaced; the rest of the proposed state passes through.
    proposed.enabled = validateUserInterfaceItem(item.command);
    return proposed;
}

// --- selection ---

int QKTableView::selectedRow() const
{
    // With rows 2, 5 and 7 selected and the current index in row 5, the result is 5. With the
    // current index in row 9, or invalid (row -1), it is 2, the topmost, because the list is
    // sorted.
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return -1;
    // The row the user moved to last, when it is among the selected ones.
    const int current = currentIndex().row();
    return rows.contains(current) ? current : rows.first();
}

QList<int> QKTableView::selectedRows() const
{
    QList<int> rows;
    // A view has no selection model until a model is set.
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    // The selection model promises no order; callers, and the responder that writes dragged rows,
    // get them from top to bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool QKTableView::isRowSelected(int row) const
{
    return selectionModel() && model() && row >= 0 && row < model()->rowCount() &&
           selectionModel()->isRowSelected(row, rootIndex());
}

void QKTableView::selectRow(int row)
{
    if (!model() || !selectionModel())
        return;
    const QModelIndex index = model()->index(row, 0, rootIndex());
    // A row of -1 or past the end gives an invalid index, so it empties the selection just as an
    // unselectable row does. clear() drops the current index too.
    if (!index.isValid() || !(index.flags() & Qt::ItemIsSelectable)) {
        selectionModel()->clear();
        return;
    }
    // The current index moves with the selection, so selectedRow() reports this row and the arrow
    // keys go on from it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QKTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTableView::selectionChanged(selected, deselected);
    emit selectionDidChange(this);
}

// --- clicks and the context menu ---

void QKTableView::mousePressEvent(QMouseEvent* event)
{
    // Set before the base class runs, since the selection signals it sends may lead to a slot that
    // reads clickedRow(). Below the last row this is -1.
    m_clickedRow = rowAt(int(event->position().y()));
    // A right click selects its row only when the menu opens (contextMenuEvent).
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void QKTableView::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class emits clicked() during the release, so the row is forgotten only afterwards.
    QTableView::mouseReleaseEvent(event);
    m_clickedRow = -1;
}

void QKTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_clickedRow = rowAt(int(event->position().y()));
    QTableView::mouseDoubleClickEvent(event);
}

void QKTableView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened from the keyboard has no row under the pointer: the row is -1, the selection
    // stays as it is, and the menu still opens.
    m_clickedRow = event->reason() == QContextMenuEvent::Mouse ? rowAt(event->pos().y()) : -1;
    event->accept();
    const bool onGroupRow =
        m_responder && m_clickedRow >= 0 && m_responder->tableViewIsGroupRow(this, m_clickedRow);
    // The menu's row becomes the selection, so that the highlight shows what its commands act on;
    // a click into a selection of several rows keeps them all.
    if (m_menu && !onGroupRow && m_clickedRow >= 0 && !isRowSelected(m_clickedRow))
        selectRow(m_clickedRow);
    // exec() returns only after the menu has closed and the chosen action was triggered, so
    // clickedRow() holds throughout the command.
    if (m_menu && !onGroupRow)
        m_menu->exec(event->globalPos());
    // After whatever the chosen command queued for this turn: it still acts on the clicked row.
    QMetaObject::invokeMethod(
        this, [this] { m_clickedRow = -1; }, Qt::QueuedConnection);
}

// --- drag and drop ---

void QKTableView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_responder)
        return;
    auto mimeData = std::make_unique<QMimeData>();
    // The unique_ptr still owns the data here, so a refusal frees it. After release() the drag
    // owns it, and Qt deletes the drag itself.
    if (!m_responder->tableViewWriteRows(this, selectedRows(), mimeData.get()))
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeData.release());
    drag->exec(supportedActions, Qt::MoveAction);
    // The drag took the button's release: the press's row is no longer a clicked row (the
    // dragged rows may even be gone from the list).
    m_clickedRow = -1;
}

// Take row 3 covering y 60 to 79. A y below 63 gives row 3, Above; a y over 76 gives row 4, Above;
// 63 to 76 gives row 3, On. A point under the last row gives the row count, Above, which means
// appending.
std::pair<int, QKTableViewResponder::DropOperation> QKTableView::dropTarget(const QPoint& position) const
{
    const int row = rowAt(position.y());
    if (row < 0)
        return {model() ? model()->rowCount(rootIndex()) : 0, QKTableViewResponder::DropOperation::Above};
    const QRect rect = visualRect(model()->index(row, 0, rootIndex()));
    if (position.y() < rect.top() + kBetweenRowsMargin)
        return {row, QKTableViewResponder::DropOperation::Above};
    if (position.y() > rect.bottom() - kBetweenRowsMargin)
        return {row + 1, QKTableViewResponder::DropOperation::Above};
    return {row, QKTableViewResponder::DropOperation::On};
}

Qt::DropAction QKTableView::validateDrop(QDropEvent* event)
{
    if (!m_responder)
        return Qt::IgnoreAction;
    const auto [row, operation] = dropTarget(event->position().toPoint());
    return m_responder->tableViewValidateDrop(this, event->mimeData(), event->source(), row, operation);
}

void QKTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted on entering so that moves over the rows are asked about one by one.
    if (m_responder) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void QKTableView::dragMoveEvent(QDragMoveEvent* event)
{
    const Qt::DropAction action = validateDrop(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void QKTableView::dropEvent(QDropEvent* event)
{
    // The responder is asked again at the drop; the answer to the last move is not reused. Any
    // action but IgnoreAction implies a responder, since validateDrop() ignores without one, so
    // the call below needs no null check.
    const Qt::DropAction action = validateDrop(event);
    const auto [row, operation] = dropTarget(event->position().toPoint());
    if (action == Qt::IgnoreAction ||
        !m_responder->tableViewAcceptDrop(this, event->mimeData(), row, operation)) {
        event->ignore();
        return;
    }
    // This action is what the source's QDrag::exec() returns, so it may differ from the one first
    // proposed.
    event->setDropAction(action);
    event->accept();
}

} // namespace rr
