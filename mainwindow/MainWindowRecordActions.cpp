/*
 * Carries out the commands that create, move, delete and mark entries, notes and categories,
 * working on the lists and reporting to the host. Creating and moving share one category prompt:
 * m_entriesToMove tells chooseCategory() which of the two it is answering, so it must be empty
 * whenever a new record is being placed. Deletions are confirmed in a sheet, run on the database
 * queue in a dispatch group and finished on the main queue, where selection and shown record are
 * put right. Callbacks that may run late hold a QPointer to m_context and test it before touching
 * this object, and most then check for a lock.
 */
#include "mainwindow/MainWindowRecordActions.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/RAViroDezad/DMCategoryMembership.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/MainWindowLists.h"
#include "mainwindow/QKSelectCategorySheetController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SheetManager.h"

#include <QDialog>
#include <QPointer>
#include <algorithm>
#include <mutex>
#include <optional>

namespace rr {

namespace {

// Records destroyed on the database queue, and the ones that could not be.
struct Destruction {
    // Guards both fields while failed() writes them from the database queue. The completions read
    // them without the lock, which holds because they run only after each task has left the group.
    std::mutex mutex;
    QStringList failedKeys;
    QString firstError;

    void failed(const QString& key, const QString& message)
    {
        std::lock_guard lock(mutex);
        failedKeys.append(key);
        // Only the first message is kept for the alert, while failedKeys lists every record that
        // failed.
        if (firstError.isEmpty())
            firstError = message;
    }
};

// Destroys each record on the database queue, in one group; a failing record is noted and the
// group is always left, so the completion runs whatever happens.
template <typename Record>
void destroyInGroup(const QList<std::shared_ptr<Record>>& records,
                    const std::shared_ptr<Destruction>& destruction, DispatchGroup& group)
{
    for (const std::shared_ptr<Record>& record : records) {
        // Entered before the task is queued: entering inside it would let the group look finished
        // while work is still waiting.
        group.enter();
        DataModel::manager().inQueueAsync([group, record, destruction]() mutable {
            // The destructor leaves the group as the task ends, after either catch block has noted
            // its failure, so the completion sees the full list of failures. It refers to the
            // task's own copy of the group.
            struct Leave {
                DispatchGroup& group;
                ~Leave() { group.leave(); }
            } leave{group};
            try {
                // A throw here ends this record's task only; the others are queued separately and
                // still run.
                record->destroy();
            } catch (const RurureruException& exception) {
                destruction->failed(record->key(), exception.message());
            } catch (const std::exception& exception) {
                destruction->failed(record->key(), QString::fromUtf8(exception.what()));
            }
        });
    }
}

// Compares by key, not by pointer, so two objects standing for the same record count as one.
template <typename Record> bool containsKey(const QList<std::shared_ptr<Record>>& records, const QString& key)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const auto& record) { return record->key() == key; });
}

} // namespace

// Shows the warning and runs remove only if the delete button was pressed and the window is still
// unlocked by then. The caller's closure has to look up its rows again, as the lists may change
// while the sheet is up.
void MainWindowRecordActions::confirmRemoval(const QString& message, const QString& informative,
                                             const QString& deleteButton, std::function<void()> remove)
{
    QWidget* window = m_host.alertWindow();
    auto* alert = new Alert(window);
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    // Cancel comes first and so answers Return.
    alert->addButton(tr("Cancel"));
    // Added second, which is why the handler below tests for SecondButton; swapping the two
    // buttons would make Cancel delete.
    alert->addButton(deleteButton);
    QPointer<QObject> alive(&m_context);
    alert->beginSheetModalForWindow(window, [this, alive, remove = std::move(remove)](int returnCode) {
        if (returnCode != ModalResponse::SecondButton)
            return;
        // Posted to the main queue so the removal starts after this handler has returned. The test
        // of alive comes first, since m_host is reached through this object.
        Dispatch::main([this, alive, remove] {
            if (alive && !m_host.recordActionsLocked())
                remove();
        });
    });
}

// ---------------------------------------------------------------------------------------------
// Adding entries and notes

void MainWindowRecordActions::addEntry()
{
    // Remembered because the category may have to be asked for: chooseCategory() runs long after
    // this call has returned and reads the type from here.
    m_newRecordType = DMEntryTypeEntry;
    beginAddingNewEntryOfType(DMEntryTypeEntry);
}

void MainWindowRecordActions::addNote()
{
    m_newRecordType = DMEntryTypeNote;
    beginAddingNewEntryOfType(DMEntryTypeNote);
}

// Settles which category the new record goes to. In order: the selected category, a freshly made
// one when there are none, the only one there is, or the user's choice in the prompt.
void MainWindowRecordActions::beginAddingNewEntryOfType(int recordType)
{
    // Edit mode is left before anything below moves the selection away from the record being
    // edited.
    if (m_host.editsRecord())
        m_host.leaveEditMode();
    const int row = m_lists.selectedSourceListRow();
    const QList<DMCategoryPtr>& categories = m_lists.categories();
    DMCategoryPtr category = m_lists.categoryAtSourceRow(row);
    if (category) {
        // A category row is selected: the record goes there.
    } else if (categories.isEmpty()) {
        category = DMCategory::create(tr("New Category"));
        try {
            // Saved before it enters the lists, so a failed save leaves them as they were and no
            // record is begun.
            category->saveWithoutAssociations();
        } catch (const RurureruException& exception) {
            m_host.reportRecordActionError(tr("The category could not be created."), exception.message());
            return;
        }
        // Must precede finishAddingNewEntryOfType(), which looks the category up in the lists by
        // index.
        const int categoryRow = m_lists.insertCategoryInOrder(category);
        // A note begun from the Journal keeps the Journal selected; in the other cases the new
        // category is shown.
        if (!(row == MainWindowLists::JournalRow && recordType == DMEntryTypeNote))
            m_lists.selectCategory(categoryRow);
    } else if (categories.size() == 1) {
        category = categories.first();
    } else {
        // True offers the selected category too. The work stops here and is taken up by
        // chooseCategory() once the user answers.
        promptForCategorySelection(true);
        return;
    }
    finishAddingNewEntryOfType(recordType, category);
}

// Creates and saves the record, then hands it to the lists and opens it for editing. The order
// matters: the save comes before addEntry(), so a record that could not be stored never shows up
// in a list.
void MainWindowRecordActions::finishAddingNewEntryOfType(int recordType, const DMCategoryPtr& category)
{
    if (!category)
        return;
    DMEntryPtr entry = DMEntry::create(recordType);
    // By key: the category is handed the list holding the entry, and must not be held back by it.
    entry->setCategory_id(category->key());
    const int categoryRow = m_lists.indexOfCategory(category) + MainWindowLists::kFirstCategoryRow;
    if (recordType == DMEntryTypeNote) {
        entry->setName(QString());
        // The Journal stays selected for a note; otherwise the category is shown so that the new
        // record can be selected in it.
        if (m_lists.selectedSourceListRow() != MainWindowLists::JournalRow)
            m_lists.selectCategory(categoryRow);
    } else {
        entry->setName(tr("New Entry"));
        m_lists.selectCategory(categoryRow);
    }
    // Turned off for this one save and back on along both the failing and the normal path, so that
    // later saves of the same object behave as usual.
    entry->setEndSessionWhenSaving(false);
    try {
        entry->save();
    } catch (const RurureruException& exception) {
        entry->setEndSessionWhenSaving(true);
        m_host.reportRecordActionError(recordType == DMEntryTypeNote ? tr("The note could not be created.")
                                                                     : tr("The entry could not be created."),
                                       exception.message());
        return;
    }
    entry->setEndSessionWhenSaving(true);

    // The lists take it in where their order puts it, when they show its category or the Journal.
    DMCategoryMembership::addEntry(category, entry);
    m_lists.selectEntry(entry);

    QPointer<QObject> alive(&m_context);
    // Editing begins in a later pass of the main queue. By then the window may be locked or the
    // user may have picked another record, and in either case the new one is left saved but
    // unopened.
    Dispatch::main([this, alive, entry, recordType] {
        if (!alive || m_host.recordActionsLocked() || m_host.shownRecord() != entry)
            return;
        m_host.editNewRecord(entry);
        QVStatisticsMessenger::postAction(recordType == DMEntryTypeNote ? QVStatisticsActionNewNote
                                                                        : QVStatisticsActionNewEntry);
    });
}

// ---------------------------------------------------------------------------------------------
// The category prompt and Move

QKSelectCategorySheetController* MainWindowRecordActions::chooseCategorySheetController()
{
    // Made on first use, with its two actions set once; later prompts reuse it and only change the
    // categories offered.
    if (!m_chooseCategorySheetController) {
        m_chooseCategorySheetController = new QKSelectCategorySheetController(m_host.promptOwner());
        QPointer<QObject> alive(&m_context);
        m_chooseCategorySheetController->setChooseAction([this, alive] {
            if (alive)
                chooseCategory();
        });
        m_chooseCategorySheetController->setCancelAction([this, alive] {
            if (alive)
                cancelChooseCategory();
        });
    }
    return m_chooseCategorySheetController;
}

void MainWindowRecordActions::moveEntries()
{
    // Holds the records themselves rather than their rows, so a reload while the prompt is up
    // cannot change what is moved.
    m_entriesToMove = m_lists.recordsAtIndexes(m_lists.targetIndexes(m_lists.entryListView()));
    promptForCategorySelection(false);
}

// Offers the categories for a move or a new record. With false the selected category is left out,
// as moving a record to where it already is has no use.
void MainWindowRecordActions::promptForCategorySelection(bool includeSelectedCategory)
{
    QKSelectCategorySheetController* prompt = chooseCategorySheetController();
    const QList<DMCategoryPtr>& categories = m_lists.categories();
    QList<DMCategoryPtr> offered;
    // Negative when a row above the categories is selected, such as Favorites. It then matches no
    // index and every category is offered.
    const int selectedIndex = m_lists.selectedSourceListRow() - MainWindowLists::kFirstCategoryRow;
    for (qsizetype i = 0; i < categories.size(); ++i)
        if (includeSelectedCategory || i != selectedIndex)
            offered.append(categories.at(i));
    if (offered.isEmpty()) {
        // No other category to choose.
        m_entriesToMove.clear();
        m_host.refuseCommand();
        return;
    }
    QDialog* sheet = prompt->sheet();
    // Tested before setCategories(), so a second command does not change the choices under a
    // prompt already showing.
    if (SheetManager::shared().sheetParent(sheet))
        return; // already up
    prompt->setCategories(offered);
    QPointer<QObject> alive(&m_context);
    // Choosing ends the sheet with OK, and the entries must survive that: chooseCategory() still
    // needs them. Any other ending drops them.
    SheetManager::shared().beginSheet(sheet, m_host.alertWindow(), [this, alive](int returnCode) {
        // Escape or the lock: as Cancel, a later prompt for a new record moves nothing.
        if (alive && returnCode != ModalResponse::OK)
            m_entriesToMove.clear();
    });
}

// Answers the prompt: with entries waiting it moves them, with none it goes on to create the
// record whose type was remembered.
void MainWindowRecordActions::chooseCategory()
{
    QKSelectCategorySheetController* prompt = chooseCategorySheetController();
    // Read before the sheet is ended, while the prompt still holds the user's choice.
    const QString key = prompt->selectedCategoryKey();
    SheetManager::shared().endSheet(prompt->sheet(), ModalResponse::OK);
    const QList<DMCategoryPtr>& categories = m_lists.categories();
    // The key is looked up in the current list, not in the one offered earlier. An empty or
    // vanished key gives -1 and the command is refused.
    const int targetIndex = key.isEmpty() ? -1 : [&] {
        for (qsizetype i = 0; i < categories.size(); ++i)
            if (categories.at(i)->key() == key)
                return int(i);
        return -1;
    }();
    // Copied and cleared at once, so no return below can leave entries behind for the next prompt.
    const QList<DMEntryPtr> moving = m_entriesToMove;
    m_entriesToMove.clear();
    if (targetIndex < 0) {
        // Deleted while the prompt was up.
        m_host.refuseCommand();
        return;
    }
    const DMCategoryPtr target = categories.at(targetIndex);
    if (moving.isEmpty()) {
        finishAddingNewEntryOfType(m_newRecordType, target);
        return;
    }

    QKTableView* list = m_lists.entryListView();
    // Position, selection and search state are all taken before the move, because the move itself
    // takes rows out of the list.
    const int firstIndex = m_lists.indexOfEntry(moving.first());
    const int selectedRow = list->selectedRow();
    const int sourceRow = m_lists.selectedSourceListRow();
    const bool categoryShown = !m_lists.isSearching() && sourceRow >= MainWindowLists::kFirstCategoryRow;
    // The moved rows leave the category shown as the model announces the move.
    const DMCategoryMembership::MoveOutcome outcome = DMCategoryMembership::moveEntries(moving, target);
    m_lists.reloadEntryList();

    // In a shown category the selection goes to whatever took the first moved entry's place. If
    // index 4 was moved and four entries remain, 4 is clamped to 3, the last one. A count of zero
    // is handled apart, since clamp needs an upper bound not below the lower.
    if (categoryShown) {
        const int count = m_lists.countForEntriesList();
        if (count == 0)
            m_lists.showEmptySelection();
        else
            list->selectRow(std::clamp(firstIndex, 0, count - 1));
    } else {
        // While searching, or in a list that is not a category, the same row is selected again.
        list->selectRow(selectedRow);
    }
    // The same row may hold a different record now, so the shown one is compared and changed if
    // needed.
    syncSelectedEntry();
    if (outcome.failed > 0)
        m_host.reportRecordActionError(tr("Some entries could not be moved."), outcome.firstError);
}

void MainWindowRecordActions::cancelChooseCategory()
{
    QKSelectCategorySheetController* prompt = chooseCategorySheetController();
    // Cleared here as well as in the sheet's completion, so cancelling does not depend on when
    // that runs.
    m_entriesToMove.clear();
    SheetManager::shared().endSheet(prompt->sheet(), ModalResponse::Cancel);
}

// ---------------------------------------------------------------------------------------------
// Categories

std::optional<QList<DMCategoryPtr>> MainWindowRecordActions::categoriesAtRows(const QList<int>& rows) const
{
    // All or nothing: a single row without a category gives no result at all, so a mixed selection
    // is never deleted in part. Repeated rows yield their category once.
    QList<DMCategoryPtr> categories;
    for (int row : rows) {
        const DMCategoryPtr category = m_lists.categoryAtSourceRow(row);
        if (!category)
            return std::nullopt;
        if (!containsKey(categories, category->key()))
            categories.append(category);
    }
    return categories;
}

void MainWindowRecordActions::removeCategory()
{
    QPointer<QObject> alive(&m_context);
    // The targets are read inside the queued step, and so are those of the moment it runs.
    Dispatch::main([this, alive] {
        if (!alive || !m_lists.sourceListView())
            return;
        const QList<int> rows = m_lists.targetIndexes(m_lists.sourceListView());
        if (rows.isEmpty()) {
            m_host.refuseCommand();
            return;
        }
        const std::optional<QList<DMCategoryPtr>> categories = categoriesAtRows(rows);
        if (!categories) {
            m_host.refuseCommand();
            return;
        }
        const QList<DMCategoryPtr> targets = *categories;
        const bool one = targets.size() == 1;
        const QString message =
            one ? tr("Are you sure you want to delete the '%1' category?").arg(targets.first()->name())
                : tr("Are you sure you want to delete the selected categories?");
        const QString informative = one ? tr("Deleting this category will cause all its data to be "
                                             "destroyed, including its entries and "
                                             "fields.")
                                        : tr("Deleting these categories will destroy all their data, "
                                             "including their entries and fields.");
        confirmRemoval(message, informative, one ? tr("Delete Category") : tr("Delete Categories"),
                       [this, targets] {
                           // The categories the user saw, wherever a reload has moved them meanwhile.
                           QList<int> current;
                           // Turns the confirmed categories back into rows. One that has gone
                           // meanwhile has index -1 and is left out; if none remain, the empty
                           // list makes the removal below refuse.
                           for (const DMCategoryPtr& category : targets) {
                               const int index = m_lists.indexOfCategory(category);
                               if (index >= 0)
                                   current.append(index + MainWindowLists::kFirstCategoryRow);
                           }
                           performRemoveCategoriesAtIndexSet(current, true);
                       });
    });
}

// Destroys the categories at these source list rows, then selects a neighbour. Rows include the
// offset kFirstCategoryRow; they are not indexes into categories().
void MainWindowRecordActions::performRemoveCategoriesAtIndexSet(const QList<int>& rows, bool endSession)
{
    if (rows.isEmpty()) {
        m_host.refuseCommand();
        return;
    }
    const std::optional<QList<DMCategoryPtr>> categories = categoriesAtRows(rows);
    if (!categories)
        return;
    const QList<DMCategoryPtr> doomed = *categories;
    // Blocks the window for as long as this object is held. The completion takes a share of it, so
    // the block lasts until the database work is done.
    std::shared_ptr<void> operation = m_host.blockWindow();
    if (m_host.editsRecord())
        m_host.leaveEditMode();
    // The list was found not empty above, which reading the smallest element relies on.
    const int firstRow = *std::min_element(rows.begin(), rows.end());

    // The data model removes each category's records with it.
    auto destruction = std::make_shared<Destruction>();
    DispatchGroup group;
    destroyInGroup(doomed, destruction, group);
    QPointer<QObject> alive(&m_context);
    group.notify(Dispatch::mainQueue(),
                 [this, alive, operation, destruction, firstRow, endSession]() mutable {
                     // Released before any return, so the window is unblocked even when a lock has
                     // made the rest pointless.
                     operation.reset();
                     // A lock meanwhile has emptied the lists.
                     if (!alive || m_host.recordActionsLocked())
                         return;
                     // The lists have let go of the destroyed categories and their records already.
                     m_host.forgetShownRecord(nullptr);
                     QVStatisticsMessenger::postAction(QVStatisticsActionRemoveCategories);
                     if (endSession)
                         QVSession::sharedSession().endSession();
                     // Tries the row above the topmost deleted one. With A, B and C, deleting B
                     // and C selects A; deleting A lands above the categories, and the check below
                     // moves on to the first one left, B.
                     m_lists.selectCategory(firstRow - 1);
                     // Read back rather than assumed, as the selection may not have ended up on
                     // the row asked for.
                     const int selected = m_lists.selectedSourceListRow();
                     const bool noCategories = m_lists.categories().isEmpty();
                     if (!noCategories && selected <= MainWindowLists::CategoriesHeadingRow)
                         m_lists.selectCategory(MainWindowLists::kFirstCategoryRow);
                     else if (noCategories && selected < 0)
                         // Not the heading: the destroyed records would stay listed.
                         m_lists.selectCategory(MainWindowLists::FavoritesRow);
                     syncSelectedEntry();
                     if (!destruction->failedKeys.isEmpty())
                         m_host.reportRecordActionError(tr("Some categories could not be deleted."),
                                                        destruction->firstError);
                 });
}

// ---------------------------------------------------------------------------------------------
// Records

QList<DMEntryPtr> MainWindowRecordActions::entriesAtListIndexes(const QList<int>& indexes) const
{
    // History lists a record once per day it was used: act on it once.
    QList<DMEntryPtr> records;
    // The first occurrence is kept and later ones are passed over, so the result follows list
    // order.
    for (const DMEntryPtr& entry : m_lists.recordsAtIndexes(indexes))
        if (!containsKey(records, entry->key()))
            records.append(entry);
    return records;
}

// Finds a record's present index in whichever list is shown, or -1 if it is not there. In the
// history list this is its first occurrence.
int MainWindowRecordActions::listIndexOfEntry(const DMEntryPtr& entry) const
{
    if (!entry)
        return -1;
    if (m_lists.shownEntryList() == MainWindowLists::EntryList::Entries)
        return m_lists.indexOfEntry(entry);
    const HistoryList& history = m_lists.historyList();
    for (qsizetype i = 0; i < history.size(); ++i)
        if (history.at(i).entry && history.at(i).entry->key() == entry->key())
            return int(i);
    return -1;
}

// Selects the record row closest to the given one, looking downwards first and then upwards. With
// no rows at all the clamp gives -1, neither loop runs and the empty selection is shown.
void MainWindowRecordActions::selectEntryListRowNear(int row)
{
    QKTableView* list = m_lists.entryListView();
    const int rows = list && list->model() ? list->model()->rowCount() : 0;
    // After deletions the wanted row may lie past the end; it is pulled back to the last row.
    row = std::min(row, rows - 1);
    // Headings (the search row, History's titles) are never selected: the nearest record row.
    for (int candidate = row; candidate >= 0 && candidate < rows; ++candidate)
        if (!m_lists.isGroupRow(list, candidate)) {
            list->selectRow(candidate);
            return;
        }
    for (int candidate = row - 1; candidate >= 0; --candidate)
        if (!m_lists.isGroupRow(list, candidate)) {
            list->selectRow(candidate);
            return;
        }
    m_lists.showEmptySelection();
}

// Brings the shown record in line with the selected row, and does nothing when they already agree,
// so that the same record is not shown afresh.
void MainWindowRecordActions::syncSelectedEntry()
{
    QKTableView* list = m_lists.entryListView();
    if (list && m_host.shownRecord() != m_lists.entryAtEntryListRow(list->selectedRow()))
        m_host.showSelectedRecord();
}

void MainWindowRecordActions::removeEntry()
{
    if (!m_lists.entryListView())
        return;
    const QList<int> targets = m_lists.targetIndexes(m_lists.entryListView());
    if (targets.isEmpty()) {
        m_host.refuseCommand();
        return;
    }
    QString message;
    QString informative;
    QString button;
    if (targets.size() == 1) {
        // The value is a null pointer when the index yields no record, for instance on a History
        // title; there is no name to ask about then.
        const DMEntryPtr entry = entriesAtListIndexes({targets.first()}).value(0);
        if (!entry) {
            QVLog(QStringLiteral("Out of bounds index in removeEntry %1").arg(targets.first()));
            m_host.refuseCommand();
            return;
        }
        message = tr("Are you sure you want to delete the '%1' entry?").arg(entry->name());
        informative = tr("Deleting this entry will cause all its data to be destroyed.");
        button = tr("Delete Entry");
    } else {
        message = tr("Are you sure you want to delete the selected entries?");
        informative = tr("Deleting these entries will cause all their data to be destroyed.");
        button = tr("Delete Entries");
    }
    // Collected before the question is put, so the answer applies to these records and not to
    // whatever holds their rows later.
    const QList<DMEntryPtr> records = entriesAtListIndexes(targets);
    confirmRemoval(message, informative, button, [this, records] {
        // The records the user saw, wherever a reload has moved them meanwhile.
        QList<int> current;
        for (const DMEntryPtr& entry : records) {
            // A record no longer in the list gives -1 and is dropped, which leaves it undeleted.
            const int index = listIndexOfEntry(entry);
            if (index >= 0)
                current.append(index);
        }
        performRemoveEntriesAtIndexSet(current);
    });
}

// Destroys the records at these list indexes and selects a row near the topmost. An index counts
// records or History lines, while a row also counts the search row.
void MainWindowRecordActions::performRemoveEntriesAtIndexSet(const QList<int>& indexes)
{
    if (indexes.isEmpty()) {
        m_host.refuseCommand();
        return;
    }
    std::shared_ptr<void> operation = m_host.blockWindow();
    // While searching, row 0 is the search row, so index 3 is row 4; otherwise index and row are
    // equal.
    const int rowToReselect =
        *std::min_element(indexes.begin(), indexes.end()) + (m_lists.isSearching() ? 1 : 0);
    const DMEntryPtr previouslySelected = m_host.shownRecord();
    const MainWindowLists::EntryList list = m_lists.shownEntryList();
    // The bound is taken from the list on screen, since the indexes refer to that one.
    const qsizetype count =
        list == MainWindowLists::EntryList::History ? m_lists.historyList().size() : m_lists.entries().size();
    QList<DMEntryPtr> doomed;
    for (int index : indexes) {
        if (index < 0 || index >= count) {
            QVLog(QStringLiteral("Out of bounds index within peformRemoveEntriesAtIndexSet %1").arg(index));
            continue;
        }
        // History's section titles hold no record.
        const DMEntryPtr entry = m_lists.recordsAtIndexes({index}).value(0);
        // Each record goes in once, even if History shows it on several days, so it is not
        // destroyed twice.
        if (entry && !containsKey(doomed, entry->key()))
            doomed.append(entry);
    }

    auto destruction = std::make_shared<Destruction>();
    DispatchGroup group;
    destroyInGroup(doomed, destruction, group);
    QPointer<QObject> alive(&m_context);
    group.notify(Dispatch::mainQueue(), [this, alive, operation, destruction, rowToReselect,
                                         previouslySelected]() mutable {
        operation.reset();
        if (!alive || m_host.recordActionsLocked())
            return;
        const bool shownDeleted =
            previouslySelected && !destruction->failedKeys.contains(previouslySelected->key());
        // The lists have dropped the deleted records' rows, in every category, as the model
        // announced each deletion.
        m_host.forgetShownRecord(shownDeleted ? previouslySelected : nullptr);
        // Aims at the row above the topmost deleted one: index 3 without a search selects row 2.
        // With a search, index 0 gives row 1, then row 0, the search row, from which the helper
        // steps down to the first result.
        if (rowToReselect >= 1)
            selectEntryListRowNear(rowToReselect - 1);
        else if (m_lists.countForEntriesList() > 0)
            selectEntryListRowNear(0);
        else
            m_lists.showEmptySelection();
        syncSelectedEntry();
        QVStatisticsMessenger::postAction(QVStatisticsActionRemoveEntries);
        // The session is ended only after the selection has been put right and the new record
        // shown.
        QVSession::sharedSession().endSession();
        if (!destruction->failedKeys.isEmpty())
            m_host.reportRecordActionError(tr("Some entries could not be deleted."), destruction->firstError);
    });
}

void MainWindowRecordActions::toggleFavoriteStatus()
{
    if (!m_lists.entryListView())
        return;
    const QList<int> targets = m_lists.targetIndexes(m_lists.entryListView());
    // Returns quietly, where the removal commands call refuseCommand().
    if (targets.isEmpty())
        return;
    // Taken first: un-marking a record in Favorites takes it out of the list being walked.
    const QList<DMEntryPtr> records = entriesAtListIndexes(targets);
    QString firstError;
    // Each record flips its own mark, so a mixed selection stays mixed: one marked and one
    // unmarked entry swap states. A failing record does not stop the rest.
    for (const DMEntryPtr& entry : records) {
        try {
            entry->updateAttribute(QStringLiteral("is_favorite"), !entry->is_favorite(), true);
        } catch (const RurureruException& exception) {
            // One alert after the loop reports the first failure, in place of one for each record.
            if (firstError.isEmpty())
                firstError = exception.message();
        }
    }
    QVStatisticsMessenger::postAction(QVStatisticsActionToggleFavorite);
    if (!firstError.isEmpty())
        m_host.reportRecordActionError(tr("Some favourite marks could not be changed."), firstError);
}

} // namespace rr
