#include "editing/QKAttachmentCollectionView.h"

#include "editing/QKAttachmentCollectionViewItem.h"
#include "editing/QKAttachmentDelegate.h"
#include "editing/QKAttachmentsArrayController.h"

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
}

void QKAttachmentCollectionView::handleKey(QKeyEvent* event, QKAttachmentDelegate* delegate)
{
    event->accept();
    if (!delegate)
        return;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        delegate->showAttachments();
    else if (event->matches(QKeySequence::Copy) && delegate->shouldAllowCopyOnAttachmentsTab())
        delegate->copyAttachments();
    else if (event->matches(QKeySequence::Paste) && delegate->shouldAllowPasteOntoAttachmentsTab())
        delegate->attemptedToPasteOnAttachmentsTab();
}

void QKAttachmentCollectionView::keyPressEvent(QKeyEvent* event)
{
    handleKey(event, m_delegate);
}

void QKAttachmentCollectionView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        showContextMenu(event->position().toPoint(), event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QKGridListView::mousePressEvent(event);
}

bool QKAttachmentCollectionView::openItemAt(QAbstractItemView* view, QKAttachmentDelegate* delegate,
                                            QMouseEvent* event)
{
    const QModelIndex index = view->indexAt(event->position().toPoint());
    auto* controller = qobject_cast<QKAttachmentsArrayController*>(view->model());
    const DMFileAttachmentPtr attachment =
        controller && index.isValid() ? controller->attachmentAt(index.row()) : nullptr;
    if (event->button() != Qt::LeftButton || !attachment || !delegate)
        return false;
    delegate->showAttachment(attachment);
    event->accept();
    return true;
}

void QKAttachmentCollectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!openItemAt(this, m_delegate, event))
        QKGridListView::mouseDoubleClickEvent(event);
}

void QKAttachmentCollectionView::contextMenuEvent(QContextMenuEvent* event)
{
    showContextMenu(event->pos(), event->globalPos());
    event->accept();
}

void QKAttachmentCollectionView::showContextMenu(const QPoint& viewportPos, const QPoint& globalPos)
{
    m_clickedIndex = kNotFound;
    const QModelIndex hit = indexAt(viewportPos);
    if (hit.isValid())
        m_clickedIndex = hit.row();
    QMenu* menu = m_delegate ? m_delegate->attachmentsContextMenu() : nullptr;
    if (!menu)
        return;
    const bool border = m_clickedIndex != kNotFound && !selectionModel()->isRowSelected(m_clickedIndex);
    if (border)
        toggleBorderForClickedItem(true);
    menu->exec(globalPos);
    if (border)
        toggleBorderForClickedItem(false);
}

void QKAttachmentCollectionView::toggleBorderForClickedItem(bool on)
{
    if (isHidden() || m_clickedIndex == kNotFound)
        return;
    m_bordered = on;
    viewport()->update();
}

} // namespace rr
