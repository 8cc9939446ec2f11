/*
 * Turns the selection in the main window's two lists into what the detail pane shows. A selection
 * change enters at selectionDidChange, which first leaves edit mode if another record is coming. A
 * source row then goes through respondToCategorySelection, which fills the entry list and picks a
 * row, while an entry row goes to respondToEntrySelection, which loads the record and hands it to
 * the entry, note or image editor. The editors' views share one stack, which makeView must have
 * created before a record is shown. m_selectedEntry is the record that the button and panel
 * commands act on, and m_ignoreTouchedAt decides whether a showing counts for Recents.
 */
#include "mainwindow/MainWindowDetailPane.h"

#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"
#include "editing/QKQuickLookWindowController.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/MainWindowLists.h"
#include "mainwindow/MainWindowSearch.h"
#include "mainwindow/QVEntryInfoPanelController.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/WindowController.h"
#include "uikit/QKColor.h"
#include "uikit/QKTableView.h"

#include <QAbstractButton>
#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScreen>
#include <QStackedWidget>
#include <QTextCursor>
#include <algorithm>
#include <climits>

namespace rr {

namespace {

// The preference that saveEntrySelection writes with the key of the record shown last.
const QString kLastEntryGUIDKey = QStringLiteral("QKSettingLastEntryGUID");

// The row a list shows as selected: its current row while that is selected, else the last
// selected one; -1 without a selection.
int selectedRowOf(const QAbstractItemView* list)
{
    if (!list || !list->selectionModel() || !list->selectionModel()->hasSelection())
        return -1;
    // The current index can stay on a row that is no longer selected, for example after a
    // Ctrl-click took it out of the selection, so it counts only while it is selected.
    const QModelIndex current = list->currentIndex();
    if (current.isValid() && list->selectionModel()->isSelected(current))
        return current.row();
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.last().row();
}

// Compares by key, since a reload may bring a new object for the same record. Two null pointers
// count as the same, a null and a record do not.
bool sameRecord(const DMEntryPtr& a, const DMEntryPtr& b)
{
    return a == b || (a && b && a->key() == b->key());
}

} // namespace

// The entry editor is made at once, and the code below uses it without a null test; the note and
// image editors wait for their first use. It is parented to the owner, not to the pane.
MainWindowDetailPane::MainWindowDetailPane(Host& host, WindowController& owner,
                                           QKEditingViewControllerDelegate& editingDelegate,
                                           MainWindowLists& lists)
    : m_host(host), m_owner(owner), m_editingDelegate(editingDelegate), m_lists(lists),
      m_entryViewController(new QKEntryViewController(QStringLiteral("EntryView"), &owner))
{
    // The connection takes m_context as its receiver, so it ends with the pane although the editor
    // may live on; the lambda would otherwise use a dead this.
    m_entryViewController->setEditingDelegate(&m_editingDelegate);
    // Also when the last masked field is shown by hand.
    QObject::connect(m_entryViewController, &QKEntryViewController::showProtectedFieldsChanged, &m_context,
                     [this](bool show) {
                         // setChecked does not emit triggered, so following the editor's state
                         // here cannot start toggleAllMaskedFields again.
                         maskingToolbarButton()->setChecked(show);
                         m_host.detailPaneCommandsChanged();
                     });
}

// Later calls return the first stack and ignore their parent argument. Only the empty view and the
// entry editor go in here; showInDetailPane adds the other views when they are first shown.
QStackedWidget* MainWindowDetailPane::makeView(QWidget* parent)
{
    if (m_detailStack)
        return m_detailStack;
    m_detailStack = new QStackedWidget(parent);
    auto* noEntry = new QLabel(L("No Entry Selected"), m_detailStack);
    noEntry->setObjectName(QStringLiteral("noEntryView"));
    noEntry->setAlignment(Qt::AlignCenter);
    noEntry->setEnabled(false);
    m_noEntryView = noEntry;
    m_detailStack->addWidget(m_noEntryView);
    m_detailStack->addWidget(m_entryViewController->view());
    return m_detailStack;
}

// Answers nullptr until makeView has run.
QWidget* MainWindowDetailPane::currentDataView() const
{
    return m_detailStack ? m_detailStack->currentWidget() : nullptr;
}

// Being in edit mode is not enough: the viewer's view must also be the stack's current page, so an
// editor left behind by another record is not returned.
QKImageViewController* MainWindowDetailPane::editedImageViewer() const
{
    if (!m_imageViewController || !m_imageViewController->isEditing() ||
        !m_imageViewController->isViewLoaded())
        return nullptr;
    return currentDataView() == m_imageViewController->view() ? m_imageViewController : nullptr;
}

QKNoteViewController* MainWindowDetailPane::noteViewController()
{
    if (!m_noteViewController) {
        m_noteViewController = new QKNoteViewController(QStringLiteral("NoteView"), &m_owner);
        // A click into the note puts the window into edit mode with it.
        QObject::connect(m_noteViewController, &QKNoteViewController::clickEditingChanged, &m_context,
                         [this](bool editing) {
                             // When the host is already editing, the note merely follows it, and
                             // reporting the start again would enter edit mode twice.
                             if (editing && !m_host.editsRecord())
                                 m_host.noteDidStartEditing();
                         });
    }
    return m_noteViewController;
}

QKImageViewController* MainWindowDetailPane::imageViewController()
{
    if (!m_imageViewController)
        m_imageViewController = new QKImageViewController(QStringLiteral("ImageView"), &m_owner);
    return m_imageViewController;
}

// ---------------------------------------------------------------------------------------------
// Selection

void MainWindowDetailPane::selectionDidChange(QAbstractItemView* list)
{
    // True while respondToCategorySelection selects a row itself; that method calls back here once
    // the row is set.
    if (m_fillingLists || !list)
        return;
    QKTableView* entryList = m_lists.entryListView();
    const bool sourceList = list == m_lists.sourceListView();
    // The record is read from the entry list whichever list changed, but it is used only when the
    // entry list did.
    const DMEntryPtr candidate = m_lists.entryAtEntryListRow(selectedRowOf(entryList));

    // Leaving the edited record saves it before anything else is loaded.
    if (m_host.editsRecord() && (sourceList || !sameRecord(m_selectedEntry, candidate))) {
        // The flag has to be set before leaveEditMode, because that call does the saving. The
        // entry editor holds no record while a note or image is shown, so the flag is then
        // skipped.
        if (const DMEntryPtr edited = m_entryViewController->entry())
            edited->setEndSessionWhenSaving(true);
        m_host.leaveEditMode();
    }

    if (sourceList) {
        const int row = m_lists.selectedSourceListRow();
        // Choosing a source row ends the claim of the record selected before the search. Losing
        // the selection (row -1) keeps that key.
        if (row >= 0)
            m_lists.search().setSelectedGUIDPriorToSearch(QString());
        // The heading is no category: the entry list, the shown record and the remembered row stay
        // as they were.
        if (row == MainWindowLists::CategoriesHeadingRow)
            return;
        respondToCategorySelection();
        // Stored after the response, so selectedCategoryRow() still gives the previous row while
        // the new one is being loaded.
        m_selectedCategoryRow = row;
        return;
    }
    m_selectedEntry = candidate;
    respondToEntrySelection();
}

// Works from the source list's present selection, so it can also be called without a selection
// change. The add button is first put back to entries, and only the Journal row changes it to
// notes, so no earlier row's command lingers.
void MainWindowDetailPane::respondToCategorySelection()
{
    m_addEntryButtonCommand = AddButtonCommand::AddEntry;
    addEntryButton()->setToolTip(tr("Create a new Entry"));

    const int row = m_lists.selectedSourceListRow();
    // With the list emptied, respondToEntrySelection finds no row and shows the empty view.
    if (row < 0) {
        m_lists.setEntries({});
        m_lists.reloadEntryList();
        respondToEntrySelection();
        return;
    }
    if (row == MainWindowLists::CategoriesHeadingRow)
        return;
    // Negative for the fixed rows above the categories, which pass the check below. With three
    // categories, the indexes 0 to 2 are valid and 3 is logged and refused.
    const int categoryIndex = row - MainWindowLists::kFirstCategoryRow;
    if (categoryIndex >= 0 && categoryIndex >= m_lists.categories().size()) {
        QVLog(QStringLiteral("Out of bounds category index in respondToCategorySelection %1")
                  .arg(categoryIndex));
        return;
    }
    // showingCountsAsTouch asks for at least 2, so adding 2 reaches that threshold even from 0,
    // and the record shown next is no longer held back by the count.
    if (row == MainWindowLists::FavoritesRow) {
        // Restoring Favorites after an unlock is the user's choice, not an automatic showing.
        m_ignoreTouchedAt += 2;
    } else if (row == MainWindowLists::JournalRow) {
        m_addEntryButtonCommand = AddButtonCommand::AddNote;
        addEntryButton()->setToolTip(tr("Create a new Note"));
    }
    QKTableView* entryList = m_lists.entryListView();
    const int firstRecordRow = m_lists.loadRecordsOfSourceRow(row);
    // A negative row means that there is no record to select. The response is called directly
    // because clearing a selection that is already empty emits no signal.
    if (firstRecordRow < 0) {
        entryList->clearSelection();
        respondToEntrySelection();
    } else {
        // The flag swallows the signal that selectRow may send, and the call after it answers the
        // selection exactly once, even when the row was already selected and no signal came.
        m_fillingLists = true;
        entryList->selectRow(firstRecordRow);
        m_fillingLists = false;
        selectionDidChange(entryList);
    }

    if (row == MainWindowLists::FavoritesRow)
        QVStatisticsMessenger::postAction(QVStatisticsActionShowFavorites);
    else if (categoryIndex >= 0)
        QVStatisticsMessenger::postAction(QVStatisticsActionSelectCategory);
}

// Reads the row again from the entry list instead of relying on m_selectedEntry, so callers need
// only set the selection. The record's associations are loaded before an editor gets it, and the
// search mark comes after the editor is shown, because it is placed by that editor's geometry.
void MainWindowDetailPane::respondToEntrySelection()
{
    QKTableView* entryList = m_lists.entryListView();
    const int row = selectedRowOf(entryList);
    const DMEntryPtr entry = m_lists.entryAtEntryListRow(row);
    // A selected row without a record is only logged; it then ends in the empty view like no
    // selection at all.
    if (row >= 0 && !entry)
        QVLog(QStringLiteral("Out of bounds index in respondToEntrySelection %1").arg(row));

    if (!entry) {
        m_selectedEntry.reset();
        showEmptySelectionView();
        maskingToolbarButton()->setEnabled(false);
        maskingToolbarButton()->setChecked(false);
        return;
    }

    m_selectedEntry = entry;
    // A failed load does not stop the showing: the record still goes to its editor with whatever
    // it holds.
    try {
        if (!entry->loadedAssociations())
            entry->loadAssociations();
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The fields of the selected record could not be loaded: %1")
                  .arg(exception.message()));
    }
    switch (entry->type()) {
    case DMEntryTypeNote:
        showNoteView(entry);
        break;
    case DMEntryTypeImage:
        showImageView(entry);
        break;
    default:
        showEntryView(entry);
    }

    // An existing panel follows the selection, but selecting a record does not create one.
    if (m_entryInfoPanelController)
        m_entryInfoPanelController->setEntry(entry);
    saveEntrySelection(entry);
    maskingToolbarButton()->setEnabled(true);
    entryList->scrollTo(entryList->currentIndex());
    if (entry->is_favorite() && m_lists.selectedSourceListRow() == MainWindowLists::FavoritesRow)
        QVStatisticsMessenger::postAction(QVStatisticsActionSelectFavorite);
    if (m_lists.isSearching())
        highlightSearchMatch(entry);
    // Each newly shown record starts masked, so the button must not keep the check mark of the one
    // before.
    maskingToolbarButton()->setChecked(false);
}

// Marks nothing when the search text is empty or the record is an image. A note is searched by its
// own search field; an entry gets a frame around the matching field's row, or around its name when
// no field match applies.
void MainWindowDetailPane::highlightSearchMatch(const DMEntryPtr& entry)
{
    QLineEdit* searchField = m_host.detailPaneSearchField();
    const QString text = searchField ? searchField->text() : QString();
    if (text.isEmpty() || entry->type() == DMEntryTypeImage)
        return;
    // Stays -1 when the lookup throws, which leads to the same path as no field match.
    int index = -1;
    try {
        index = entry->firstIndexMatchOfFieldLikeText(text);
    } catch (const DatabaseException& exception) {
        // Only the mark is lost: the record is shown all the same.
        QVLog(QStringLiteral("The search match could not be looked up: %1").arg(exception.message()));
    }
    const MainWindowSearch& search = m_lists.search();
    // The index counts only if the search covers fields or labels. For an entry with five fields,
    // index 2 marks the third row; with index -1, or with both scopes off, the name is marked
    // instead.
    const bool fieldMatch =
        index >= 0 && index < entry->fields().size() && (search.scopeFields() || search.scopeLabels());
    if (entry->isNote()) {
        if (!fieldMatch)
            return;
        QKNoteViewController* note = noteViewController();
        note->searchInNoteField()->setText(text);
        // A new cursor on the document stands at its start, so the position left by an earlier
        // search or click does not carry over into this one.
        note->noteTextView()->setTextCursor(QTextCursor(note->noteTextView()->document()));
        note->searchInNote();
        return;
    }
    QWidget* parent = nullptr;
    QRect frame;
    if (fieldMatch) {
        QKFieldsTableView* fields = m_entryViewController->fieldsView();
        const QModelIndex first = fields->model()->index(index, 0);
        // Scrolling comes before measuring, because visualRect depends on the scroll position.
        fields->scrollTo(first);
        // visualRect answers in viewport coordinates, so the frame must be a child of the viewport
        // to land on the row.
        parent = fields->viewport();
        // Joins the first and last column's cells into one frame: cells spanning x 0 to 99 and 200
        // to 299 give a frame from 0 to 299.
        frame = fields->visualRect(first).united(
            fields->visualRect(fields->model()->index(index, fields->model()->columnCount() - 1)));
    } else {
        QLineEdit* name = m_entryViewController->nameField();
        parent = m_entryViewController->view();
        // The name field may sit inside nested widgets, so its corner is mapped to the editor view
        // that becomes the frame's parent.
        frame = QRect(name->mapTo(parent, QPoint(0, 0)), name->size());
    }
    // Removes a mark that is still fading, along with its animation, which is its child. The
    // pointer is null once a mark has gone, and deleting null does nothing.
    delete m_searchMatchHighlight;
    auto* highlight = new QFrame(parent);
    highlight->setObjectName(QStringLiteral("searchMatchHighlight"));
    // Clicks pass through the frame to the field or name beneath it.
    highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor brand = QKColor::named(QStringLiteral("rurureruBlueColor")).resolve(parent);
    highlight->setStyleSheet(
        QStringLiteral("#searchMatchHighlight { border: 3px solid %1; background: transparent; }")
            .arg(brand.name()));
    highlight->setGeometry(frame);
    highlight->show();
    highlight->raise();
    m_searchMatchHighlight = highlight;
    // A second's fade, then the mark goes.
    auto* opacity = new QGraphicsOpacityEffect(highlight);
    // The frame takes ownership of the effect and is also the animation's parent, so deleting the
    // frame ends both.
    highlight->setGraphicsEffect(opacity);
    auto* fade = new QPropertyAnimation(opacity, "opacity", highlight);
    fade->setDuration(1000);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Once the frame is deleted, the QPointer turns null and searchMatchHighlight() answers
    // nullptr.
    QObject::connect(fade, &QPropertyAnimation::finished, highlight, &QObject::deleteLater);
    fade->start();
}

// ---------------------------------------------------------------------------------------------
// What the pane shows

void MainWindowDetailPane::showInDetailPane(QWidget* view)
{
    // The owner's window is asked for before the stack is used, which has no null test below:
    // makeView must have run by this point.
    m_owner.window();
    // A view joins the stack on its first showing and is reused afterwards; adding it each time
    // would be needless.
    if (m_detailStack->indexOf(view) < 0)
        m_detailStack->addWidget(view);
    m_detailStack->setCurrentWidget(view);
}

bool MainWindowDetailPane::showingCountsAsTouch() const
{
    // The first two showings after an unlock restore the last category and record.
    if (m_lists.reloadingData() || m_ignoreTouchedAt < 2)
        return false;
    // Looking through Recents does not itself count as a touch.
    if (m_lists.selectedSourceListRow() == MainWindowLists::RecentsRow)
        return false;
    // Showings while a button or the search field has the focus are not the user's choice of
    // the record (typing a search moves through records).
    const QWidget* window = m_host.detailPaneWindow();
    // Without a window there is no focus widget, and both focus tests below then let the showing
    // count.
    QWidget* focus = window ? window->focusWidget() : nullptr;
    if (qobject_cast<QAbstractButton*>(focus))
        return false;
    const QLineEdit* searchField = m_host.detailPaneSearchField();
    // The focus may also be on a widget inside the search field, hence the ancestor test.
    if (focus && searchField && (focus == searchField || searchField->isAncestorOf(focus)))
        return false;
    return true;
}

// The editors' show methods call this before they switch the stack's page, since hiding a focused
// view can move the focus that showingCountsAsTouch examines.
void MainWindowDetailPane::touchShownEntry(const DMEntryPtr& entry)
{
    if (showingCountsAsTouch()) {
        try {
            entry->updateTouchedHistory();
        } catch (const DatabaseException& exception) {
            QVLog(QStringLiteral("The record's touch could not be recorded: %1").arg(exception.message()));
        }
    }
    // Counts after the test, and also when the touch was refused or failed. Starting at 0, the
    // first two showings see 0 and 1 and are skipped; the third sees 2 and may count.
    ++m_ignoreTouchedAt;
}

void MainWindowDetailPane::showEntryView(const DMEntryPtr& entry)
{
    m_entryViewController->setEntry(entry);
    m_entryViewController->setEditingDelegate(&m_editingDelegate);
    touchShownEntry(entry);
    QWidget* editorView = m_entryViewController->view();
    // The tab order needs setting only when the editor replaces another view; moving between two
    // entries leaves it in place.
    if (currentDataView() != editorView) {
        showInDetailPane(editorView);
        QWidget::setTabOrder(m_lists.entryListView(), m_entryViewController->fieldsView());
    }
    // Masking is restored before updateView, so the new entry's protected fields are not drawn in
    // clear.
    m_entryViewController->setShowProtectedFields(false);
    m_entryViewController->updateView();
    if (m_entryViewController->fieldsView()->numberOfRows() > 0)
        m_entryViewController->fieldsView()->selectRow(0);
}

void MainWindowDetailPane::showNoteView(const DMEntryPtr& entry)
{
    // selectionDidChange flags the entry editor's record when edit mode ends, so an entry left in
    // it would be flagged when a note is saved.
    m_entryViewController->setEntry(nullptr);
    QKNoteViewController* notes = noteViewController();
    notes->setEntry(entry);
    notes->setEditingDelegate(&m_editingDelegate);
    touchShownEntry(entry);
    if (currentDataView() != notes->view()) {
        showInDetailPane(notes->view());
        QWidget::setTabOrder(m_lists.entryListView(), notes->noteTextView());
    }
}

void MainWindowDetailPane::showImageView(const DMEntryPtr& entry)
{
    // The entry editor lets go of the previous entry, so no command acts on its fields now.
    m_entryViewController->setEntry(nullptr);
    imageViewController()->setEntry(entry);
    touchShownEntry(entry);
    showInDetailPane(imageViewController()->view());
}

void MainWindowDetailPane::showEmptySelectionView()
{
    // No editor keeps a record that is no longer shown (it may be gone from the vault).
    m_entryViewController->setEntry(nullptr);
    // Tests the members instead of calling noteViewController() and imageViewController(), which
    // would create editors merely to empty them.
    if (m_noteViewController)
        m_noteViewController->setEntry(nullptr);
    if (m_imageViewController)
        m_imageViewController->setEntry(nullptr);
    showInDetailPane(m_noEntryView);
}

// Remembers the record by key. It returns before the write has happened, so the stored value may
// lag behind the selection.
void MainWindowDetailPane::saveEntrySelection(const DMEntryPtr& entry)
{
    LoginDelegate* delegate = m_host.detailPaneDelegate();
    VeilDBManager& manager = delegate ? delegate->veilDBManager() : VeilDBManager::sharedManager();
    // On the database's own queue: the main thread never holds a transaction that work queued
    // there (pastes, deletions, incoming sync) could run into, and a failure only loses the hint.
    const QString key = entry->key();
    // The key is captured by value, so the queued work does not need the record. The manager is
    // captured by reference and must outlive that work. The try block sits inside the lambda
    // because an exception there is thrown on the queue, out of the caller's reach.
    manager.inQueueAsync([&manager, key] {
        try {
            manager.setPreferenceValue(kLastEntryGUIDKey, key);
        } catch (const DatabaseException& exception) {
            QVLog(
                QStringLiteral("The last selected record could not be stored: %1").arg(exception.message()));
        }
    });
}

// Empties the editors but leaves the stack on its current page; showNoEntryView is the separate
// step that changes the page.
void MainWindowDetailPane::drain()
{
    m_selectedEntry.reset();
    m_entryViewController->drainData();
    if (m_noteViewController)
        m_noteViewController->drainData();
    if (m_imageViewController)
        m_imageViewController->drainData();
    // A drained window shows nothing: the panel would stay up empty (after a lock) and show the
    // next unlock's first record without being asked.
    if (m_entryInfoPanelController) {
        m_entryInfoPanelController->setEntry(nullptr);
        m_entryInfoPanelController->close();
    }
}

// Only switches the page, and does nothing before makeView has run. Unlike showEmptySelectionView,
// it leaves the editors' records alone.
void MainWindowDetailPane::showNoEntryView()
{
    if (m_detailStack)
        m_detailStack->setCurrentWidget(m_noEntryView);
}

void MainWindowDetailPane::focus()
{
    QWidget* shown = currentDataView();
    if (!shown || !m_selectedEntry)
        return;
    if (shown == m_entryViewController->view()) {
        QKFieldsTableView* fields = m_entryViewController->fieldsView();
        // A field that is already selected keeps its selection; the first one is chosen only when
        // there is none.
        if (fields->numberOfRows() > 0 && !fields->selectionModel()->hasSelection())
            fields->selectRow(0);
        fields->setFocus(Qt::OtherFocusReason);
    } else if (m_noteViewController && shown == m_noteViewController->view()) {
        // An image has no branch here, so the focus stays where it was.
        m_noteViewController->noteTextView()->setFocus(Qt::OtherFocusReason);
    }
}

// Answers keys, not rows or objects, so the selection can be found again after a reload changes
// either. Table rows are taken as positions in the record's field list, and a row beyond its end
// is skipped.
QStringList MainWindowDetailPane::selectedFieldKeys() const
{
    QStringList keys;
    if (!m_selectedEntry || !m_entryViewController->fieldsView())
        return keys;
    const QList<DMFieldPtr>& fields = m_selectedEntry->fields();
    for (const QModelIndex& index : m_entryViewController->fieldsView()->selectionModel()->selectedRows())
        if (index.row() < fields.size())
            keys.append(fields.at(index.row())->key());
    return keys;
}

void MainWindowDetailPane::selectFields(const QStringList& keys)
{
    if (keys.isEmpty() || !m_selectedEntry || !m_entryViewController->fieldsView())
        return;
    QKFieldsTableView* fieldsView = m_entryViewController->fieldsView();
    const QList<DMFieldPtr>& fields = m_selectedEntry->fields();
    // Stops at the shorter of the record and the table. With fields A, B, C and the keys B and D,
    // only row 1 is selected, and D is passed over without notice.
    for (qsizetype row = 0; row < fields.size() && row < fieldsView->numberOfRows(); ++row)
        if (keys.contains(fields.at(row)->key()))
            fieldsView->selectionModel()->select(fieldsView->model()->index(int(row), 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// ---------------------------------------------------------------------------------------------
// Buttons and panels

QAction* MainWindowDetailPane::addEntryButton()
{
    // Created on first request and owned by the window controller. The QPointer turns null if the
    // action is deleted, and the next call makes a new one.
    if (!m_addEntryButton) {
        m_addEntryButton = new QAction(tr("Add"), &m_owner);
        m_addEntryButton->setObjectName(QStringLiteral("addEntryButton"));
        m_addEntryButton->setToolTip(tr("Create a new Entry"));
    }
    return m_addEntryButton;
}

QAction* MainWindowDetailPane::maskingToolbarButton()
{
    if (!m_maskingToolbarButton) {
        m_maskingToolbarButton = new QAction(tr("Masking"), &m_owner);
        m_maskingToolbarButton->setObjectName(QStringLiteral("maskingToolbarButton"));
        m_maskingToolbarButton->setCheckable(true);
        m_maskingToolbarButton->setEnabled(false);
        // Listens to triggered and not to toggled, so only the user's use of the action toggles
        // the fields, not the setChecked calls made elsewhere in the pane.
        QObject::connect(m_maskingToolbarButton, &QAction::triggered, &m_context,
                         [this] { toggleAllMaskedFields(); });
    }
    return m_maskingToolbarButton;
}

QVEntryInfoPanelController* MainWindowDetailPane::entryInfoPanelController()
{
    if (!m_entryInfoPanelController)
        m_entryInfoPanelController =
            new QVEntryInfoPanelController(QStringLiteral("QKEntryInfoPanel"), &m_owner);
    return m_entryInfoPanelController;
}

void MainWindowDetailPane::setEntryInfoPanelController(QVEntryInfoPanelController* controller)
{
    // The panel is held by a QPointer: if it is deleted elsewhere, entryInfoPanelController()
    // makes a new one at the next request.
    m_entryInfoPanelController = controller;
}

QKQuickLookWindowController* MainWindowDetailPane::quickLookWC() const
{
    // Null before the first large-type window and again once that controller is deleted.
    return m_quickLookWC;
}

// ---------------------------------------------------------------------------------------------
// Commands for the shown record's editor

void MainWindowDetailPane::toggleMasking()
{
    if (m_selectedEntry && m_selectedEntry->type() == DMEntryTypeEntry)
        m_entryViewController->toggleMasking();
}

void MainWindowDetailPane::launchField()
{
    if (m_selectedEntry && m_selectedEntry->type() == DMEntryTypeEntry)
        m_entryViewController->launchField();
}

void MainWindowDetailPane::toggleAllMaskedFields()
{
    if (!m_selectedEntry || m_selectedEntry->type() != DMEntryTypeEntry)
        return;
    m_entryViewController->toggleAllMaskedFields();
    // Triggering a checkable action has already flipped its check mark, so it is set again from
    // the editor's actual state.
    maskingToolbarButton()->setChecked(m_entryViewController->showProtectedFields());
}

void MainWindowDetailPane::acceptPasswordSuggestion(const QString& password)
{
    if (!m_selectedEntry)
        return;
    if (m_selectedEntry->type() == DMEntryTypeEntry)
        m_entryViewController->acceptPasswordSuggestion(password);
    else
        noteViewController()->acceptPasswordSuggestion(password);
}

void MainWindowDetailPane::showEntryInfoWindow()
{
    QVEntryInfoPanelController* panel = entryInfoPanelController();
    panel->window();
    // Filled here for the present selection; afterwards respondToEntrySelection keeps the panel in
    // step.
    panel->setEntry(m_selectedEntry);
    panel->showWindow();
}

void MainWindowDetailPane::showQuickLook()
{
    const DMFieldPtr field = m_entryViewController->commandField();
    if (!m_selectedEntry || !field) {
        m_host.refuseCommand();
        return;
    }
    // Only one large-type window: the previous one and the value it shows go.
    if (m_quickLookWC) {
        m_quickLookWC->close();
        delete m_quickLookWC;
    }
    QWidget* window = m_host.detailPaneWindow();
    m_quickLookWC = new QKQuickLookWindowController(QStringLiteral("QKQuickLookWindowController"), &m_owner);
    m_quickLookWC->setField(field);
    m_quickLookWC->setNextResponder(&m_owner);
    m_quickLookWC->setReturnWindow(window);

    // Uses the main window's screen, so the large type appears where the user is working, and the
    // primary screen when there is no window.
    const QScreen* screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen->availableGeometry();
    const QFontMetrics metrics(QKQuickLookWindowController::largeTypeFont());
    // Measures the text wrapped at the screen's width with practically unlimited height; half of
    // INT_MAX leaves room for the rectangle arithmetic without overflow.
    const QRect measured =
        metrics.boundingRect(QRect(0, 0, visible.width(), INT_MAX / 2), Qt::TextWrapAnywhere,
                             QKQuickLookWindowController::displayedText(*field));
    m_quickLookWC->setColumnWidth(measured.width());
    // Adds a margin, then caps the size. On a 1920 by 1040 area, text of 400 by 100 gives a window
    // of 440 by 116, while text of 1900 by 1200 is held to 1920 by 940.
    const int width = std::min(measured.width() + 40, visible.width());
    const int height = std::min(measured.height() + 16, visible.height() - 100);

    QWidget* largeType = m_quickLookWC->window();
    largeType->resize(width, height);
    // Half the size is taken off the centre point, so a window 440 wide starts 220 to the left of
    // it.
    largeType->move(visible.center() - QPoint(width / 2, height / 2));
    m_quickLookWC->showWindow();
    // In front with the keyboard, so that Escape closes it.
    largeType->activateWindow();
    largeType->setFocus(Qt::ActiveWindowFocusReason);
    // Passes on the capped height, not the measured one, so it matches the window's size.
    m_quickLookWC->setScrollViewHeightConstraint(height);
    QVStatisticsMessenger::postAction(QVStatisticsActionQuickLook);
}

} // namespace rr
