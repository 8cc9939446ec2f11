// The main window's record editors, edit mode and category sheet. Adding, moving and deleting
// records and categories and the favourite marks are done by MainWindowRecordActions.
#include "mainwindow/EditWindowController.h"

#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"

#include "editing/QKEditCategorySheetController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/QKListModels.h"
#include "mainwindow/QKSelectCategorySheetController.h"
#include "platform/foundation/Dispatch.h"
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
    return m_lists.insertCategoryInOrder(category);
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

void EditWindowController::removeCategory()
{
    m_recordActions.removeCategory();
}

void EditWindowController::performRemoveCategoriesAtIndexSet(const QList<int>& rows)
{
    _performRemoveCategoriesAtIndexSet(rows, true);
}

void EditWindowController::_performRemoveCategoriesAtIndexSet(const QList<int>& rows, bool endSession)
{
    m_recordActions.performRemoveCategoriesAtIndexSet(rows, endSession);
}

// ---------------------------------------------------------------------------------------------
// Adding entries and notes (MainWindowRecordActions)

void EditWindowController::addEntry()
{
    m_recordActions.addEntry();
}

void EditWindowController::addNote()
{
    m_recordActions.addNote();
}

void EditWindowController::_beginAddingNewEntryOfType(int recordType)
{
    m_recordActions.beginAddingNewEntryOfType(recordType);
}

void EditWindowController::_finishAddingNewEntryOfType(int recordType, const DMCategoryPtr& category)
{
    m_recordActions.finishAddingNewEntryOfType(recordType, category);
}

// ---------------------------------------------------------------------------------------------
// The category prompt and Move (MainWindowRecordActions)

QKSelectCategorySheetController* EditWindowController::chooseCategorySheetController()
{
    return m_recordActions.chooseCategorySheetController();
}

void EditWindowController::_promptForCategorySelection()
{
    m_recordActions.promptForCategorySelection(true);
}

void EditWindowController::_promptForCategorySelectionIncludingSelectedCategory(bool includeSelectedCategory)
{
    m_recordActions.promptForCategorySelection(includeSelectedCategory);
}

void EditWindowController::chooseCategory()
{
    m_recordActions.chooseCategory();
}

void EditWindowController::cancelChooseCategory()
{
    m_recordActions.cancelChooseCategory();
}

// ---------------------------------------------------------------------------------------------
// Deleting records and favourites (MainWindowRecordActions)

void EditWindowController::editNewRecord(const DMEntryPtr& entry)
{
    if (!m_isEditing)
        editEntry();
    if (entry->type() != DMEntryTypeNote)
        editorFor(entry)->makeDefaultFirstResponder();
}

void EditWindowController::forgetShownRecord(const DMEntryPtr& deleted)
{
    if (deleted) {
        for (int kind = DMEntryTypeEntry; kind <= DMEntryTypeImage; ++kind) {
            RecordEditor* editor = recordEditor(kind);
            if (editor->entry() && editor->entry()->key() == deleted->key())
                editor->setEntry(nullptr);
        }
    }
    m_selectedEntry.reset();
}

void EditWindowController::syncSelectedEntry()
{
    m_recordActions.syncSelectedEntry();
}

void EditWindowController::removeEntry()
{
    m_recordActions.removeEntry();
}

void EditWindowController::performRemoveEntriesAtIndexSet(const QList<int>& indexes)
{
    m_recordActions.performRemoveEntriesAtIndexSet(indexes);
}

void EditWindowController::toggleFavoriteStatus()
{
    m_recordActions.toggleFavoriteStatus();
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
