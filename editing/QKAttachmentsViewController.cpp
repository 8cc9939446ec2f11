/*
 * Puts a grid and a list over one model, so a row number means the same attachment in either view.
 * Selection belongs to each view separately and is copied across when the views are switched;
 * which one shows is read from the grid's hidden flag. Buttons, context menu, view callbacks and
 * window commands end in the attachments controller, which holds this object as its visible view.
 * The widgets exist only after the view has loaded: collectionView(), tableView() and similar
 * accessors call view() first, while the const queries answer "nothing" until then.
 */
#include "editing/QKAttachmentsViewController.h"

#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentCollectionViewItem.h"
#include "editing/QKAttachmentDropDestinationView.h"
#include "editing/QKAttachmentTableView.h"
#include "editing/QKAttachmentsModel.h"
#include "editing/QKEntryAttachmentsController.h"
#include "platform/foundation/Localization.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

namespace {
// respondsToCommand(), performCommand() and validateItem() each compare against these names, so a
// new command needs a branch in all three.
const QString kCopy = QStringLiteral("copy");
const QString kPaste = QStringLiteral("paste");
const QString kDelete = QStringLiteral("delete");
} // namespace

QKAttachmentsViewController::QKAttachmentsViewController(QKEntryAttachmentsController* attachments,
                                                         QObject* parent)
    : ViewController(QStringLiteral("AttachmentsView"), parent), m_attachments(attachments)
{
    // From here on the controller can ask for the selection or the clicked row, although no widget
    // exists yet; the const queries below therefore test m_collectionView for null.
    m_attachments->setVisibleView(this);
}

// Withdraws only its own registration: if another view has registered since, clearing the pointer
// would take away that one. m_attachments is a QPointer and turns null when the controller is
// destroyed.
QKAttachmentsViewController::~QKAttachmentsViewController()
{
    // Its owner may have taken the attachments first.
    if (m_attachments && m_attachments->visibleView() == this)
        m_attachments->setVisibleView(nullptr);
}

// The attachments controller must still exist here, as in the forwarding methods below.
QKAttachmentsModel* QKAttachmentsViewController::model() const
{
    return m_attachments->model();
}

// Every widget gets m_dropView as its parent, so the plain member pointers stay valid exactly as
// long as that root does.
QWidget* QKAttachmentsViewController::loadView()
{
    m_dropView = new QKAttachmentDropDestinationView;
    m_dropView->setObjectName(nibName());
    // Drags go straight to the attachments controller; this class takes no part in them.
    m_dropView->setDraggingDelegate(m_attachments);
    auto* layout = new QVBoxLayout(m_dropView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(0);
    m_addButton = new QToolButton(m_dropView);
    m_addButton->setObjectName(QStringLiteral("addAttachmentButton"));
    m_addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    m_addButton->setText(QStringLiteral("+"));
    m_addButton->setToolTip(L("Add Attachment"));
    m_addButton->setAccessibleName(L("Add Attachment"));
    connect(m_addButton, &QToolButton::clicked, m_attachments,
            &QKEntryAttachmentsController::showOpenPanelForAttachmentSelection);
    controls->addWidget(m_addButton);
    controls->addStretch(1);
    auto* segments = new QButtonGroup(m_dropView);
    segments->setExclusive(true);
    m_gridButton = new QToolButton(m_dropView);
    m_gridButton->setObjectName(QStringLiteral("attachmentGridSegment"));
    m_gridButton->setText(L("&Grid"));
    m_listButton = new QToolButton(m_dropView);
    m_listButton->setObjectName(QStringLiteral("attachmentListSegment"));
    m_listButton->setText(L("&List"));
    // Alt+G and Alt+L switch, as Alt+D and Alt+A switch the tabs.
    for (QToolButton* button : {m_gridButton, m_listButton}) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The keyboard stays with the attachments.
        button->setFocusPolicy(Qt::NoFocus);
        controls->addWidget(button);
    }
    // The button ids are the Segment values, so idClicked hands toggleAttachmentThumbnailView() a
    // Segment without any mapping.
    segments->addButton(m_gridButton, GridSegment);
    segments->addButton(m_listButton, ListSegment);
    // Must agree with the list being hidden below. setChecked() does not emit idClicked, so no
    // switch runs here.
    m_gridButton->setChecked(true);
    connect(segments, &QButtonGroup::idClicked, this,
            &QKAttachmentsViewController::toggleAttachmentThumbnailView);
    layout->addLayout(controls);

    m_collectionView = new QKAttachmentCollectionView(m_dropView);
    m_collectionView->setObjectName(QStringLiteral("attachmentCollectionView"));
    m_collectionView->setModel(model());
    m_collectionView->setDelegate(this);
    // One row of items shows whole.
    m_collectionView->setMinimumHeight(
        QKAttachmentCollectionViewItem::kItemSide +
        2 * (QKAttachmentCollectionView::kSectionInset + m_collectionView->frameWidth()));
    layout->addWidget(m_collectionView, 1);

    m_tableView = new QKAttachmentTableView(m_dropView);
    m_tableView->setObjectName(QStringLiteral("attachmentTableView"));
    m_tableView->setModel(model());
    m_tableView->setDelegate(this);
    // The size and the date show whole; the name takes the rest.
    m_tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This must follow the call for all sections, which would overwrite it, and also setModel(),
    // since the header has no sections before that.
    m_tableView->horizontalHeader()->setSectionResizeMode(QKAttachmentsModel::NameColumn,
                                                          QHeaderView::Stretch);
    m_tableView->hide();
    layout->addWidget(m_tableView, 1);

    makeContextMenu();
    setEditing(m_attachments->isEditing());
    return m_dropView;
}

// The actions kept in members are those attachmentsContextMenu() shows and hides; Paste stays
// visible and needs no member. Remove goes through removeAttachments() here, which tests edit mode
// once more, while the others call the controller directly.
void QKAttachmentsViewController::makeContextMenu()
{
    m_contextMenu = new QMenu(m_dropView);
    m_contextMenu->setObjectName(QStringLiteral("kAttachmentsContextMenu"));
    m_openAction =
        m_contextMenu->addAction(L("Open"), m_attachments, &QKEntryAttachmentsController::showAttachments);
    m_copyAction =
        m_contextMenu->addAction(L("Copy"), m_attachments, &QKEntryAttachmentsController::copyAttachments);
    m_exportAction = m_contextMenu->addAction(L("Export…"), m_attachments,
                                              &QKEntryAttachmentsController::exportAttachments);
    m_removeAction = m_contextMenu->addAction(L("Remove"), this, [this] { removeAttachments(); });
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(L("Paste"), m_attachments,
                             &QKEntryAttachmentsController::attemptedToPasteOnAttachmentsTab);
}

// Returns the same menu each time, with its rows set for this moment, so it must be asked for
// after the clicked row is recorded. With two targets outside edit mode it offers Open, Copy,
// Export and Paste; edit mode adds Remove. Without targets only Paste is left, and QMenu collapses
// the separator that would then come first.
QMenu* QKAttachmentsViewController::attachmentsContextMenu()
{
    view();
    // The rows shown depend on the targets, which the click that opens the menu sets.
    const bool targets = !m_attachments->indexSetOfAttachmentsToPerformActionOn().isEmpty();
    for (QAction* action : {m_openAction, m_copyAction, m_exportAction})
        action->setVisible(targets);
    m_removeAction->setVisible(targets && m_attachments->isEditing());
    return m_contextMenu;
}

void QKAttachmentsViewController::setEditing(bool editing)
{
    if (!isViewLoaded())
        return;
    // An open name editor has to be committed explicitly: NoEditTriggers keeps new editors from
    // opening but does not close this one.
    if (!editing)
        commitEditing();
    m_addButton->setVisible(editing);
    // A click on an item already selected, or the platform's edit key, opens the name editor; a
    // double click is not among the triggers.
    const QAbstractItemView::EditTriggers triggers =
        editing ? QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                : QAbstractItemView::NoEditTriggers;
    m_collectionView->setEditTriggers(triggers);
    m_tableView->setEditTriggers(triggers);
}

// Ends a rename as the delegate itself would, by emitting the signals the view listens to. In the
// list the current index may be in the size or date column, hence the step to the name column
// first.
void QKAttachmentsViewController::commitEditing(QAbstractItemView* view)
{
    // The name's editor, while one is open (the views set no other index widgets).
    const QModelIndex name = view->currentIndex().siblingAtColumn(QKAttachmentsModel::NameColumn);
    // Null when nothing is current or no editor is open there.
    QWidget* editor = view->indexWidget(name);
    if (!editor)
        return;
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(name);
    // The order matters: commitData writes the text to the model through the delegate, and
    // closeEditor then disposes of the editor holding it. NoHint keeps the view from opening an
    // editor on a neighbouring item.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void QKAttachmentsViewController::commitEditing()
{
    if (!isViewLoaded())
        return;
    commitEditing(m_collectionView);
    commitEditing(m_tableView);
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

// Any value other than GridSegment gives the list's button.
QToolButton* QKAttachmentsViewController::segmentButton(int segment)
{
    view();
    return segment == GridSegment ? m_gridButton : m_listButton;
}

QToolButton* QKAttachmentsViewController::addButton()
{
    view();
    return m_addButton;
}

// Uses isHidden(), not isVisible(): the latter is also false while a surrounding window or tab is
// not shown, and the list would then pass for the visible view. Before loading the answer is
// false.
bool QKAttachmentsViewController::isShowingGrid() const
{
    return m_collectionView && !m_collectionView->isHidden();
}

QAbstractItemView* QKAttachmentsViewController::visibleView()
{
    // Loading comes first, because without widgets isShowingGrid() is false and the result would
    // be a null list.
    view();
    return isShowingGrid() ? static_cast<QAbstractItemView*>(m_collectionView) : m_tableView;
}

// False while a name is being typed, since the editor inside the view has the focus then, and copy
// and paste belong to its text.
bool QKAttachmentsViewController::hasKeyboardFocus() const
{
    return m_collectionView && (m_collectionView->hasFocus() || m_tableView->hasFocus());
}

void QKAttachmentsViewController::focusVisibleView()
{
    visibleView()->setFocus(Qt::OtherFocusReason);
}

QList<int> QKAttachmentsViewController::rowsOf(const QItemSelectionModel* selection)
{
    QList<int> rows;
    // The grid selects the name column only, the list whole rows: the name column says both.
    for (const QModelIndex& index : selection->selectedIndexes())
        if (index.column() == QKAttachmentsModel::NameColumn)
            rows.append(index.row());
    // selectedIndexes() follows the order of selection, not of rows: choosing row 4 and then row 1
    // may give 4, 1, which becomes 1, 4 here. std::unique drops only adjacent duplicates and so
    // depends on the sort.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Collects the rows first and applies them in one call, replacing the old selection; an empty list
// clears it. Rows outside the model are skipped: with three rows, {1, 5} selects row 1 only, and
// the current index stays where it was because the last entry is out of range.
void QKAttachmentsViewController::select(QAbstractItemView* view, const QList<int>& rows)
{
    QItemSelection items;
    const QAbstractItemModel* model = view->model();
    for (int row : rows)
        if (row >= 0 && row < model->rowCount())
            items.select(model->index(row, 0), model->index(row, 0));
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    // The list selects whole rows, so the column 0 index is widened to its row; the grid keeps
    // column 0 alone.
    if (view->selectionBehavior() == QAbstractItemView::SelectRows)
        flags |= QItemSelectionModel::Rows;
    // The selection is set before the current index, which then moves with NoUpdate so that
    // several selected rows stay selected.
    view->selectionModel()->select(items, flags);
    // The keyboard's place follows, so that F2 renames the one just selected.
    if (!rows.isEmpty() && rows.last() >= 0 && rows.last() < model->rowCount())
        view->selectionModel()->setCurrentIndex(model->index(rows.last(), 0), QItemSelectionModel::NoUpdate);
}

QList<int> QKAttachmentsViewController::selectedAttachmentIndexes() const
{
    if (!m_collectionView)
        return {};
    return rowsOf(isShowingGrid() ? m_collectionView->selectionModel() : m_tableView->selectionModel());
}

// Sets the shown view only; the hidden one receives the selection when it is switched to.
void QKAttachmentsViewController::selectAttachmentIndexes(const QList<int>& indexes)
{
    select(visibleView(), indexes);
}

int QKAttachmentsViewController::clickedAttachmentIndex() const
{
    if (!m_collectionView)
        return -1;
    return isShowingGrid() ? m_collectionView->clickedIndex() : m_tableView->clickedRow();
}

void QKAttachmentsViewController::resetClickedAttachmentIndex()
{
    if (!m_collectionView)
        return;
    // Both are reset, as the hidden view may still hold a click from before a switch.
    m_collectionView->setClickedIndex(QKAttachmentCollectionView::kNotFound);
    m_tableView->resetClickedRow();
}

void QKAttachmentsViewController::scrollToAttachmentIndex(int index)
{
    view();
    if (index < 0 || index >= model()->rowCount())
        return;
    if (isShowingGrid())
        m_collectionView->scrollTo(model()->index(index, 0), QAbstractItemView::PositionAtCenter);
    // The list too, also while hidden, so that it shows the row when switched to.
    m_tableView->scrollTo(model()->index(index, 0));
}

void QKAttachmentsViewController::switchViews(QAbstractItemView* from, QAbstractItemView* to)
{
    const QList<int> rows = rowsOf(from->selectionModel());
    // Has to precede the focus test: during a rename the focus is in the editor, and closing that
    // returns it to the view. The typed name is also stored before the view disappears.
    commitEditing(from);
    // Remembered before hiding, because Qt moves the focus elsewhere as soon as its holder is
    // hidden.
    const bool focused = from->hasFocus();
    to->show();
    from->hide();
    select(to, rows);
    // The keyboard stays with the attachments instead of moving on to the next control.
    if (focused)
        to->setFocus(Qt::OtherFocusReason);
}

// Asking for the segment already shown changes nothing, so its selection and any open editor are
// left alone.
void QKAttachmentsViewController::toggleAttachmentThumbnailView(int segment)
{
    view();
    if (segment == GridSegment && !isShowingGrid())
        switchViews(m_tableView, m_collectionView);
    else if (segment == ListSegment && isShowingGrid())
        switchViews(m_collectionView, m_tableView);
    else
        return;
    // A click has checked the button already; a call from code has not. The exclusive group
    // unchecks the other one.
    segmentButton(segment)->setChecked(true);
}

void QKAttachmentsViewController::showAttachment(const DMFileAttachmentPtr& attachment)
{
    m_attachments->showAttachment(attachment);
}

void QKAttachmentsViewController::showAttachments()
{
    m_attachments->showAttachments();
}

// False means edit mode is off and nothing was done; true means the request was passed on, not
// that an attachment is gone.
bool QKAttachmentsViewController::didDeleteAttachment(const DMFileAttachmentPtr& attachment)
{
    if (!m_attachments->isEditing())
        return false;
    m_attachments->didDeleteAttachment(attachment);
    return true;
}

bool QKAttachmentsViewController::removeAttachments()
{
    if (!m_attachments->isEditing())
        return false;
    m_attachments->removeAttachments();
    return true;
}

bool QKAttachmentsViewController::copyAttachments()
{
    m_attachments->copyAttachments();
    return true;
}

bool QKAttachmentsViewController::attemptedToPasteOnAttachmentsTab()
{
    m_attachments->attemptedToPasteOnAttachmentsTab();
    return true;
}

bool QKAttachmentsViewController::shouldAllowCopyOnAttachmentsTab() const
{
    return m_attachments->shouldAllowCopyOnAttachmentsTab();
}

bool QKAttachmentsViewController::shouldAllowPasteOntoAttachmentsTab() const
{
    return m_attachments->shouldAllowPasteOntoAttachmentsTab();
}

// Answers by name alone, even if the command cannot be carried out now: Delete outside edit mode
// is still claimed here and then ends in removeAttachments() without effect.
bool QKAttachmentsViewController::respondsToCommand(const QString& command) const
{
    return command == kCopy || command == kPaste || command == kDelete;
}

void QKAttachmentsViewController::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    if (command == kCopy)
        copyAttachments();
    else if (command == kPaste)
        attemptedToPasteOnAttachmentsTab();
    else if (command == kDelete)
        removeAttachments();
}

// Changes only the enabled state, and only for these three commands; others keep what was
// proposed. Delete needs both edit mode and a target, the same condition that shows Remove in the
// context menu.
ValidationState QKAttachmentsViewController::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    if (item.command == kCopy)
        proposed.enabled = shouldAllowCopyOnAttachmentsTab();
    else if (item.command == kPaste)
        proposed.enabled = shouldAllowPasteOntoAttachmentsTab();
    else if (item.command == kDelete)
        proposed.enabled =
            m_attachments->isEditing() && !m_attachments->indexSetOfAttachmentsToPerformActionOn().isEmpty();
    return proposed;
}

} // namespace rr
