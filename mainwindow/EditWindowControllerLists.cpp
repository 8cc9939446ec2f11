// The window's side of its two lists: MainWindowLists holds and fills them, MainWindowDetailPane
// answers their selection; the window keeps the names other code calls.
#include "mainwindow/EditWindowController.h"

#include "editing/QKNoteViewController.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/LoginDelegate.h"
#include "platform/foundation/Dispatch.h"

#include <QApplication>

namespace rr {

namespace {

// The handler lives in a function so that it is set up at the first call, whatever the order in
// which other static objects are built. It is returned by reference because setBeepHandler assigns
// through it.
std::function<void()>& beepHandler()
{
    static std::function<void()> handler = [] { QApplication::beep(); };
    return handler;
}

} // namespace

// Replaces the sound for the whole process, not for one window, as there is a single stored
// handler. Passing an empty function brings back the default.
void EditWindowController::setBeepHandler(std::function<void()> handler)
{
    // An empty std::function throws when called, so it is never stored: the default takes its
    // place, and beep can call the handler without a test.
    beepHandler() = handler ? std::move(handler) : [] { QApplication::beep(); };
}

void EditWindowController::beep()
{
    beepHandler()();
}

// ---------------------------------------------------------------------------------------------
// Rows

int EditWindowController::selectedSourceListRow() const
{
    return m_lists.selectedSourceListRow();
}

// Tells which of the entry lists is on show. The value can be handed to the removeEntriesAtIndexes
// overload that takes a list, so that positions are applied to the list they came from.
EditWindowController::EntryList EditWindowController::shownEntryList() const
{
    return m_lists.shownEntryList();
}

int EditWindowController::countForEntriesList() const
{
    return m_lists.countForEntriesList();
}

bool EditWindowController::isGroupRow(const QKTableView* tableView, int row) const
{
    return m_lists.isGroupRow(tableView, row);
}

// Gives the same answer as isGroupRow but asks m_lists directly, so a change made only in
// isGroupRow would not reach callers of this name.
bool EditWindowController::tableViewIsGroupRow(const QKTableView* tableView, int row) const
{
    return m_lists.isGroupRow(tableView, row);
}

QList<int> EditWindowController::_targetIndexSetForTableView(const QKTableView* tableView) const
{
    return m_lists.targetIndexes(tableView);
}

// ---------------------------------------------------------------------------------------------
// The list properties

void EditWindowController::setCategories(const QList<DMCategoryPtr>& categories)
{
    m_lists.setCategories(categories);
}

void EditWindowController::setEntries(const QList<DMEntryPtr>& entries)
{
    m_lists.setEntries(entries);
}

DMCategoryPtr EditWindowController::objectInCategoriesAtIndex(int index) const
{
    return m_lists.objectInCategoriesAtIndex(index);
}

void EditWindowController::removeObjectFromCategoriesAtIndex(int index)
{
    m_lists.removeObjectFromCategoriesAtIndex(index);
}

void EditWindowController::removeCategoriesAtIndexes(const QList<int>& indexes)
{
    m_lists.removeCategoriesAtIndexes(indexes);
}

void EditWindowController::replaceObjectInCategoriesAtIndex(int index, const DMCategoryPtr& category)
{
    m_lists.replaceObjectInCategoriesAtIndex(index, category);
}

DMEntryPtr EditWindowController::objectInEntriesAtIndex(int index) const
{
    return m_lists.objectInEntriesAtIndex(index);
}

void EditWindowController::removeObjectFromEntriesAtIndex(int index)
{
    m_lists.removeObjectFromEntriesAtIndex(index);
}

// Works on EntryList::Entries whatever list is on show. Positions taken from another list need the
// overload that names the list, or they would remove unrelated records.
void EditWindowController::removeEntriesAtIndexes(const QList<int>& indexes)
{
    m_lists.removeEntriesAtIndexes(indexes, EntryList::Entries);
}

void EditWindowController::replaceObjectInEntriesAtIndex(int index, const DMEntryPtr& entry)
{
    m_lists.replaceObjectInEntriesAtIndex(index, entry);
}

void EditWindowController::removeEntriesAtIndexes(const QList<int>& indexes, EntryList list)
{
    m_lists.removeEntriesAtIndexes(indexes, list);
}

// ---------------------------------------------------------------------------------------------
// Smart groups

void EditWindowController::_loadFavorites()
{
    m_lists.loadFavorites();
}

void EditWindowController::_loadRecents()
{
    m_lists.loadRecents();
}

void EditWindowController::_loadNotes()
{
    m_lists.loadNotes();
}

void EditWindowController::_loadHistory()
{
    m_lists.loadHistory();
}

void EditWindowController::updateJournalSort()
{
    m_lists.updateJournalSort();
}

// ---------------------------------------------------------------------------------------------
// Reloading

void EditWindowController::drainData()
{
    // The data is let go first and the tables are reloaded afterwards, so that they are redrawn
    // from the emptied lists and not from the old records.
    m_lists.drain();
    // Entries waiting to be moved are held outside the lists, so draining the lists alone would
    // leave them behind.
    m_recordActions.forgetEntriesToMove();
    m_detailPane.drain();
    // Draining can be asked for before the views exist. The data is dropped in either case; only
    // the redrawing needs the tables.
    if (m_categoriesView) {
        m_lists.reloadSourceList();
        m_lists.reloadEntryList();
        m_detailPane.showNoEntryView();
    }
}

// Reloads at once, unlike _reloadData, and does nothing without a login delegate or while the
// database is locked. The delegate is tested first because the second test goes through it.
void EditWindowController::reloadData()
{
    if (!m_loginDelegate || !m_loginDelegate->veilDBManager().isDatabaseUnlocked())
        return;
    // The returned window is not used; the call is made for what window() itself does, ahead of
    // the reload.
    window();
    m_lists.reloadData();
}

// Queues the reload on the main thread and returns, so the caller must not expect fresh lists on
// the next line. Each call queues a reload of its own.
void EditWindowController::_reloadData()
{
    // The window may be destroyed before the queued block runs. The QPointer is then null and the
    // block does nothing.
    QPointer<EditWindowController> self(this);
    Dispatch::main([self] {
        if (self)
            self->performDeferredReload();
    });
}

void EditWindowController::performDeferredReload()
{
    // The editor's field selection, by key: the reload brings new objects for the same fields.
    const QStringList selectedFieldKeys = m_detailPane.selectedFieldKeys();
    // Tested when the reload runs and not when it was queued, since the application can be locked
    // in between.
    if (isApplicationLocked())
        return;
    m_lists.reloadFromModel();
    // Comes after the reload because the keys have to be matched against the new field objects;
    // selecting earlier would mark fields that are about to be replaced.
    m_detailPane.selectFields(selectedFieldKeys);
}

// ---------------------------------------------------------------------------------------------
// Selecting

void EditWindowController::selectCategory(int row)
{
    m_lists.selectCategory(row);
}

void EditWindowController::selectCategory(const DMCategoryPtr& category)
{
    m_lists.selectCategory(category);
}

void EditWindowController::selectEntry(const DMEntryPtr& entry)
{
    m_lists.selectEntry(entry);
}

// The smart groups are rows of the source list with fixed row numbers, so showing one is the same
// as selecting its row. The three functions below work alike.
void EditWindowController::showFavoritesView()
{
    selectCategory(FavoritesRow);
}

void EditWindowController::showRecentsView()
{
    selectCategory(RecentsRow);
}

void EditWindowController::showJournalView()
{
    selectCategory(JournalRow);
}

void EditWindowController::showHistoryView()
{
    selectCategory(HistoryRow);
}

void EditWindowController::moveEntries()
{
    m_recordActions.moveEntries();
}

// ---------------------------------------------------------------------------------------------
// Search

void EditWindowController::setIsSearching(bool searching)
{
    m_lists.setIsSearching(searching);
}

void EditWindowController::activateSearchField()
{
    m_lists.activateSearchField();
}

void EditWindowController::activateSearchInNoteField()
{
    // Acts only while the note view is the one on show. Testing for a current view first keeps two
    // null views from counting as a match, and avoids asking for the note controller when nothing
    // is shown.
    if (currentDataView() && currentDataView() == noteViewController()->view())
        noteViewController()->activateSearchInNoteField();
}

void EditWindowController::searchEntries()
{
    m_lists.searchEntries();
}

void EditWindowController::toggleSearchScope(QAction* item)
{
    m_lists.toggleSearchScope(item);
}

void EditWindowController::focusDetailPane()
{
    m_detailPane.focus();
}

} // namespace rr
