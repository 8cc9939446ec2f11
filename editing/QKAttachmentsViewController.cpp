#include "editing/QKAttachmentsViewController.h"

#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentCollectionViewItem.h"
#include "editing/QKAttachmentDropDestinationView.h"
#include "editing/QKAttachmentServices.h"
#include "editing/QKAttachmentTableView.h"
#include "editing/QKAttachmentsArrayController.h"
#include "platform/foundation/Localization.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

QKAttachmentsViewController::QKAttachmentsViewController(QObject* parent)
    : ViewController(QStringLiteral("AttachmentsView"), parent),
      m_arrayController(new QKAttachmentsArrayController(this)),
      m_windows(new QKAttachmentWindowsController(this))
{
}

QKAttachmentsViewController::~QKAttachmentsViewController() = default;

QWidget* QKAttachmentsViewController::loadView()
{
    m_dropView = new QKAttachmentDropDestinationView;
    m_dropView->setObjectName(nibName());
    m_dropView->setDraggingDelegate(m_draggingDelegate ? this : nullptr);
    auto* layout = new QVBoxLayout(m_dropView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    auto* title = new QLabel(L("Attachments"), m_dropView);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    controls->addWidget(title);
    controls->addStretch(1);
    auto* segments = new QButtonGroup(m_dropView);
    segments->setExclusive(true);
    m_gridButton = new QToolButton(m_dropView);
    m_gridButton->setObjectName(QStringLiteral("attachmentGridSegment"));
    m_gridButton->setText(L("Grid"));
    m_listButton = new QToolButton(m_dropView);
    m_listButton->setObjectName(QStringLiteral("attachmentListSegment"));
    m_listButton->setText(L("List"));
    for (QToolButton* button : {m_gridButton, m_listButton}) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        controls->addWidget(button);
    }
    segments->addButton(m_gridButton, GridSegment);
    segments->addButton(m_listButton, ListSegment);
    m_gridButton->setChecked(true);
    connect(segments, &QButtonGroup::idClicked, this,
            &QKAttachmentsViewController::toggleAttachmentThumbnailView);
    layout->addLayout(controls);

    m_collectionView = new QKAttachmentCollectionView(m_dropView);
    m_collectionView->setObjectName(QStringLiteral("attachmentCollectionView"));
    m_collectionView->setModel(m_arrayController);
    m_collectionView->setDelegate(this);
    // One row of items shows whole.
    m_collectionView->setMinimumHeight(
        QKAttachmentCollectionViewItem::kItemSide +
        2 * (QKAttachmentCollectionView::kSectionInset + m_collectionView->frameWidth()));
    layout->addWidget(m_collectionView, 1);

    m_tableView = new QKAttachmentTableView(m_dropView);
    m_tableView->setObjectName(QStringLiteral("attachmentTableView"));
    m_tableView->setModel(m_arrayController);
    m_tableView->setDelegate(this);
    m_tableView->horizontalHeader()->setSectionResizeMode(QKAttachmentsArrayController::NameColumn,
                                                          QHeaderView::Stretch);
    m_tableView->hide();
    layout->addWidget(m_tableView, 1);

    m_dropView->setMinimumHeight(kAttachmentsHeight);
    m_dropView->setVisible(m_arrayController->rowCount() > 0);
    return m_dropView;
}

void QKAttachmentsViewController::setEntry(const DMEntryPtr& entry)
{
    const bool same = entry == m_arrayController->entry() &&
                      (!entry || entry->attachments() == m_arrayController->arrangedObjects());
    if (!same)
        m_arrayController->setEntry(entry);
    if (isViewLoaded())
        view()->setVisible(m_arrayController->rowCount() > 0);
}

DMEntryPtr QKAttachmentsViewController::entry() const
{
    return m_arrayController->entry();
}

void QKAttachmentsViewController::reloadData()
{
    const QList<int> rows = selectedRows();
    m_arrayController->reload();
    selectRows(rows);
    if (isViewLoaded())
        view()->setVisible(m_arrayController->rowCount() > 0);
}

void QKAttachmentsViewController::setDraggingDelegate(QKEntryViewAttachmentDragging* delegate)
{
    m_draggingDelegate = delegate;
    if (m_dropView)
        m_dropView->setDraggingDelegate(delegate ? this : nullptr);
}

QKAttachmentCollectionView* QKAttachmentsViewController::collectionView()
{
    view();
    return m_collectionView;
}

QKAttachmentTableView* QKAttachmentsViewController::tableView()
{
    view();
    return m_tableView;
}

QToolButton* QKAttachmentsViewController::segmentButton(int segment)
{
    view();
    return segment == GridSegment ? m_gridButton : m_listButton;
}

bool QKAttachmentsViewController::isShowingGrid() const
{
    return m_collectionView && !m_collectionView->isHidden();
}

QList<int> QKAttachmentsViewController::rowsOf(const QItemSelectionModel* selection)
{
    QList<int> rows;
    for (const QModelIndex& index : selection->selectedIndexes())
        if (!rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void QKAttachmentsViewController::select(QItemSelectionModel* selection, const QList<int>& rows)
{
    QItemSelection items;
    const QAbstractItemModel* model = selection->model();
    for (int row : rows)
        if (row >= 0 && row < model->rowCount())
            items.select(model->index(row, 0), model->index(row, model->columnCount() - 1));
    selection->select(items, QItemSelectionModel::ClearAndSelect);
}

QList<int> QKAttachmentsViewController::selectedRows() const
{
    if (!m_collectionView)
        return {};
    return rowsOf(isShowingGrid() ? m_collectionView->selectionModel() : m_tableView->selectionModel());
}

void QKAttachmentsViewController::selectRows(const QList<int>& rows)
{
    view();
    select(isShowingGrid() ? m_collectionView->selectionModel() : m_tableView->selectionModel(), rows);
}

void QKAttachmentsViewController::toggleAttachmentThumbnailView(int segment)
{
    view();
    if (segment == GridSegment) {
        if (isShowingGrid())
            return;
        const QList<int> rows = rowsOf(m_tableView->selectionModel());
        m_tableView->hide();
        m_collectionView->show();
        select(m_collectionView->selectionModel(), rows);
    } else if (segment == ListSegment) {
        if (!isShowingGrid())
            return;
        const QList<int> rows = rowsOf(m_collectionView->selectionModel());
        m_collectionView->hide();
        m_tableView->show();
        select(m_tableView->selectionModel(), rows);
    } else {
        return;
    }
    segmentButton(segment)->setChecked(true);
}

void QKAttachmentsViewController::showAttachment(const DMFileAttachmentPtr& attachment)
{
    if (attachment)
        open({attachment});
}

void QKAttachmentsViewController::open(const QList<DMFileAttachmentPtr>& attachments)
{
    if (m_services)
        m_services->showAttachments(attachments);
    else
        m_windows->showAttachments(attachments);
}

void QKAttachmentsViewController::showAttachments()
{
    QList<DMFileAttachmentPtr> targets;
    for (int row : selectedRows())
        if (const DMFileAttachmentPtr attachment = m_arrayController->attachmentAt(row))
            targets.append(attachment);
    open(targets);
}

bool QKAttachmentsViewController::didDeleteAttachment(const DMFileAttachmentPtr& attachment)
{
    return m_editorDelegate && m_editorDelegate->didDeleteAttachment(attachment);
}

bool QKAttachmentsViewController::copyAttachments()
{
    return m_editorDelegate && m_editorDelegate->copyAttachments();
}

bool QKAttachmentsViewController::attemptedToPasteOnAttachmentsTab()
{
    return m_editorDelegate && m_editorDelegate->attemptedToPasteOnAttachmentsTab();
}

bool QKAttachmentsViewController::shouldAllowCopyOnAttachmentsTab() const
{
    return m_editorDelegate && m_editorDelegate->shouldAllowCopyOnAttachmentsTab();
}

bool QKAttachmentsViewController::shouldAllowPasteOntoAttachmentsTab() const
{
    return m_editorDelegate && m_editorDelegate->shouldAllowPasteOntoAttachmentsTab();
}

QMenu* QKAttachmentsViewController::attachmentsContextMenu()
{
    return m_editorDelegate ? m_editorDelegate->attachmentsContextMenu() : nullptr;
}

void QKAttachmentsViewController::receivedDraggedFileURLs(const QList<QUrl>& urls)
{
    if (m_draggingDelegate)
        m_draggingDelegate->receivedDraggedFileURLs(urls);
}

} // namespace rr
