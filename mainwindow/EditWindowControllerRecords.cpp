// The main window's record actions: adding, editing and deleting categories, adding entries and
// notes (with the category prompt), moving and deleting records, favourites and edit mode.
#include "mainwindow/EditWindowController.h"

#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"

#include "editing/QKEditCategorySheetController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/DMCategoryMembership.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/QKListModels.h"
#include "mainwindow/QKSelectCategorySheetController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/SheetManager.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <algorithm>
#include <mutex>

namespace rr {

namespace {

// Usage actions of the record actions.

// A block that runs at most once, however often it is called.
std::function<void()> runOnce(std::function<void()> block)
{
    auto pending = std::make_shared<std::function<void()>>(std::move(block));
    return [pending] {
        if (!*pending)
            return;
        std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        run();
    };
}

// The entry editor as edit mode drives it.
class EntryRecordEditor final : public EditWindowController::RecordEditor {
  public:
    explicit EntryRecordEditor(QKEntryViewController& editor) : m_editor(editor) {}
    bool isEditing() const override { return m_editor.isEditing(); }
    void startEditing() override { m_editor.startEditing(); }
    void stopEditing() override { m_editor.stopEditing(); }
    bool reportsSaving() const override { return true; }
    void endEditingWithCompletion(std::function<void()> completion) override
    {
        if (m_editor.isEditing())
            m_editor.setIsEditing(false);
        if (completion)
            completion();
    }
    DMEntryPtr entry() const override { return m_editor.entry(); }
    void setEntry(const DMEntryPtr& entry) override { m_editor.setEntry(entry); }
    void makeDefaultFirstResponder() override { m_editor.makeDefaultFirstResponderBasedOnSelectedTab(); }

  private:
    QKEntryViewController& m_editor;
};

// The image viewer switches its editable state; it saves nothing and sends no report.
class ImageRecordEditor final : public EditWindowController::RecordEditor {
  public:
    explicit ImageRecordEditor(QKImageViewController& viewer) : m_viewer(viewer) {}
    bool isEditing() const override { return m_viewer.isEditing(); }
    void startEditing() override { m_viewer.startEditing(); }
    void stopEditing() override { m_viewer.stopEditing(); }
    bool reportsSaving() const override { return false; }
    DMEntryPtr entry() const override { return m_viewer.entry(); }
    void setEntry(const DMEntryPtr& entry) override { m_viewer.setEntry(entry); }

  private:
    QKImageViewController& m_viewer;
};

// The note editor saves as it goes and reports each save.
class NoteRecordEditor final : public EditWindowController::RecordEditor {
  public:
    explicit NoteRecordEditor(QKNoteViewController& editor) : m_editor(editor) {}
    bool isEditing() const override { return m_editor.isEditing(); }
    void startEditing() override { m_editor.startEditing(); }
    void stopEditing() override { m_editor.stopEditing(); }
    bool reportsSaving() const override { return true; }
    void endEditingWithCompletion(std::function<void()> completion) override
    {
        m_editor.endEditingWithCompletion(std::move(completion));
    }
    DMEntryPtr entry() const override { return m_editor.entry(); }
    void setEntry(const DMEntryPtr& entry) override { m_editor.setEntry(entry); }
    void makeDefaultFirstResponder() override { m_editor.noteTextView()->setFocus(Qt::OtherFocusReason); }

  private:
    QKNoteViewController& m_editor;
};

// Records destroyed on the database queue, and the ones that could not be.
struct Destruction {
    std::mutex mutex;
    QStringList failedKeys;
    QString firstError;

    void failed(const QString& key, const QString& message)
    {
        std::lock_guard lock(mutex);
        failedKeys.append(key);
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
        group.enter();
        DataModel::manager().inQueueAsync([group, record, destruction]() mutable {
            struct Leave {
                DispatchGroup& group;
                ~Leave() { group.leave(); }
            } leave{group};
            try {
                record->destroy();
            } catch (const RurureruException& exception) {
                destruction->failed(record->key(), exception.message());
            } catch (const std::exception& exception) {
                destruction->failed(record->key(), QString::fromUtf8(exception.what()));
            }
        });
    }
}

template <typename Record> bool containsKey(const QList<std::shared_ptr<Record>>& records, const QString& key)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const auto& record) { return record->key() == key; });
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Editors and edit mode

void EditWindowController::setRecordEditor(int recordType, std::unique_ptr<RecordEditor> editor)
{
    if (recordType < DMEntryTypeEntry || recordType > DMEntryTypeImage) {
        QVLog(QStringLiteral("No editor for records of kind %1").arg(recordType));
        return;
    }
    m_recordEditors[recordType] = std::move(editor);
}

EditWindowController::RecordEditor* EditWindowController::recordEditor(int recordType)
{
    if (recordType >= DMEntryTypeEntry && recordType <= DMEntryTypeImage && m_recordEditors[recordType])
        return m_recordEditors[recordType].get();
    if (recordType == DMEntryTypeImage) {
        m_recordEditors[recordType] = std::make_unique<ImageRecordEditor>(*imageViewController());
        return m_recordEditors[recordType].get();
    }
    if (recordType == DMEntryTypeNote) {
        m_recordEditors[recordType] = std::make_unique<NoteRecordEditor>(*noteViewController());
        return m_recordEditors[recordType].get();
    }
    if (!m_entryEditor)
        m_entryEditor = std::make_unique<EntryRecordEditor>(*m_entryViewController);
    return m_entryEditor.get();
}

EditWindowController::RecordEditor* EditWindowController::editorFor(const DMEntryPtr& entry)
{
    return recordEditor(entry ? entry->type() : DMEntryTypeEntry);
}

void EditWindowController::awaitSaveReport(std::shared_ptr<BlockingOperation> operation)
{
    m_savesAwaitingReport.append(std::move(operation));
}

void EditWindowController::editingViewControllerDidFinishSavingEntry(ViewController* editor,
                                                                     const DMEntryPtr& entry)
{
    (void)editor;
    (void)entry;
    // Reports nobody waits for (a save of the editor's own) change nothing.
    if (!m_savesAwaitingReport.isEmpty())
        m_savesAwaitingReport.removeFirst();
}

void EditWindowController::commitTypedValue()
{
    QWidget* focused = m_window ? m_window->focusWidget() : nullptr;
    if (!focused)
        return;
    // Losing focus commits an open cell editor or a line edit's text.
    QPointer<QWidget> remembered(focused);
    focused->clearFocus();
    if (remembered && remembered->isVisible() && m_contentView && m_contentView->isAncestorOf(remembered))
        remembered->setFocus(Qt::OtherFocusReason);
    if (!m_window->focusWidget())
        editorFor(m_selectedEntry)->makeDefaultFirstResponder();
}

void EditWindowController::editEntry()
{
    editEntry(nullptr);
}

void EditWindowController::editEntry(QObject* sender)
{
    std::shared_ptr<BlockingOperation> leaving;
    if (m_isEditing) {
        commitTypedValue();
        leaving = std::make_shared<BlockingOperation>(*this);
    }
    DMEntryPtr record = m_selectedEntry;
    const int clicked = m_entriesView ? m_entriesView->clickedRow() : -1;
    if (qobject_cast<QAction*>(sender) && clicked >= 0) {
        record = entryAtEntryListRow(clicked);
        if (record && !m_entriesView->isRowSelected(clicked))
            selectEntry(record);
    }
    if (!record) {
        CommandRouter::shared().revalidate();
        return;
    }
    m_isEditing = !m_isEditing;
    RecordEditor* editor = editorFor(record);
    if (m_isEditing) {
        editor->startEditing();
        if (record->type() == DMEntryTypeEntry) {
            editor->makeDefaultFirstResponder();
            QWidget::setTabOrder(m_entryViewController->fieldsView(), m_entryViewController->nameField());
            QVStatisticsMessenger::postAction(QVStatisticsActionEditEntry);
        } else if (record->type() == DMEntryTypeNote) {
            QVStatisticsMessenger::postAction(QVStatisticsActionEditNote);
        }
    } else {
        // The window thaws once the editor has saved.
        if (editor->reportsSaving())
            awaitSaveReport(leaving);
        editor->stopEditing();
        if (record->type() == DMEntryTypeEntry) {
            if (m_dataNeedsReload) {
                m_dataNeedsReload = false;
                _reloadData();
            }
            editor->makeDefaultFirstResponder();
            QWidget::setTabOrder(m_entryViewController->fieldsView(), m_searchField);
        }
    }
    leaving.reset();
    CommandRouter::shared().revalidate();
}

void EditWindowController::endEditing()
{
    endEditingWithCompletion({});
}

void EditWindowController::endEditingWithCompletion(std::function<void()> completion)
{
    const std::function<void()> finish = runOnce(std::move(completion));
    auto operation = std::make_shared<BlockingOperation>(*this);
    m_isEditing = false;
    if (m_dataNeedsReload) {
        m_dataNeedsReload = false;
        _reloadData();
    }
    RecordEditor* editor = m_selectedEntry ? editorFor(m_selectedEntry) : nullptr;
    if (editor && editor->isEditing()) {
        if (editor->reportsSaving())
            awaitSaveReport(operation);
        if (m_selectedEntry->type() == DMEntryTypeEntry)
            QWidget::setTabOrder(m_entryViewController->fieldsView(), m_searchField);
        QPointer<EditWindowController> self(this);
        // Should the editor run the block without a save report, the window thaws with it.
        editor->endEditingWithCompletion([self, operation, finish]() mutable {
            if (self)
                self->m_savesAwaitingReport.removeOne(operation);
            operation.reset();
            finish();
        });
    } else {
        finish();
    }
    operation.reset();
    CommandRouter::shared().revalidate();
}

// ---------------------------------------------------------------------------------------------
// Categories

QKEditCategorySheetController* EditWindowController::editCategorySheetController()
{
    if (!m_editCategorySheetController)
        m_editCategorySheetController = new QKEditCategorySheetController(this);
    return m_editCategorySheetController;
}

bool EditWindowController::categorySheetInUse()
{
    // One category at a time: a second sheet would never end, and its category never be settled.
    return m_editCategorySheetController && m_editCategorySheetController->isWindowLoaded() &&
           SheetManager::shared().sheetParent(static_cast<QDialog*>(m_editCategorySheetController->window()));
}

int EditWindowController::_insertCategory(const DMCategoryPtr& category)
{
    setSortDescriptors({QKSortDescriptor::modelName()});
    QList<DMCategoryPtr> sorted = m_categories;
    sorted.prepend(category);
    sortCategoriesByName(sorted);
    const int index = int(std::find(sorted.begin(), sorted.end(), category) - sorted.begin());
    insertObjectInCategoriesAtIndex(category, index);
    return index + kFirstCategoryRow;
}

void EditWindowController::insertCategory(const DMCategoryPtr& category)
{
    selectCategory(_insertCategory(category));
}

void EditWindowController::addCategory()
{
    if (m_isEditing)
        endEditing();
    QPointer<EditWindowController> self(this);
    QVSessionWaiter::waitWithWindow(window(), tr("Add Category"), [self] {
        Dispatch::main([self] {
            if (!self || self->isApplicationLocked())
                return;
            if (self->categorySheetInUse()) {
                self->beep();
                return;
            }
            // Saved before the sheet and destroyed again on Cancel: no transaction stays open while
            // the user types.
            DMCategoryPtr category = DMCategory::create(QString());
            category->setEndSessionWhenSaving(false);
            try {
                category->saveWithoutAssociations();
            } catch (const RurureruException& exception) {
                QVLog(QStringLiteral("The new category could not be saved: %1").arg(exception.message()));
                self->showRecordActionError(tr("The category could not be created."), exception.message());
                return;
            }
            self->insertCategory(category);
            self->beginCategorySheet(category, true);
        });
    });
}

void EditWindowController::editCategory()
{
    editCategory(nullptr, false);
}

void EditWindowController::editCategory(QObject* sender, bool asNewObject)
{
    (void)sender;
    int index = selectedSourceListRow() - kFirstCategoryRow;
    const int clicked = m_categoriesView ? m_categoriesView->clickedRow() : -1;
    if (clicked >= 0 && !m_categoriesView->isRowSelected(clicked)) {
        index = clicked - kFirstCategoryRow;
        if (index >= 0 && index < m_categories.size())
            selectCategory(clicked);
    }
    if (index < 0 || index >= m_categories.size()) {
        QVLog(QStringLiteral("Out of bounds index in editCategory %1").arg(index));
        return;
    }
    if (categorySheetInUse()) {
        beep();
        return;
    }
    beginCategorySheet(m_categories.at(index), asNewObject);
}

void EditWindowController::beginCategorySheet(const DMCategoryPtr& category, bool asNewObject)
{
    QKEditCategorySheetController* sheet = editCategorySheetController();
    category->setEndSessionWhenSaving(false);
    const QString previousName = category->name();
    const QString previousImage = category->image();
    sheet->setCategory(category);
    sheet->setEditingMode(asNewObject ? QKEditCategorySheetController::NewCategoryMode
                                      : QKEditCategorySheetController::ExistingCategoryMode);
    QPointer<EditWindowController> self(this);
    SheetManager::shared().beginSheet(
        static_cast<QDialog*>(sheet->window()), window(),
        [self, category, asNewObject, previousName, previousImage](int returnCode) {
            if (self)
                self->categorySheetDidEnd(category, asNewObject, returnCode, previousName, previousImage);
        });
    QVStatisticsMessenger::postAction(asNewObject ? QVStatisticsActionNewCategory
                                                  : QVStatisticsActionEditCategory);
}

void EditWindowController::categorySheetDidEnd(const DMCategoryPtr& category, bool asNewObject,
                                               int returnCode, const QString& previousName,
                                               const QString& previousImage)
{
    category->setEndSessionWhenSaving(true);
    if (returnCode == ModalResponse::OK) {
        if (category->name() != previousName && !isApplicationLocked()) {
            QList<DMEntryPtr> entries;
            try {
                category->loadAssociations();
                entries = category->entries();
            } catch (const DatabaseException& exception) {
                QVLog(
                    QStringLiteral("The category's entries could not be read: %1").arg(exception.message()));
            }
            // Only while the category is the one shown (the sheet selected it).
            if (selectedSourceListRow() == indexOfCategory(category) + kFirstCategoryRow &&
                indexOfCategory(category) >= 0) {
                const DMEntryPtr selected = m_selectedEntry;
                sortEntries(entries, sortDescriptors());
                setEntries(entries);
                reloadEntryList();
                bool stillThere = false;
                try {
                    stillThere = selected && selected->exists();
                } catch (const DatabaseException&) {
                }
                if (stillThere && indexOfEntry(selected) >= 0)
                    selectEntry(selected);
                else
                    _respondToEntrySelection();
            }
        }
    } else if (asNewObject) {
        // Exactly the category this sheet made, wherever it is listed now.
        const int index = indexOfCategory(category);
        if (index >= 0) {
            _performRemoveCategoriesAtIndexSet({index + kFirstCategoryRow}, false);
        } else {
            try {
                category->destroy();
            } catch (const RurureruException& exception) {
                QVLog(QStringLiteral("The cancelled category could not be removed: %1")
                          .arg(exception.message()));
            }
        }
    } else if (category->name() != previousName || category->image() != previousImage) {
        category->setName(previousName);
        category->setImage(previousImage);
        try {
            category->saveWithoutAssociations();
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("The category could not be restored: %1").arg(exception.message()));
        }
    }
    QVSession::sharedSession().endSession();
}

void EditWindowController::confirmRemoval(const QString& message, const QString& informative,
                                          const QString& deleteButton, std::function<void()> remove)
{
    auto* alert = new Alert(window());
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    // Cancel comes first and so answers Return.
    alert->addButton(tr("Cancel"));
    alert->addButton(deleteButton);
    QPointer<EditWindowController> self(this);
    alert->beginSheetModalForWindow(window(), [self, remove = std::move(remove)](int returnCode) {
        if (returnCode != ModalResponse::SecondButton)
            return;
        Dispatch::main([self, remove] {
            if (self && !self->isApplicationLocked())
                remove();
        });
    });
}

void EditWindowController::removeCategory()
{
    QPointer<EditWindowController> self(this);
    Dispatch::main([self] {
        if (!self || !self->m_categoriesView)
            return;
        const QList<int> rows = self->_targetIndexSetForTableView(self->m_categoriesView);
        if (rows.isEmpty()) {
            self->beep();
            return;
        }
        QList<DMCategoryPtr> targets;
        for (int row : rows) {
            const int index = row - kFirstCategoryRow;
            if (index < 0 || index >= self->m_categories.size()) {
                self->beep();
                return;
            }
            targets.append(self->m_categories.at(index));
        }
        const bool one = targets.size() == 1;
        const QString message =
            one ? tr("Are you sure you want to delete the '%1' category?").arg(targets.first()->name())
                : tr("Are you sure you want to delete the selected categories?");
        const QString informative = one ? tr("Deleting this category will cause all its data to be "
                                             "destroyed, including its entries and "
                                             "fields.")
                                        : tr("Deleting these categories will destroy all their data, "
                                             "including their entries and fields.");
        EditWindowController* controller = self;
        controller->confirmRemoval(message, informative,
                                   one ? tr("Delete Category") : tr("Delete Categories"), [self, targets] {
                                       // The categories the user saw, wherever a reload has moved them
                                       // meanwhile.
                                       QList<int> current;
                                       for (const DMCategoryPtr& category : targets) {
                                           const int index = self->indexOfCategory(category);
                                           if (index >= 0)
                                               current.append(index + kFirstCategoryRow);
                                       }
                                       self->performRemoveCategoriesAtIndexSet(current);
                                   });
    });
}

void EditWindowController::performRemoveCategoriesAtIndexSet(const QList<int>& rows)
{
    _performRemoveCategoriesAtIndexSet(rows, true);
}

void EditWindowController::_performRemoveCategoriesAtIndexSet(const QList<int>& rows, bool endSession)
{
    if (rows.isEmpty()) {
        beep();
        return;
    }
    QList<DMCategoryPtr> doomed;
    for (int row : rows) {
        const int index = row - kFirstCategoryRow;
        if (index < 0 || index >= m_categories.size())
            return;
        if (!containsKey(doomed, m_categories.at(index)->key()))
            doomed.append(m_categories.at(index));
    }
    auto operation = std::make_shared<BlockingOperation>(*this);
    if (m_isEditing)
        endEditing();
    const int firstRow = *std::min_element(rows.begin(), rows.end());

    // The data model removes each category's records with it.
    auto destruction = std::make_shared<Destruction>();
    DispatchGroup group;
    destroyInGroup(doomed, destruction, group);
    QPointer<EditWindowController> self(this);
    group.notify(
        Dispatch::mainQueue(), [self, operation, doomed, destruction, firstRow, endSession]() mutable {
            operation.reset();
            // A lock meanwhile has emptied the lists.
            if (!self || self->isApplicationLocked())
                return;
            EditWindowController& controller = *self;
            controller.m_selectedEntry.reset();
            QList<int> indexes;
            QStringList destroyedKeys;
            for (const DMCategoryPtr& category : std::as_const(doomed)) {
                if (destruction->failedKeys.contains(category->key()))
                    continue;
                destroyedKeys.append(category->key());
                const int index = controller.indexOfCategory(category);
                if (index >= 0)
                    indexes.append(index);
            }
            controller.removeCategoriesAtIndexes(indexes);
            QVStatisticsMessenger::postAction(QVStatisticsActionRemoveCategories);
            if (endSession)
                QVSession::sharedSession().endSession();
            controller.selectCategory(firstRow - 1);
            const int selected = controller.selectedSourceListRow();
            if (!controller.m_categories.isEmpty() && selected <= CategoriesHeadingRow)
                controller.selectCategory(kFirstCategoryRow);
            else if (controller.m_categories.isEmpty() && selected < 0)
                // Not the heading: the destroyed records would stay listed.
                controller.selectCategory(FavoritesRow);
            // A smart group that still lists records of a destroyed category reads its records again.
            const bool staleList =
                std::any_of(
                    controller.m_entries.begin(), controller.m_entries.end(),
                    [&](const DMEntryPtr& entry) { return destroyedKeys.contains(entry->category_id()); }) ||
                std::any_of(controller.m_historyList.begin(), controller.m_historyList.end(),
                            [&](const HistoryListItem& item) {
                                return item.entry && destroyedKeys.contains(item.entry->category_id());
                            });
            if (staleList)
                controller._respondToCategorySelection();
            else
                controller.syncSelectedEntry();
            if (!destruction->failedKeys.isEmpty())
                controller.showRecordActionError(controller.tr("Some categories could not be deleted."),
                                                 destruction->firstError);
        });
}

// ---------------------------------------------------------------------------------------------
// Adding entries and notes

void EditWindowController::addEntry()
{
    m_newRecordType = DMEntryTypeEntry;
    _beginAddingNewEntryOfType(DMEntryTypeEntry);
}

void EditWindowController::addNote()
{
    m_newRecordType = DMEntryTypeNote;
    _beginAddingNewEntryOfType(DMEntryTypeNote);
}

void EditWindowController::_beginAddingNewEntryOfType(int recordType)
{
    if (m_isEditing)
        endEditing();
    const int row = selectedSourceListRow();
    DMCategoryPtr category = categoryAtSourceRow(row);
    if (category) {
        // A category row is selected: the record goes there.
    } else if (m_categories.isEmpty()) {
        category = DMCategory::create(tr("New Category"));
        try {
            category->saveWithoutAssociations();
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("The new category could not be saved: %1").arg(exception.message()));
            showRecordActionError(tr("The category could not be created."), exception.message());
            return;
        }
        const int categoryRow = _insertCategory(category);
        if (!(row == JournalRow && recordType == DMEntryTypeNote))
            selectCategory(categoryRow);
    } else if (m_categories.size() == 1) {
        category = m_categories.first();
    } else {
        _promptForCategorySelection();
        return;
    }
    _finishAddingNewEntryOfType(recordType, category);
}

void EditWindowController::_finishAddingNewEntryOfType(int recordType, const DMCategoryPtr& category)
{
    if (!category)
        return;
    DMEntryPtr entry = DMEntry::create(recordType);
    // By key: the category is handed the list holding the entry, and must not be held back by it.
    entry->setCategory_id(category->key());
    const int categoryRow = indexOfCategory(category) + kFirstCategoryRow;
    if (recordType == DMEntryTypeNote) {
        entry->setName(QString());
        if (selectedSourceListRow() != JournalRow)
            selectCategory(categoryRow);
    } else {
        entry->setName(tr("New Entry"));
        selectCategory(categoryRow);
    }
    entry->setEndSessionWhenSaving(false);
    try {
        entry->save();
    } catch (const RurureruException& exception) {
        entry->setEndSessionWhenSaving(true);
        QVLog(QStringLiteral("The new record could not be saved: %1").arg(exception.message()));
        showRecordActionError(recordType == DMEntryTypeNote ? tr("The note could not be created.")
                                                            : tr("The entry could not be created."),
                              exception.message());
        return;
    }
    entry->setEndSessionWhenSaving(true);

    // Where the sorted list puts it; the list may be History's or a search's, which show it not.
    QList<DMEntryPtr> sorted = m_entries;
    sorted.prepend(entry);
    sortEntries(sorted, sortDescriptors());
    const int index = int(std::find(sorted.begin(), sorted.end(), entry) - sorted.begin());
    insertObjectInEntriesAtIndex(entry, index);
    DMCategoryMembership::addEntry(category, entry);
    selectEntry(entry);

    QPointer<EditWindowController> self(this);
    Dispatch::main([self, entry, recordType] {
        if (!self || self->isApplicationLocked() || self->m_selectedEntry != entry)
            return;
        if (!self->m_isEditing)
            self->editEntry();
        if (recordType == DMEntryTypeNote) {
            QVStatisticsMessenger::postAction(QVStatisticsActionNewNote);
        } else {
            self->editorFor(entry)->makeDefaultFirstResponder();
            QVStatisticsMessenger::postAction(QVStatisticsActionNewEntry);
        }
    });
}

// ---------------------------------------------------------------------------------------------
// The category prompt and Move

QKSelectCategorySheetController* EditWindowController::chooseCategorySheetController()
{
    if (!m_chooseCategorySheetController) {
        m_chooseCategorySheetController = new QKSelectCategorySheetController(this);
        m_chooseCategorySheetController->setChooseAction([this] { chooseCategory(); });
        m_chooseCategorySheetController->setCancelAction([this] { cancelChooseCategory(); });
    }
    return m_chooseCategorySheetController;
}

void EditWindowController::_promptForCategorySelection()
{
    _promptForCategorySelectionIncludingSelectedCategory(true);
}

void EditWindowController::_promptForCategorySelectionIncludingSelectedCategory(bool includeSelectedCategory)
{
    QKSelectCategorySheetController* prompt = chooseCategorySheetController();
    QList<DMCategoryPtr> offered;
    const int selectedIndex = selectedSourceListRow() - kFirstCategoryRow;
    for (qsizetype i = 0; i < m_categories.size(); ++i)
        if (includeSelectedCategory || i != selectedIndex)
            offered.append(m_categories.at(i));
    if (offered.isEmpty()) {
        // No other category to choose.
        m_entriesToMove.clear();
        beep();
        return;
    }
    QDialog* sheet = prompt->sheet();
    if (SheetManager::shared().sheetParent(sheet))
        return; // already up
    prompt->setCategories(offered);
    QPointer<EditWindowController> self(this);
    SheetManager::shared().beginSheet(sheet, window(), [self](int returnCode) {
        // Escape or the lock: as Cancel, a later prompt for a new record moves nothing.
        if (self && returnCode != ModalResponse::OK)
            self->m_entriesToMove.clear();
    });
}

void EditWindowController::chooseCategory()
{
    QKSelectCategorySheetController* prompt = chooseCategorySheetController();
    const QString key = prompt->selectedCategoryKey();
    SheetManager::shared().endSheet(prompt->sheet(), ModalResponse::OK);
    const int targetIndex = key.isEmpty() ? -1 : [&] {
        for (qsizetype i = 0; i < m_categories.size(); ++i)
            if (m_categories.at(i)->key() == key)
                return int(i);
        return -1;
    }();
    const QList<DMEntryPtr> moving = m_entriesToMove;
    m_entriesToMove.clear();
    if (targetIndex < 0) {
        // Deleted while the prompt was up.
        beep();
        return;
    }
    const DMCategoryPtr target = m_categories.at(targetIndex);
    if (moving.isEmpty()) {
        _finishAddingNewEntryOfType(m_newRecordType, target);
        return;
    }

    const int firstIndex = indexOfEntry(moving.first());
    const int selectedRow = m_entriesView->selectedRow();
    const int sourceRow = selectedSourceListRow();
    const bool categoryShown = !isSearching() && sourceRow >= kFirstCategoryRow;
    const DMCategoryPtr shown = categoryShown ? categoryAtSourceRow(sourceRow) : nullptr;
    const DMCategoryMembership::MoveOutcome outcome =
        DMCategoryMembership::moveEntries(moving, target, shown);
    if (categoryShown) {
        QList<int> leaving;
        for (const DMEntryPtr& entry : outcome.moved) {
            const int index = indexOfEntry(entry);
            if (index >= 0)
                leaving.append(index);
        }
        removeEntriesAtIndexes(leaving, EntryList::Entries);
    }
    reloadEntryList();

    if (categoryShown) {
        const int count = countForEntriesList();
        if (count == 0)
            showEmptySelectionView();
        else
            m_entriesView->selectRow(std::clamp(firstIndex, 0, count - 1));
    } else {
        m_entriesView->selectRow(selectedRow);
    }
    syncSelectedEntry();
    if (outcome.failed > 0)
        showRecordActionError(tr("Some entries could not be moved."), outcome.firstError);
}

void EditWindowController::cancelChooseCategory()
{
    QKSelectCategorySheetController* prompt = chooseCategorySheetController();
    m_entriesToMove.clear();
    SheetManager::shared().endSheet(prompt->sheet(), ModalResponse::Cancel);
}

// ---------------------------------------------------------------------------------------------
// Deleting records and favourites

QList<DMEntryPtr> EditWindowController::entriesAtListIndexes(const QList<int>& indexes) const
{
    // History lists a record once per day it was used: act on it once.
    QList<DMEntryPtr> records;
    for (const DMEntryPtr& entry : entriesAtIndexes(indexes))
        if (!containsKey(records, entry->key()))
            records.append(entry);
    return records;
}

int EditWindowController::listIndexOfEntry(const DMEntryPtr& entry) const
{
    if (!entry)
        return -1;
    if (shownEntryList() == EntryList::Entries)
        return indexOfEntry(entry);
    for (qsizetype i = 0; i < m_historyList.size(); ++i)
        if (m_historyList.at(i).entry && m_historyList.at(i).entry->key() == entry->key())
            return int(i);
    return -1;
}

void EditWindowController::selectEntryListRowNear(int row)
{
    const int rows = m_entriesView && m_entriesView->model() ? m_entriesView->model()->rowCount() : 0;
    row = std::min(row, rows - 1);
    // Headings (the search row, History's titles) are never selected: the nearest record row.
    for (int candidate = row; candidate >= 0 && candidate < rows; ++candidate)
        if (!isGroupRow(m_entriesView, candidate)) {
            m_entriesView->selectRow(candidate);
            return;
        }
    for (int candidate = row - 1; candidate >= 0; --candidate)
        if (!isGroupRow(m_entriesView, candidate)) {
            m_entriesView->selectRow(candidate);
            return;
        }
    showEmptySelectionView();
}

void EditWindowController::syncSelectedEntry()
{
    if (m_entriesView && m_selectedEntry != entryAtEntryListRow(m_entriesView->selectedRow()))
        _respondToEntrySelection();
}

void EditWindowController::removeEntry()
{
    if (!m_entriesView)
        return;
    const QList<int> targets = _targetIndexSetForTableView(m_entriesView);
    if (targets.isEmpty()) {
        beep();
        return;
    }
    QString message;
    QString informative;
    QString button;
    if (targets.size() == 1) {
        const int index = targets.first();
        const int count =
            int(shownEntryList() == EntryList::History ? m_historyList.size() : m_entries.size());
        const DMEntryPtr entry = index < count ? entriesAtListIndexes({index}).value(0) : nullptr;
        if (!entry) {
            QVLog(QStringLiteral("Out of bounds index in removeEntry %1").arg(index));
            beep();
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
    const QList<DMEntryPtr> records = entriesAtListIndexes(targets);
    QPointer<EditWindowController> self(this);
    confirmRemoval(message, informative, button, [self, records] {
        // The records the user saw, wherever a reload has moved them meanwhile.
        QList<int> current;
        for (const DMEntryPtr& entry : records) {
            const int index = self->listIndexOfEntry(entry);
            if (index >= 0)
                current.append(index);
        }
        self->performRemoveEntriesAtIndexSet(current);
    });
}

void EditWindowController::performRemoveEntriesAtIndexSet(const QList<int>& indexes)
{
    if (indexes.isEmpty()) {
        beep();
        return;
    }
    auto operation = std::make_shared<BlockingOperation>(*this);
    const int rowToReselect = *std::min_element(indexes.begin(), indexes.end()) + (isSearching() ? 1 : 0);
    const DMEntryPtr previouslySelected = m_selectedEntry;
    const EntryList list = shownEntryList();
    const int count = int(list == EntryList::History ? m_historyList.size() : m_entries.size());
    QList<DMEntryPtr> doomed;
    for (int index : indexes) {
        if (index < 0 || index >= count) {
            QVLog(QStringLiteral("Out of bounds index within peformRemoveEntriesAtIndexSet %1").arg(index));
            continue;
        }
        // History's section titles hold no record.
        const DMEntryPtr entry = entriesAtListIndexes({index}).value(0);
        if (entry && !containsKey(doomed, entry->key()))
            doomed.append(entry);
    }

    auto destruction = std::make_shared<Destruction>();
    DispatchGroup group;
    destroyInGroup(doomed, destruction, group);
    QPointer<EditWindowController> self(this);
    group.notify(Dispatch::mainQueue(),
                 [self, operation, doomed, destruction, rowToReselect, previouslySelected, list]() mutable {
                     operation.reset();
                     if (!self || self->isApplicationLocked())
                         return;
                     EditWindowController& controller = *self;
                     if (previouslySelected && !destruction->failedKeys.contains(previouslySelected->key())) {
                         for (int kind = DMEntryTypeEntry; kind <= DMEntryTypeImage; ++kind) {
                             RecordEditor* editor = controller.recordEditor(kind);
                             if (editor->entry() && editor->entry()->key() == previouslySelected->key())
                                 editor->setEntry(nullptr);
                         }
                     }
                     controller.m_selectedEntry.reset();
                     QList<int> removed;
                     QStringList deletedKeys;
                     for (const DMEntryPtr& entry : std::as_const(doomed)) {
                         if (destruction->failedKeys.contains(entry->key()))
                             continue;
                         deletedKeys.append(entry->key());
                         const int index = controller.listIndexOfEntry(entry);
                         if (index >= 0 && controller.shownEntryList() == list)
                             removed.append(index);
                     }
                     controller.removeEntriesAtIndexes(removed, list);
                     if (rowToReselect >= 1)
                         controller.selectEntryListRowNear(rowToReselect - 1);
                     else if (controller.countForEntriesList() > 0)
                         controller.selectEntryListRowNear(0);
                     else
                         controller.showEmptySelectionView();
                     controller.syncSelectedEntry();
                     // The model forgets them in every category, not only the one shown.
                     for (const DMCategoryPtr& category : std::as_const(controller.m_categories))
                         DMCategoryMembership::removeEntries(category, deletedKeys);
                     QVStatisticsMessenger::postAction(QVStatisticsActionRemoveEntries);
                     QVSession::sharedSession().endSession();
                     if (!destruction->failedKeys.isEmpty())
                         controller.showRecordActionError(controller.tr("Some entries could not be deleted."),
                                                          destruction->firstError);
                 });
}

void EditWindowController::toggleFavoriteStatus()
{
    if (!m_entriesView)
        return;
    const QList<int> targets = _targetIndexSetForTableView(m_entriesView);
    if (targets.isEmpty())
        return;
    // Taken first: un-marking a record in Favorites takes it out of the list being walked.
    const QList<DMEntryPtr> records = entriesAtListIndexes(targets);
    QString firstError;
    for (const DMEntryPtr& entry : records) {
        try {
            entry->updateAttribute(QStringLiteral("is_favorite"), !entry->is_favorite(), true);
        } catch (const RurureruException& exception) {
            if (firstError.isEmpty())
                firstError = exception.message();
        }
    }
    QVStatisticsMessenger::postAction(QVStatisticsActionToggleFavorite);
    if (!firstError.isEmpty())
        showRecordActionError(tr("Some favourite marks could not be changed."), firstError);
}

void EditWindowController::showRecordActionError(const QString& message, const QString& details)
{
    QVLog(QStringLiteral("%1 %2").arg(message, details));
    auto* alert = new Alert(window());
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(details);
    alert->addButton(tr("OK"));
    alert->beginSheetModalForWindow(window(), {});
}

} // namespace rr
