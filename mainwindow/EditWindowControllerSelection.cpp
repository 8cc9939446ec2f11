/*
 * Turns a selection in the category list or the record list into what the window shows. A change
 * arrives in tableViewSelectionDidChange, which ends editing first and then hands over to
 * _respondToCategorySelection or _respondToEntrySelection; filling the list for a category
 * normally leads on to its first record. The detail pane then gets the note, image or entry editor
 * that fits the record's type. Two members steer this: m_fillingLists mutes selection changes the
 * code makes itself, and m_ignoreTouchedAt counts showings to decide which are recorded as a
 * touch. Toolbar items, panels and some editors are created on first use, and commands are
 * forwarded to the editors.
 */
#include "mainwindow/EditWindowController.h"

#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"
#include "editing/QKQuickLookWindowController.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/QVEntryInfoPanelController.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"
#include "platform/ui/CommandRouter.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <algorithm>
#include <climits>
#include <cmath>

namespace rr {

namespace {

// Has to stay the same text as in LoginDelegate::lastEntryGUID, which reads back what
// _saveEntrySelection stores under it.
const QString kLastEntryGUIDKey = QStringLiteral("QKSettingLastEntryGUID");

// The row a list shows as selected: its current row while that is selected, else the last
// selected one; -1 without a selection.
int selectedRowOf(const QAbstractItemView* list)
{
    // The current index can outlive the selection (clearSelection leaves it in place), so it is
    // not trusted until a selection is known to exist.
    if (!list || !list->selectionModel() || !list->selectionModel()->hasSelection())
        return -1;
    const QModelIndex current = list->currentIndex();
    if (current.isValid() && list->selectionModel()->isSelected(current))
        return current.row();
    // The list holds one index per selected cell, so a row with several columns appears several
    // times; only the row number is used.
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.last().row();
}

// Two null pointers count as the same record, one null and one record do not. Different objects
// with an equal key are the same record, so meeting the edited record as another object does not
// end editing.
bool sameRecord(const DMEntryPtr& a, const DMEntryPtr& b)
{
    return a == b || (a && b && a->key() == b->key());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Selection

void EditWindowController::tableViewSelectionDidChange(QAbstractItemView* list)
{
    // _respondToCategorySelection sets m_fillingLists around its own selectRow and then calls this
    // method itself, so the change is handled once.
    if (m_fillingLists || !list)
        return;
    const bool sourceList = list == m_categoriesView;
    const DMEntryPtr candidate = entryAtEntryListRow(selectedRowOf(m_entriesView));

    // Leaving the edited record saves it before anything else is loaded.
    if (m_isEditing && (sourceList || !sameRecord(m_selectedEntry, candidate))) {
        // The flag has to be set before the save below starts. While a note or an image is shown
        // the entry editor has been given null, so this concerns records in the entry editor.
        if (const DMEntryPtr edited = m_entryViewController->entry())
            edited->setEndSessionWhenSaving(true);
        endEditingWithCompletion(nullptr);
    }

    if (sourceList) {
        const int row = selectedSourceListRow();
        // Choosing a row drops the record remembered from before a search; a selection that merely
        // vanished (row -1) keeps it.
        if (row >= 0)
            m_search.setSelectedGUIDPriorToSearch(QString());
        // The heading is no category: the record list and m_selectedCategoryRow stay as they were,
        // though editing has already ended above.
        if (row == CategoriesHeadingRow)
            return;
        // While this call runs, m_selectedCategoryRow still holds the previous row; it is updated
        // only afterwards, also to -1 when nothing is selected.
        _respondToCategorySelection();
        m_selectedCategoryRow = row;
        return;
    }
    m_selectedEntry = candidate;
    _respondToEntrySelection();
}

// Picks sort order and loader by row, reloads the record list and selects its first record, which
// fills the detail pane. Rows before kFirstCategoryRow are fixed lists; from there on, row -
// kFirstCategoryRow is the index into m_categories, so kFirstCategoryRow + 2 shows
// m_categories.at(2).
void EditWindowController::_respondToCategorySelection()
{
    // Reset before the row is looked at, because only the Journal case changes it: leaving Journal
    // for any other row brings the Entry button back.
    m_addEntryButtonCommand = AddButtonCommand::AddEntry;
    addEntryButton()->setToolTip(tr("Create a new Entry"));

    const int row = selectedSourceListRow();
    if (row < 0) {
        setEntries({});
        reloadEntryList();
        _respondToEntrySelection();
        return;
    }
    if (row == CategoriesHeadingRow)
        return;
    // With 3 categories the last good row is kFirstCategoryRow + 2; one further gives 3 >= 3 and
    // is refused, since at(3) would be out of range. The record list then stays as it was.
    if (row >= kFirstCategoryRow && row - kFirstCategoryRow >= m_categories.size()) {
        QVLog(QStringLiteral("Out of bounds category index in respondToCategorySelection %1")
                  .arg(row - kFirstCategoryRow));
        return;
    }
    if (m_isSearching)
        setIsSearching(false);
    switch (row) {
    case FavoritesRow:
        m_sortDescriptors = {QKSortDescriptor::modelName()};
        _loadFavorites();
        // Restoring Favorites after an unlock is the user's choice, not an automatic showing.
        m_ignoreTouchedAt += 2;
        break;
    case RecentsRow:
        m_sortDescriptors = {QKSortDescriptor::recent()};
        _loadRecents();
        break;
    case JournalRow:
        m_addEntryButtonCommand = AddButtonCommand::AddNote;
        addEntryButton()->setToolTip(tr("Create a new Note"));
        m_sortDescriptors = {m_journalSortDescriptor};
        _loadNotes();
        break;
    // No sort order is set for History: m_sortDescriptors keeps its previous value, and the rows
    // are looked up in m_historyList, where section titles take up rows too.
    case HistoryRow:
        _loadHistory();
        break;
    default: {
        m_sortDescriptors = {QKSortDescriptor::modelName()};
        QList<DMEntryPtr> entries = m_listLoader.entriesOf(m_categories.at(row - kFirstCategoryRow));
        showListLoadFailure();
        sortEntries(entries, m_sortDescriptors);
        setEntries(entries);
    }
    }
    // The view must know the new rows before selectRow below can select one of them.
    reloadEntryList();

    // The first row that holds a record (History begins with a section title).
    int firstRecordRow = -1;
    if (row == HistoryRow) {
        // For a list of title, record, record this finds index 1, so row 1 is selected. A list
        // with nothing but titles leaves firstRecordRow at -1 and counts as empty.
        const auto first = std::find_if(m_historyList.begin(), m_historyList.end(),
                                        [](const HistoryListItem& item) { return !item.isSectionTitle(); });
        if (first != m_historyList.end())
            firstRecordRow = int(first - m_historyList.begin());
    } else if (!m_entries.isEmpty()) {
        firstRecordRow = 0;
    }
    if (firstRecordRow < 0) {
        // clearSelection signals nothing when no row was selected, so the detail pane is emptied
        // by the direct call that follows.
        m_entriesView->clearSelection();
        _respondToEntrySelection();
    } else {
        // Row 0 may already be selected from the previous list, and then selectRow would signal no
        // change although the record is another one. Muting the signal and calling the handler by
        // hand makes the record load in either case.
        m_fillingLists = true;
        m_entriesView->selectRow(firstRecordRow);
        m_fillingLists = false;
        tableViewSelectionDidChange(m_entriesView);
    }

    if (row == FavoritesRow)
        QVStatisticsMessenger::postAction(QVStatisticsActionShowFavorites);
    else if (row >= kFirstCategoryRow)
        QVStatisticsMessenger::postAction(QVStatisticsActionSelectCategory);
}

void EditWindowController::respondToEntrySelection()
{
    _respondToEntrySelection();
}

// Brings the detail pane, the info panel, the stored key and the toolbar in line with the selected
// row. It reads the row again instead of relying on m_selectedEntry, so it can be called after any
// change to the list.
void EditWindowController::_respondToEntrySelection()
{
    const int row = selectedRowOf(m_entriesView);
    const DMEntryPtr entry = entryAtEntryListRow(row);
    if (row >= 0 && !entry)
        QVLog(QStringLiteral("Out of bounds index in respondToEntrySelection %1").arg(row));

    if (!entry) {
        // A row that yields no record ends up here as well as an empty selection. The stored key
        // of the last record is left alone, so it still names the record shown before.
        m_selectedEntry.reset();
        _showEmptySelectionView();
        setCanEditEntry(false);
        maskingToolbarButton()->setEnabled(false);
        maskingToolbarButton()->setChecked(false);
        return;
    }

    m_selectedEntry = entry;
    // The associations are loaded once per record object and before an editor gets it. A failed
    // load is only logged: the record is still shown, with whatever it holds.
    try {
        if (!entry->loadedAssociations())
            entry->loadAssociations();
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The fields of the selected record could not be loaded: %1")
                  .arg(exception.message()));
    }
    switch (entry->type()) {
    case DMEntryTypeNote:
        _showNoteView(entry);
        break;
    case DMEntryTypeImage:
        _showImageView(entry);
        break;
    default:
        _showEntryView(entry);
    }

    // The member is tested rather than the accessor called, because entryInfoPanelController()
    // would create a panel nobody has opened.
    if (m_entryInfoPanelController)
        m_entryInfoPanelController->setEntry(entry);
    _saveEntrySelection(entry);
    maskingToolbarButton()->setEnabled(true);
    setCanEditEntry(true);
    m_entriesView->scrollTo(m_entriesView->currentIndex());
    if (entry->is_favorite() && selectedSourceListRow() == FavoritesRow)
        QVStatisticsMessenger::postAction(QVStatisticsActionSelectFavorite);
    // Matches _showEntryView, which hides the protected fields of each entry it shows. setChecked
    // does not emit triggered, so this does not run toggleAllMaskedFields.
    maskingToolbarButton()->setChecked(false);
}

// ---------------------------------------------------------------------------------------------
// Detail pane

QWidget* EditWindowController::currentDataView() const
{
    return m_detailStack ? m_detailStack->currentWidget() : nullptr;
}

QKNoteViewController* EditWindowController::noteViewController()
{
    if (!m_noteViewController) {
        m_noteViewController = new QKNoteViewController(QStringLiteral("NoteView"), this);
        // A click into the note puts the window into edit mode with it.
        connect(m_noteViewController, &QKNoteViewController::clickEditingChanged, this, [this](bool editing) {
            if (editing && !m_isEditing) {
                m_isEditing = true;
                // Only the start of editing is taken over here; a change to false is ignored. The
                // commands are checked again because their state can depend on m_isEditing.
                CommandRouter::shared().revalidate();
            }
        });
    }
    return m_noteViewController;
}

QKImageViewController* EditWindowController::imageViewController()
{
    if (!m_imageViewController)
        m_imageViewController = new QKImageViewController(QStringLiteral("ImageView"), this);
    return m_imageViewController;
}

void EditWindowController::showInDetailPane(QWidget* view)
{
    // Called for its effect, not its result: the window has to be built before m_detailStack is
    // used, which happens without a null check.
    window();
    // A view is added at its first showing and then stays in the stack, which becomes its parent;
    // later showings only switch to it.
    if (m_detailStack->indexOf(view) < 0)
        m_detailStack->addWidget(view);
    m_detailStack->setCurrentWidget(view);
}

// The counter holds the number of earlier showings: at 0 and 1 the answer is no, at 2 a showing
// can count. Choosing Favorites adds 2 beforehand, so even the first record it shows passes this
// test.
bool EditWindowController::showingCountsAsTouch() const
{
    // The first two showings after an unlock restore the last category and record.
    if (m_reloadingData || m_ignoreTouchedAt < 2)
        return false;
    if (selectedSourceListRow() == RecentsRow)
        return false;
    // Showings while a button or the search field has the focus are not the user's choice of
    // the record (typing a search moves through records).
    QWidget* focus = m_window ? m_window->focusWidget() : nullptr;
    // Without a window or a focus widget the cast yields null and neither focus test applies, so
    // the showing counts.
    if (qobject_cast<QAbstractButton*>(focus))
        return false;
    if (focus && m_searchField && (focus == m_searchField || m_searchField->isAncestorOf(focus)))
        return false;
    return true;
}

// The question is asked before the counter goes up, so it sees earlier showings only. The counter
// rises even when no touch was due or recording it failed; a failure does not keep the record from
// being shown.
void EditWindowController::touchShownEntry(const DMEntryPtr& entry)
{
    if (showingCountsAsTouch()) {
        try {
            entry->updateTouchedHistory();
        } catch (const DatabaseException& exception) {
            QVLog(QStringLiteral("The record's touch could not be recorded: %1").arg(exception.message()));
        }
    }
    ++m_ignoreTouchedAt;
}

void EditWindowController::_showEntryView(const DMEntryPtr& entry)
{
    m_entryViewController->setEntry(entry);
    m_entryViewController->setEditingDelegate(this);
    touchShownEntry(entry);
    QWidget* editorView = m_entryViewController->view();
    // The tab order is set only when the pane switches editors, and after the view joined the
    // stack, because Qt links only widgets of the same window.
    if (currentDataView() != editorView) {
        showInDetailPane(editorView);
        QWidget::setTabOrder(m_entriesView, m_entryViewController->fieldsView());
    }
    // Set before updateView, so that values revealed in the previous entry's view do not carry
    // over to this one.
    m_entryViewController->setShowProtectedFields(false);
    m_entryViewController->updateView();
    if (m_entryViewController->fieldsView()->numberOfRows() > 0)
        m_entryViewController->fieldsView()->selectRow(0);
}

void EditWindowController::_showNoteView(const DMEntryPtr& entry)
{
    // Releases the previous entry for the same reason as in _showImageView.
    m_entryViewController->setEntry(nullptr);
    QKNoteViewController* notes = noteViewController();
    notes->setEntry(entry);
    notes->setEditingDelegate(this);
    touchShownEntry(entry);
    if (currentDataView() != notes->view()) {
        showInDetailPane(notes->view());
        QWidget::setTabOrder(m_entriesView, notes->noteTextView());
    }
}

void EditWindowController::_showImageView(const DMEntryPtr& entry)
{
    // The entry editor lets go of the previous entry, so no command acts on its fields now.
    m_entryViewController->setEntry(nullptr);
    imageViewController()->setEntry(entry);
    touchShownEntry(entry);
    showInDetailPane(imageViewController()->view());
}

void EditWindowController::_showEmptySelectionView()
{
    // No editor keeps a record that is no longer shown (it may be gone from the vault).
    m_entryViewController->setEntry(nullptr);
    // Tested directly, since the accessors would create an editor just to empty it.
    if (m_noteViewController)
        m_noteViewController->setEntry(nullptr);
    if (m_imageViewController)
        m_imageViewController->setEntry(nullptr);
    showInDetailPane(m_noEntryView);
}

// Stores the key in the background so that lastEntryGUID can find the record later. The task
// captures a copy of the key and neither the entry nor the window, so both may go before it runs;
// the manager is captured by reference and must outlive it. Exceptions are caught inside, as the
// caller has long returned.
void EditWindowController::_saveEntrySelection(const DMEntryPtr& entry)
{
    VeilDBManager& manager =
        m_loginDelegate ? m_loginDelegate->veilDBManager() : VeilDBManager::sharedManager();
    // On the database's own queue: the main thread never holds a transaction that work queued
    // there (pastes, deletions, incoming sync) could run into, and a failure only loses the hint.
    const QString key = entry->key();
    manager.inQueueAsync([&manager, key] {
        try {
            manager.setPreferenceValue(kLastEntryGUIDKey, key);
        } catch (const DatabaseException& exception) {
            QVLog(
                QStringLiteral("The last selected record could not be stored: %1").arg(exception.message()));
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Toolbar items and panels

QAction* EditWindowController::addEntryButton()
{
    if (!m_addEntryButton) {
        m_addEntryButton = new QAction(tr("Add"), this);
        m_addEntryButton->setObjectName(QStringLiteral("addEntryButton"));
        m_addEntryButton->setToolTip(tr("Create a new Entry"));
    }
    return m_addEntryButton;
}

QAction* EditWindowController::maskingToolbarButton()
{
    if (!m_maskingToolbarButton) {
        m_maskingToolbarButton = new QAction(tr("Masking"), this);
        m_maskingToolbarButton->setObjectName(QStringLiteral("maskingToolbarButton"));
        m_maskingToolbarButton->setCheckable(true);
        m_maskingToolbarButton->setEnabled(false);
        // triggered comes from a user's action and not from setChecked, so toggleAllMaskedFields
        // can correct the check mark without calling itself again.
        connect(m_maskingToolbarButton, &QAction::triggered, this, [this] { toggleAllMaskedFields(); });
    }
    return m_maskingToolbarButton;
}

QVEntryInfoPanelController* EditWindowController::entryInfoPanelController()
{
    if (!m_entryInfoPanelController)
        m_entryInfoPanelController = new QVEntryInfoPanelController(QStringLiteral("QKEntryInfoPanel"), this);
    return m_entryInfoPanelController;
}

void EditWindowController::setEntryInfoPanelController(QVEntryInfoPanelController* controller)
{
    // From now on the accessor returns this panel; after null it creates a new one at the next
    // call.
    m_entryInfoPanelController = controller;
}

QKQuickLookWindowController* EditWindowController::quickLookWC() const
{
    return m_quickLookWC;
}

// ---------------------------------------------------------------------------------------------
// Commands forwarded to the editors

void EditWindowController::toggleMasking()
{
    if (m_selectedEntry && m_selectedEntry->type() == DMEntryTypeEntry)
        m_entryViewController->toggleMasking();
}

void EditWindowController::launchField()
{
    if (m_selectedEntry && m_selectedEntry->type() == DMEntryTypeEntry)
        m_entryViewController->launchField();
}

void EditWindowController::toggleAllMaskedFields()
{
    if (!m_selectedEntry || m_selectedEntry->type() != DMEntryTypeEntry)
        return;
    m_entryViewController->toggleAllMaskedFields();
    // A click has already flipped the checkable action, so its mark is set again from the editor,
    // which decides whether fields are shown.
    maskingToolbarButton()->setChecked(m_entryViewController->showProtectedFields());
}

void EditWindowController::addFieldOrAttachment()
{
    // Fields and attachments are added in edit mode only.
    if (!m_entryViewController->isEditing())
        editEntry();
    // Asked a second time because editEntry may not have led to edit mode.
    if (m_entryViewController->isEditing() && m_entryViewController->addAttachmentsOnAttachmentsTab())
        return;
}

void EditWindowController::removeFieldOrAttachments()
{
    if (!m_entryViewController->isEditing())
        editEntry();
    if (m_entryViewController->isEditing() && m_entryViewController->removeAttachmentsOnAttachmentsTab())
        return;
}

void EditWindowController::acceptPasswordSuggestion(const QString& password)
{
    if (!m_selectedEntry)
        return;
    if (m_selectedEntry->type() == DMEntryTypeEntry)
        m_entryViewController->acceptPasswordSuggestion(password);
    else
        noteViewController()->acceptPasswordSuggestion(password);
}

void EditWindowController::showEntryInfoWindow()
{
    QVEntryInfoPanelController* panel = entryInfoPanelController();
    // The window is made first so that it exists when the record arrives. The record may be null
    // when nothing is selected; later selections reach the panel through _respondToEntrySelection.
    panel->window();
    panel->setEntry(m_selectedEntry);
    panel->showWindow();
}

void EditWindowController::showQuickLook()
{
    const DMFieldPtr field = m_entryViewController->selectedField();
    if (!m_selectedEntry || !field) {
        beep();
        return;
    }
    // Only one large-type window: the previous one and the value it shows go.
    if (m_quickLookWC) {
        m_quickLookWC->close();
        // Deleting it also removes it from this object's children, and the pointer is replaced
        // right below, so no stale one remains.
        delete m_quickLookWC;
    }
    m_quickLookWC = new QKQuickLookWindowController(QStringLiteral("QKQuickLookWindowController"), this);
    m_quickLookWC->setField(field);
    m_quickLookWC->setNextResponder(this);
    m_quickLookWC->setReturnWindow(m_window);

    const QScreen* screen =
        m_window && m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen->availableGeometry();
    const QFontMetrics metrics(QKQuickLookWindowController::largeTypeFont());
    // The text wraps at the screen's width, while the huge height keeps long text from being
    // limited; half of INT_MAX leaves room for sums without overflow.
    const QRect measured =
        metrics.boundingRect(QRect(0, 0, visible.width(), INT_MAX / 2), Qt::TextWrapAnywhere,
                             QKQuickLookWindowController::displayedText(*field));
    m_quickLookWC->setColumnWidth(measured.width());
    // On a 1440 by 900 area, text measuring 600 by 80 gives a window of 640 by 96. Text 1430 wide
    // would need 1470 and is held to 1440, and the height never exceeds 800.
    const int width = std::min(measured.width() + 40, visible.width());
    const int height = std::min(measured.height() + 16, visible.height() - 100);

    QWidget* largeType = m_quickLookWC->window();
    largeType->resize(width, height);
    // move takes the top left corner, hence half the size off the centre: for 640 by 96 on that
    // area, (719, 449) becomes (399, 401).
    largeType->move(visible.center() - QPoint(width / 2, height / 2));
    m_quickLookWC->showWindow();
    // In front with the keyboard, so that Escape closes it.
    largeType->activateWindow();
    largeType->setFocus(Qt::ActiveWindowFocusReason);
    m_quickLookWC->setScrollViewHeightConstraint(height);
    QVStatisticsMessenger::postAction(QVStatisticsActionQuickLook);
}

} // namespace rr
