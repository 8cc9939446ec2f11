#include "editing/QKAttachmentTableView.h"

#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentDelegate.h"
#include "editing/QKAttachmentTableCellView.h"
#include "editing/QKAttachmentsArrayController.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace rr {

QKAttachmentTableView::QKAttachmentTableView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setDragEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    setItemDelegateForColumn(QKAttachmentsArrayController::NameColumn, new QKAttachmentTableCellView(this));
}

void QKAttachmentTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!QKAttachmentCollectionView::openItemAt(this, m_delegate, event))
        QTableView::mouseDoubleClickEvent(event);
}

void QKAttachmentTableView::keyPressEvent(QKeyEvent* event)
{
    QKAttachmentCollectionView::handleKey(event, m_delegate);
}

void QKAttachmentTableView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (QMenu* menu = m_delegate ? m_delegate->attachmentsContextMenu() : nullptr)
        menu->exec(event->globalPos());
}

} // namespace rr
