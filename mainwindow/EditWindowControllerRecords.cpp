// The main window's category sheet. Adding, moving and deleting records and categories and the
// favourite marks are done by MainWindowRecordActions, edit mode by MainWindowEditMode.
#include "mainwindow/EditWindowController.h"

#include "editing/QKEditCategorySheetController.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "mainwindow/QKListModels.h"
#include "mainwindow/QKSelectCategorySheetController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SheetManager.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTableWidget>
#include <algorithm>

namespace rr {

// ---------------------------------------------------------------------------------------------
// Edit mode (MainWindowEditMode)

// ---------------------------------------------------------------------------------------------
// Categories

QKEditCategorySheetController* EditWindowController::editCategorySheetController()
{
    // Made on first use and then kept, so one controller serves one category after another. This
    // is why categorySheetInUse has to be asked before a new sheet begins.
    if (!m_editCategorySheetController)
        m_editCategorySheetController = new QKEditCategorySheetController(this);
    return m_editCategorySheetController;
}

// Asking creates nothing: the controller and its window are tested for existence before the window
// is used. A sheet counts as in use while the sheet manager knows a parent for it.
bool EditWindowController::categorySheetInUse()
{
    // One category at a time: a second sheet would never end, and its category never be settled.
    return m_editCategorySheetController && m_editCategorySheetController->isWindowLoaded() &&
           SheetManager::shared().sheetParent(static_cast<QDialog*>(m_editCategorySheetController->window()));
}

// Returns a row of the source list, which insertCategory passes straight to selectCategory, and
// not an index into the categories.
int EditWindowController::_insertCategory(const DMCategoryPtr& category)
{
    return m_lists.insertCategoryInOrder(category);
}

void EditWindowController::insertCategory(const DMCategoryPtr& category)
{
    selectCategory(_insertCategory(category));
}

// Waits for a session, then creates and saves an empty category, lists it and opens the sheet on
// it. OK keeps it; Cancel has categorySheetDidEnd remove it again.
void EditWindowController::addCategory()
{
    if (isEditing())
        endEditing();
    QPointer<EditWindowController> self(this);
    QVSessionWaiter::waitWithWindow(window(), tr("Add Category"), [self] {
        Dispatch::main([self] {
            // The wait can outlast the window or the unlocked state, so both are tested again here
            // before a category is created.
            if (!self || self->isApplicationLocked())
                return;
            // Two quick commands can both be waiting. The first opens its sheet, and the second
            // stops here, before it has saved a category that no sheet would look after.
            if (self->categorySheetInUse()) {
                self->beep();
                return;
            }
            // Saved before the sheet and destroyed again on Cancel: no transaction stays open while
            // the user types.
            DMCategoryPtr category = DMCategory::create(QString());
            // A save would otherwise end the session that the sheet still needs.
            // categorySheetDidEnd switches this back on and ends the session itself.
            category->setEndSessionWhenSaving(false);
            try {
                // If the save fails, the category is in no list and no sheet has been opened, so
                // reporting the error and returning leaves nothing to undo.
                category->saveWithoutAssociations();
            } catch (const RurureruException& exception) {
                QVLog(QStringLiteral("The new category could not be saved: %1").arg(exception.message()));
                self->showRecordActionError(tr("The category could not be created."), exception.message());
                return;
            }
            // Listed and selected before the sheet begins, so that categorySheetDidEnd can find
            // the category in the list when the user cancels.
            self->insertCategory(category);
            self->beginCategorySheet(category, true);
        });
    });
}

void EditWindowController::editCategory()
{
    editCategory(nullptr, false);
}

// Edits the clicked category if the click fell on an unselected row, as with a context menu, and
// otherwise the selected one. With asNewObject set, Cancel removes the category instead of
// restoring it.
void EditWindowController::editCategory(QObject* sender, bool asNewObject)
{
    (void)sender;
    // Turns a row into an index. If the first category were at row 5, row 7 would give index 2,
    // while any row before 5 would give a negative index, which the range check below turns away.
    int index = selectedSourceListRow() - kFirstCategoryRow;
    const int clicked = m_categoriesView ? m_categoriesView->clickedRow() : -1;
    if (clicked >= 0 && !m_categoriesView->isRowSelected(clicked)) {
        index = clicked - kFirstCategoryRow;
        // The selection moves only to a real category. A click on one of the rows before them
        // leaves it alone and ends at the range check.
        if (index >= 0 && index < categories().size())
            selectCategory(clicked);
    }
    if (index < 0 || index >= categories().size()) {
        QVLog(QStringLiteral("Out of bounds index in editCategory %1").arg(index));
        return;
    }
    if (categorySheetInUse()) {
        beep();
        return;
    }
    beginCategorySheet(categories().at(index), asNewObject);
}

void EditWindowController::beginCategorySheet(const DMCategoryPtr& category, bool asNewObject)
{
    QKEditCategorySheetController* sheet = editCategorySheetController();
    // Set here as well because a category that comes from editCategory has not passed through
    // addCategory.
    category->setEndSessionWhenSaving(false);
    // The name and image are noted before the sheet receives the category, since the sheet works
    // on this same object. They are what Cancel goes back to and how a rename is noticed.
    const QString previousName = category->name();
    const QString previousImage = category->image();
    sheet->setCategory(category);
    sheet->setEditingMode(asNewObject ? QKEditCategorySheetController::NewCategoryMode
                                      : QKEditCategorySheetController::ExistingCategoryMode);
    QPointer<EditWindowController> self(this);
    // Returns while the sheet is still open; the rest happens in the callback. The captured
    // pointer keeps the category for that moment, even if the lists have been reloaded by then.
    SheetManager::shared().beginSheet(
        static_cast<QDialog*>(sheet->window()), window(),
        [self, category, asNewObject, previousName, previousImage](int returnCode) {
            if (self)
                self->categorySheetDidEnd(category, asNewObject, returnCode, previousName, previousImage);
        });
    // Counted when the sheet opens, so a sheet that is cancelled later is counted too.
    QVStatisticsMessenger::postAction(asNewObject ? QVStatisticsActionNewCategory
                                                  : QVStatisticsActionEditCategory);
}

// Settles the category once the sheet has closed. OK refreshes the entry list after a rename,
// Cancel on a new category removes it, and Cancel on an existing one puts back its name and image.
// All three then end the session.
void EditWindowController::categorySheetDidEnd(const DMCategoryPtr& category, bool asNewObject,
                                               int returnCode, const QString& previousName,
                                               const QString& previousImage)
{
    category->setEndSessionWhenSaving(true);
    if (returnCode == ModalResponse::OK) {
        // A change of image alone does not touch the entry list, so only a new name leads to the
        // reload. The lock is tested because the entries have to be read from the database.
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
            if (selectedSourceListRow() == m_lists.indexOfCategory(category) + kFirstCategoryRow &&
                m_lists.indexOfCategory(category) >= 0) {
                // Taken before the list is replaced, because the reload below can lose the
                // selection.
                const DMEntryPtr selected = selectedEntry();
                sortEntries(entries, sortDescriptors());
                setEntries(entries);
                m_lists.reloadEntryList();
                bool stillThere = false;
                try {
                    // The lookup can throw. The record then counts as gone, and the list is still
                    // brought up to date.
                    stillThere = selected && selected->exists();
                } catch (const DatabaseException&) {
                }
                // The record must exist in the database and be in the new list to be selected
                // again. If not, the window responds to whatever selection is left, so that the
                // detail pane does not keep showing the old record.
                if (stillThere && m_lists.indexOfEntry(selected) >= 0)
                    selectEntry(selected);
                else
                    _respondToEntrySelection();
            }
        }
    } else if (asNewObject) {
        // Exactly the category this sheet made, wherever it is listed now.
        const int index = m_lists.indexOfCategory(category);
        // The index is negative when the category is not in the list.
        if (index >= 0) {
            // The remove function takes rows, so index 2 is passed as 2 + kFirstCategoryRow. The
            // false keeps it from ending the session, which is done once at the end of this
            // function.
            _performRemoveCategoriesAtIndexSet({index + kFirstCategoryRow}, false);
        } else {
            try {
                // The category was saved before the sheet opened, so it exists in the database
                // even when no list holds it, and it is destroyed directly.
                category->destroy();
            } catch (const RurureruException& exception) {
                QVLog(QStringLiteral("The cancelled category could not be removed: %1")
                          .arg(exception.message()));
            }
        }
    } else if (category->name() != previousName || category->image() != previousImage) {
        // The sheet may have changed the object that the lists share, so the old values are put
        // back in memory first and then saved. If nothing was changed, this branch is skipped and
        // nothing is written.
        category->setName(previousName);
        category->setImage(previousImage);
        try {
            category->saveWithoutAssociations();
        } catch (const RurureruException& exception) {
            QVLog(QStringLiteral("The category could not be restored: %1").arg(exception.message()));
        }
    }
    // None of the branches returns early, so the session that was kept open for the sheet ends
    // here whichever way it was closed.
    QVSession::sharedSession().endSession();
}

void EditWindowController::removeCategory()
{
    m_recordActions.removeCategory();
}

// The form for a removal that stands alone, which lets the session end with it. The variant below
// leaves that choice to a caller with more work to do.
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

// Reports a failure twice, in the log and in an alert on the window. It does not wait for the
// user, so a caller has to return by itself afterwards.
void EditWindowController::showRecordActionError(const QString& message, const QString& details)
{
    // Both texts go into one arg call, which fills the places in a single pass. With two chained
    // calls, a %2 or similar inside the message would be taken for a place to fill.
    QVLog(QStringLiteral("%1 %2").arg(message, details));
    auto* alert = new Alert(window());
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(details);
    alert->addButton(tr("OK"));
    alert->beginSheetModalForWindow(window(), {});
}

} // namespace rr
