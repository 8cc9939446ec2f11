/*
 * Adapts a table to the attachment commands by routing double clicks, right presses, keys and the
 * context menu through the static helpers of QKAttachmentCollectionView, so that grid and list
 * behave alike. The helpers call the delegate; this view adds its row layout, the clicked row and
 * the guard for keys during a rename.
 */
#include "editing/QKAttachmentTableView.h"

#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentDelegate.h"
#include "editing/QKAttachmentTableCellView.h"
#include "editing/QKAttachmentsModel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMouseEvent>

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
    // The hidden header still sets the height of the rows.
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    setItemDelegateForColumn(QKAttachmentsModel::NameColumn, new QKAttachmentTableCellView(this));
}

void QKAttachmentTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The callback's DoubleClicked trigger makes Qt cancel a rename that the first click on a
    // selected name has scheduled.
    if (!QKAttachmentCollectionView::openOnDoubleClick(
            this, m_delegate, event, [&](const QModelIndex& index) { edit(index, DoubleClicked, event); }))
        QTableView::mouseDoubleClickEvent(event);
}

void QKAttachmentTableView::mousePressEvent(QMouseEvent* event)
{
    if (!QKAttachmentCollectionView::isMenuPress(event))
        QTableView::mousePressEvent(event);
}

void QKAttachmentTableView::keyPressEvent(QKeyEvent* event)
{
    // Keys the name's editor left (its Return that ends the rename) are not the view's.
    if (state() == EditingState) {
        event->ignore();
        return;
    }
    QKAttachmentCollectionView::handleKey(this, event, m_delegate);
}

void QKAttachmentTableView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    const QModelIndex hit = indexAt(event->pos());
    // m_clickedRow goes by reference: the helper sets it while the menu is open. A click below the
    // rows passes -1, the value of kNotFound.
    QKAttachmentCollectionView::showContextMenu(m_delegate, m_clickedRow, hit.isValid() ? hit.row() : -1,
                                                event->globalPos());
}

} // namespace rr
