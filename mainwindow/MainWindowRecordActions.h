#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;

namespace rr {

class MainWindowLists;
class QKSelectCategorySheetController;

// The main window's record actions: adding entries and notes to the category the user means,
// moving records to another category, deleting the records or categories the lists' commands
// target (after the user confirmed, on the database queue) and the favourite marks. The data
// model does the work and announces it, the lists follow; the actions then choose what is
// selected. What a record means for the rest of the window (its editors, edit mode) is its
// host's business.
class MainWindowRecordActions {
    Q_DECLARE_TR_FUNCTIONS(MainWindowRecordActions)
  public:
    // What the record actions need of the window.
    class Host {
      public:
        virtual ~Host() = default;
        // The window that questions and failures are shown on.
        virtual QWidget* alertWindow() = 0;
        // The record the detail pane shows, or nullptr.
        virtual DMEntryPtr shownRecord() const = 0;
        // The window shows no record any more; deleted, when set, is gone from the vault and
        // must leave every editor that holds it.
        virtual void forgetShownRecord(const DMEntryPtr& deleted) = 0;
        // Freezes the window until the last copy of the answer goes.
        virtual std::shared_ptr<void> blockWindow() = 0;
        virtual bool editsRecord() const = 0;
        virtual void leaveEditMode() = 0;
        // A lock empties the lists: work finishing afterwards leaves them alone.
        virtual bool recordActionsLocked() const = 0;
        // Shows the record of the entry list's selected row, or nothing.
        virtual void showSelectedRecord() = 0;
        virtual void reportRecordActionError(const QString& message, const QString& details) = 0;
        // A command with nothing to act on.
        virtual void refuseCommand() = 0;
        // The owner of the category prompt: it lives as long as the window.
        virtual QObject* promptOwner() = 0;
        // Takes the record just added and shown into edit mode, its first field focused.
        virtual void editNewRecord(const DMEntryPtr& entry) = 0;
    };

    MainWindowRecordActions(Host& host, MainWindowLists& lists) : m_host(host), m_lists(lists) {}
    MainWindowRecordActions(const MainWindowRecordActions&) = delete;
    MainWindowRecordActions& operator=(const MainWindowRecordActions&) = delete;

    // A new entry or note: in the selected category, the only one, a new one when there is none,
    // or the one the user picks in the category prompt. It is shown and edited at once.
    void addEntry();
    void addNote();
    void beginAddingNewEntryOfType(int recordType);
    void finishAddingNewEntryOfType(int recordType, const DMCategoryPtr& category);
    // The kind of record the category prompt adds when it moves nothing.
    int newRecordType() const { return m_newRecordType; }

    // Asks for the category the entry list's target records move to.
    void moveEntries();
    // Records chosen for Move, until a category is picked; the lock forgets them.
    const QList<DMEntryPtr>& entriesToMove() const { return m_entriesToMove; }
    void forgetEntriesToMove() { m_entriesToMove.clear(); }
    // The category prompt, for a new record or for Move; with or without the selected category.
    void promptForCategorySelection(bool includeSelectedCategory);
    // OK and Cancel of the category prompt.
    void chooseCategory();
    void cancelChooseCategory();
    // Made on first use.
    QKSelectCategorySheetController* chooseCategorySheetController();

    // Asks about and deletes the entry list's target records.
    void removeEntry();
    // Deletes records at indexes of the shown entry list, without asking.
    void performRemoveEntriesAtIndexSet(const QList<int>& indexes);
    // Asks about and deletes the source list's target categories, with their records.
    void removeCategory();
    // Deletes categories at source-list rows without asking; endSession ends the sync session
    // after (not so for a new category whose sheet was cancelled).
    void performRemoveCategoriesAtIndexSet(const QList<int>& rows, bool endSession);
    // Turns the favourite mark of the entry list's target records.
    void toggleFavoriteStatus();

    // Shows the selected row's record when a selection that signalled nothing left it unshown.
    void syncSelectedEntry();

  private:
    // A critical question with Cancel first; remove runs on the next turn of the main queue once
    // the user chose deleteButton, unless the window was locked meanwhile.
    void confirmRemoval(const QString& message, const QString& informative, const QString& deleteButton,
                        std::function<void()> remove);
    // The categories of source-list rows, each once; nullopt when a row holds none.
    std::optional<QList<DMCategoryPtr>> categoriesAtRows(const QList<int>& rows) const;
    // The records at indexes of the shown entry list, each once (section titles left out).
    QList<DMEntryPtr> entriesAtListIndexes(const QList<int>& indexes) const;
    // The record's index in the shown entry list, or -1.
    int listIndexOfEntry(const DMEntryPtr& entry) const;
    void selectEntryListRowNear(int row);

    Host& m_host;
    MainWindowLists& m_lists;
    QList<DMEntryPtr> m_entriesToMove;
    int m_newRecordType = 0;
    // Owned by the host's promptOwner().
    QKSelectCategorySheetController* m_chooseCategorySheetController = nullptr;
    // Work finishing on the main queue after the actions are gone finds this gone too.
    QObject m_context;
};

} // namespace rr
