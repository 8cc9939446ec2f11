#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "uikit/QKTableView.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QMimeData;
class QObject;
class QWidget;

namespace rr {

class RecordPasteboard;
class VeilDBManager;

// Whole records on the record pasteboard (copy, cut and paste in the source list and the entry
// list) and entries dragged from the entry list onto the source list. The lists stay the
// window's: this class reads them, and the data model it asks to store or move records tells
// them what changed.
class MainWindowRecordClipboard {
    Q_DECLARE_TR_FUNCTIONS(MainWindowRecordClipboard)

  public:
    // What the clipboard needs of the window whose lists it copies from and pastes into.
    class Host {
      public:
        virtual ~Host() = default;

        // The window alerts are shown on, the two lists, and the queue records are saved on.
        virtual QWidget* alertWindow() = 0;
        virtual QKTableView* sourceListView() const = 0;
        virtual QKTableView* entryListView() const = 0;
        virtual VeilDBManager& recordStore() = 0;

        // What the lists show. Indexes are those of the list the entry list shows (entries, or
        // History's records).

        // The category of a source-list row; nullptr for the fixed rows, the heading or past the end.
        virtual DMCategoryPtr categoryOfSourceRow(int row) const = 0;
        virtual bool isFavoritesRow(int row) const = 0;
        virtual int selectedSourceRow() const = 0;
        virtual bool showsHistory() const = 0;
        virtual bool showsSearchResults() const = 0;
        virtual qsizetype shownListSize() const = 0;
        // The records at indexes of the shown list; indexes without one are skipped.
        virtual QList<DMEntryPtr> recordsAtListIndexes(const QList<int>& indexes) const = 0;
        // The index of the record among the listed entries, or -1.
        virtual int indexOfListedEntry(const DMEntryPtr& entry) const = 0;
        // The rows or indexes a command of the list acts on.
        virtual QList<int> commandTargets(const QKTableView* list) const = 0;
        // The record the detail pane shows.
        virtual DMEntryPtr shownRecord() const = 0;
        // A large changeset or a blocking operation is under way.
        virtual bool recordCommandsSuspended() const = 0;
        virtual bool editsRecord() const = 0;

        // Freezes the window until the last copy of the answer goes.
        virtual std::shared_ptr<void> blockWindow() = 0;
        // Removes the records at indexes of the shown list, and their rows.
        virtual void removeFromShownList(const QList<int>& indexes) = 0;
        // Sorts the listed entries again and shows them.
        virtual void resortEntryList() = 0;
        // Puts saved categories into the source list's categories, sorted by name.
        virtual void addPastedCategories(const QList<DMCategoryPtr>& categories) = 0;
        // Shows the source list again and selects the category, when there is one.
        virtual void showSourceListWithCategory(const DMCategoryPtr& category) = 0;
        virtual void selectRecord(const DMEntryPtr& entry) = 0;
        // Shows the record of the entry list's selected row, or the empty view.
        virtual void showSelectedRecord() = 0;
        // Leaves edit mode, saving the record edited.
        virtual void leaveEditMode() = 0;
        virtual void reportRecordActionError(const QString& message, const QString& details) = 0;
        // The command has nothing to act on.
        virtual void refuseCommand() = 0;
        // What the pasteboard holds changed: Paste is validated again.
        virtual void clipboardDidChange() = 0;
    };

    // The entry list's drags carry the dragged list indexes with their records' keys.
    static const QString EntriesTableRowIndexDataType;

    // pasteboard: the in-process one that carries whole records, never the desktop clipboard.
    MainWindowRecordClipboard(Host& host, RecordPasteboard& pasteboard)
        : m_host(host), m_pasteboard(pasteboard)
    {
    }

    QKTableViewResponder::Operations operations() const;
    bool validateAction(const QKTableView* list, const QString& command) const;
    bool validatePaste(const QKTableView* list) const;
    void copy(QKTableView* list, QObject* sender);
    void cut(QKTableView* list);
    void paste(QKTableView* list);
    // The records the pasteboard holds go into the selected category.
    void pasteEntries(std::shared_ptr<void> blocking);
    // Gives the record the category and saves it, on the calling queue; then, on the main queue,
    // runs completion with whether the record was saved. The lists show it as the model
    // announces it (in order, when they show the category).
    void addEntry(const DMEntryPtr& entry, const DMCategoryPtr& category,
                  std::function<void(bool added)> completion);

    bool writeRows(QKTableView* list, const QList<int>& rows, QMimeData* data);
    Qt::DropAction validateDrop(QKTableView* list, const QMimeData* data, QObject* source, int row,
                                QKTableViewResponder::DropOperation operation) const;
    bool acceptDrop(QKTableView* list, const QMimeData* data, int row,
                    QKTableViewResponder::DropOperation operation);

  private:
    void pasteCategories(const QList<DMCategoryPtr>& fromPasteboard, std::shared_ptr<void> blocking);
    // The category of the source list's selected row, or nullptr for a smart group or none.
    DMCategoryPtr selectedCategory() const;
    bool showsCategory(const DMCategoryPtr& category) const;
    // The Paste rule of the two lists, whatever the sync session does.
    bool canPasteInto(const QKTableView* list) const;
    void showPasteFailure(int failed);
    bool moveDroppedEntries(const QList<DMEntryPtr>& dropped, const DMCategoryPtr& target);

    Host& m_host;
    RecordPasteboard& m_pasteboard;
    // Saves answer later, from other queues: they reach the clipboard only while it exists.
    std::shared_ptr<bool> m_lifetime = std::make_shared<bool>(true);
};

} // namespace rr
