// The record clipboard and drag and drop of the two lists, done by MainWindowRecordClipboard;
// this side answers what it asks of the window.
#include "mainwindow/EditWindowController.h"

#include "mainwindow/LoginDelegate.h"
#include "mainwindow/QKListModels.h"
#include "platform/ui/RecordPasteboard.h"

namespace rr {

RecordPasteboard& EditWindowController::recordPasteboard()
{
    return RecordPasteboard::named(RecordPasteboardName);
}

// ---------------------------------------------------------------------------------------------
// The list responder's clipboard and drag and drop

QKTableViewResponder::Operations EditWindowController::tableViewOperations(const QKTableView* tableView) const
{
    (void)tableView;
    return m_recordClipboard.operations();
}

bool EditWindowController::tableViewValidatePasteAction(QKTableView* tableView)
{
    return m_recordClipboard.validatePaste(tableView);
}

bool EditWindowController::tableViewValidateAction(QKTableView* tableView, const QString& command)
{
    return m_recordClipboard.validateAction(tableView, command);
}

void EditWindowController::tableViewCopy(QKTableView* tableView, QObject* sender)
{
    m_recordClipboard.copy(tableView, sender);
}

void EditWindowController::tableViewCut(QKTableView* tableView, QObject* sender)
{
    (void)sender;
    m_recordClipboard.cut(tableView);
}

void EditWindowController::tableViewDelete(QKTableView* tableView, QObject* sender)
{
    (void)sender;
    if (tableView == m_categoriesView)
        removeCategory();
    else if (tableView == m_entriesView)
        removeEntry();
}

void EditWindowController::tableViewPaste(QKTableView* tableView, QObject* sender)
{
    (void)sender;
    m_recordClipboard.paste(tableView);
}

void EditWindowController::_pasteEntriesFromPasteboard(std::shared_ptr<BlockingOperation> blocking)
{
    m_recordClipboard.pasteEntries(std::move(blocking));
}

void EditWindowController::_addEntry(const DMEntryPtr& entry, const DMCategoryPtr& category,
                                     std::function<void(bool added)> completion)
{
    m_recordClipboard.addEntry(entry, category, std::move(completion));
}

bool EditWindowController::tableViewWriteRows(QKTableView* tableView, const QList<int>& rows, QMimeData* data)
{
    return m_recordClipboard.writeRows(tableView, rows, data);
}

Qt::DropAction EditWindowController::tableViewValidateDrop(QKTableView* tableView, const QMimeData* data,
                                                           QObject* source, int row, DropOperation operation)
{
    return m_recordClipboard.validateDrop(tableView, data, source, row, operation);
}

bool EditWindowController::tableViewAcceptDrop(QKTableView* tableView, const QMimeData* data, int row,
                                               DropOperation operation)
{
    return m_recordClipboard.acceptDrop(tableView, data, row, operation);
}

// ---------------------------------------------------------------------------------------------
// MainWindowRecordClipboard::Host

QWidget* EditWindowController::alertWindow()
{
    return window();
}

QKTableView* EditWindowController::sourceListView() const
{
    return m_categoriesView;
}

QKTableView* EditWindowController::entryListView() const
{
    return m_entriesView;
}

VeilDBManager& EditWindowController::recordStore()
{
    return m_loginDelegate->veilDBManager();
}

DMCategoryPtr EditWindowController::categoryOfSourceRow(int row) const
{
    return categoryAtSourceRow(row);
}

bool EditWindowController::isFavoritesRow(int row) const
{
    return row == FavoritesRow;
}

int EditWindowController::selectedSourceRow() const
{
    return selectedSourceListRow();
}

bool EditWindowController::showsHistory() const
{
    return shownEntryList() == EntryList::History;
}

bool EditWindowController::showsSearchResults() const
{
    return isSearching();
}

qsizetype EditWindowController::shownListSize() const
{
    return showsHistory() ? historyList().size() : entries().size();
}

QList<DMEntryPtr> EditWindowController::recordsAtListIndexes(const QList<int>& indexes) const
{
    return entriesAtIndexes(indexes);
}

int EditWindowController::indexOfListedEntry(const DMEntryPtr& entry) const
{
    return indexOfEntry(entry);
}

QList<int> EditWindowController::commandTargets(const QKTableView* list) const
{
    return _targetIndexSetForTableView(list);
}

DMEntryPtr EditWindowController::shownRecord() const
{
    return selectedEntry();
}

bool EditWindowController::recordCommandsSuspended() const
{
    return m_applyingLargeChangeset || blockingOperationInProgress();
}

bool EditWindowController::editsRecord() const
{
    return isEditing();
}

std::shared_ptr<void> EditWindowController::blockWindow()
{
    return std::make_shared<BlockingOperation>(*this);
}

void EditWindowController::removeFromShownList(const QList<int>& indexes)
{
    removeEntriesAtIndexes(indexes, shownEntryList());
}

void EditWindowController::resortEntryList()
{
    m_lists.resortEntries();
}

void EditWindowController::addPastedCategories(const QList<DMCategoryPtr>& categories)
{
    m_lists.addCategories(categories);
}

void EditWindowController::showSourceListWithCategory(const DMCategoryPtr& category)
{
    reloadSourceList();
    if (!category)
        return;
    const int row = indexOfCategory(category) + kFirstCategoryRow;
    if (selectedSourceListRow() == row)
        _respondToCategorySelection();
    else
        selectCategory(row);
}

void EditWindowController::selectRecord(const DMEntryPtr& entry)
{
    selectEntry(entry);
}

void EditWindowController::showSelectedRecord()
{
    _respondToEntrySelection();
}

void EditWindowController::leaveEditMode()
{
    endEditingWithCompletion({});
}

void EditWindowController::reportRecordActionError(const QString& message, const QString& details)
{
    showRecordActionError(message, details);
}

void EditWindowController::refuseCommand()
{
    beep();
}

void EditWindowController::clipboardDidChange()
{
    revalidateCommands();
}

} // namespace rr
