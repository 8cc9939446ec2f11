#include "editing/QKAttachmentCollectionView.h"

#include "editing/QKAttachmentCollectionViewItem.h"
#include "editing/QKAttachmentDelegate.h"
#include "editing/QKAttachmentsModel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace rr {

QKAttachmentCollectionView::QKAttachmentCollectionView(QWidget* parent)
    : QKGridListView(
          QSize(QKAttachmentCollectionViewItem::kItemSide, QKAttachmentCollectionViewItem::kItemSide), parent)
{
    setViewportMargins(kSectionInset, kSectionInset, kSectionInset, kSectionInset);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new QKAttachmentCollectionViewItem(this));
    // Ctrl+click and the right button open the menu here, not the widget default.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // The inset around the items is the grid's own background, not the window's.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

void QKAttachmentCollectionView::handleKey(QAbstractItemView* view, QKeyEvent* event,
                                           QKAttachmentDelegate* delegate)
{
    event->accept();
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier &&
        (view->editTriggers() & QAbstractItemView::EditKeyPressed)) {
        const QModelIndex current = view->currentIndex();
        if (current.isValid())
            view->edit(current.siblingAtColumn(QKAttachmentsModel::NameColumn));
        return;
    }
    if (!delegate)
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        delegate->showAttachments();
    else if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        delegate->removeAttachments();
    else if (event->matches(QKeySequence::Copy) && delegate->shouldAllowCopyOnAttachmentsTab())
        delegate->copyAttachments();
    else if (event->matches(QKeySequence::Paste) && delegate->shouldAllowPasteOntoAttachmentsTab())
        delegate->attemptedToPasteOnAttachmentsTab();
}

void QKAttachmentCollectionView::keyPressEvent(QKeyEvent* event)
{
    // Keys the name's editor left (its Return that ends the rename) are not the view's.
    if (state() == EditingState) {
        event->ignore();
        return;
    }
    handleKey(this, event, m_delegate);
}

bool QKAttachmentCollectionView::isMenuPress(QMouseEvent* event)
{
    // The menu acts on a clicked item outside the selection without selecting it.
    if (event->button() != Qt::RightButton)
        return false;
    event->accept();
    return true;
}

void QKAttachmentCollectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        showContextMenuAt(event->position().toPoint(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    if (!isMenuPress(event))
        QKGridListView::mousePressEvent(event);
}

bool QKAttachmentCollectionView::openOnDoubleClick(QAbstractItemView* view, QKAttachmentDelegate* delegate,
                                                   QMouseEvent* event,
                                                   const std::function<void(const QModelIndex&)>& endRename)
{
    const QModelIndex index = view->indexAt(event->position().toPoint());
    const auto attachment = index.data(QKAttachmentsModel::AttachmentRole).value<DMFileAttachmentPtr>();
    // A double click outside every item opens nothing.
    if (event->button() != Qt::LeftButton || !attachment || !delegate)
        return false;
    // The view learns it was a double click: the rename its first click scheduled is off.
    endRename(index);
    event->accept();
    delegate->showAttachment(attachment);
    return true;
}

void QKAttachmentCollectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!openOnDoubleClick(this, m_delegate, event,
                           [&](const QModelIndex& index) { edit(index, DoubleClicked, event); }))
        QKGridListView::mouseDoubleClickEvent(event);
}

bool QKAttachmentCollectionView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // A click on a selected item renames it only when it hit the name, not the picture.
    if (trigger == SelectedClicked && event && event->type() == QEvent::MouseButtonRelease) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!QKAttachmentCollectionViewItem::nameRect(visualRect(index)).contains(at))
            return false;
    }
    return QKGridListView::edit(index, trigger, event);
}

void QKAttachmentCollectionView::contextMenuEvent(QContextMenuEvent* event)
{
    showContextMenuAt(event->pos(), event->globalPos());
    event->accept();
}

void QKAttachmentCollectionView::showContextMenu(QKAttachmentDelegate* delegate, int& clickedRow, int row,
                                                 const QPoint& globalPos,
                                                 const std::function<void(bool)>& around)
{
    clickedRow = row;
    QMenu* menu = delegate ? delegate->attachmentsContextMenu() : nullptr;
    if (menu) {
        if (around)
            around(true);
        // The chosen command runs inside exec and takes the clicked row as its target.
        menu->exec(globalPos);
        if (around)
            around(false);
    }
    // A menu closed without a command leaves no target behind for the next key or command.
    clickedRow = kNotFound;
}

void QKAttachmentCollectionView::showContextMenuAt(const QPoint& viewportPos, const QPoint& globalPos)
{
    const QModelIndex hit = indexAt(viewportPos);
    const int row = hit.isValid() ? hit.row() : kNotFound;
    const bool border = row != kNotFound && !selectionModel()->isSelected(hit);
    showContextMenu(m_delegate, m_clickedIndex, row, globalPos, [this, border](bool open) {
        if (border)
            toggleBorderForClickedItem(open);
    });
}

void QKAttachmentCollectionView::toggleBorderForClickedItem(bool on)
{
    if (isHidden() || m_clickedIndex == kNotFound)
        return;
    m_bordered = on;
    viewport()->update();
}

} // namespace rr
