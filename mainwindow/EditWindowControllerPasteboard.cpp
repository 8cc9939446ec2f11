// The record clipboard and drag and drop of the two lists, done by MainWindowRecordClipboard;
// the window forwards its commands and table responses to it.
#include "mainwindow/EditWindowController.h"

#include "mainwindow/QKListModels.h"
#include "platform/ui/RecordPasteboard.h"

namespace rr {

// Looked up by name at each call and not kept by the window, so code that asks for the same name
// reaches the same pasteboard.
RecordPasteboard& EditWindowController::recordPasteboard()
{
    return RecordPasteboard::named(RecordPasteboardName);
}

// ---------------------------------------------------------------------------------------------
// The list responder's clipboard and drag and drop

QKTableViewResponder::Operations EditWindowController::tableViewOperations(const QKTableView* tableView) const
{
    (void)tableView;
    // The answer is the same for both lists, so the table that asks is not passed on.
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

// Copy passes its sender on, where cut and paste drop it, so the clipboard can take account of
// where a copy command came from.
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
    // Deleting does not go through the clipboard: each list has its own remove command, the same
    // one used elsewhere in the window. A table that is neither of the two lists is ignored.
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

// The callback reports whether the record was added. Callers should act on that report and not on
// the return of this function, which carries no result.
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

// Unlike the validation above, this is not told the source of the drag. Accepting a drop has to
// work from the data, the row and the operation alone.
bool EditWindowController::tableViewAcceptDrop(QKTableView* tableView, const QMimeData* data, int row,
                                               DropOperation operation)
{
    return m_recordClipboard.acceptDrop(tableView, data, row, operation);
}

// ---------------------------------------------------------------------------------------------
// MainWindowRecordClipboard::Host

} // namespace rr
