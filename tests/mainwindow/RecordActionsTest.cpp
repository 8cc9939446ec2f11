/*
 * Drives a logged-in main window through its commands for categories and records, then compares
 * the window's lists with what is read back from the vault. A command may open an alert, answered
 * by a prepared script, or a sheet, whose controls the tests click. Deferred events and database
 * work have to finish before results are compared, so tests pump the event loop or wait for a
 * condition first. A counting lock control shows whether a blocking operation that stopped the
 * auto-lock timer also started it again. Where edit mode is tested, a fake editor can replace the
 * real one to choose when a save is reported.
 */
#include "editing/IconSelectorViewController.h"
#include "editing/QKEditCategorySheetController.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/QKSelectCategorySheetController.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/SheetManager.h"
#include "platform/ui/UndoManager.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Banking (Current account, Savings), Notes (a note) and Passwords (My Website, a favourite):
// source rows 5, 6 and 7.
constexpr int kFirstCategory = 5;
// The category at index i of categories() sits at row kFirstCategory + i, so these rows hold only
// while the seeded names keep their order. Once Banking is deleted, row 5 means Notes.
constexpr int kBankingRow = 5;
constexpr int kPasswordsRow = 7;

// Keeps the order of the list, so comparing the result with ElementsAre also checks how the window
// sorted it. It works for categories and entries alike because it needs nothing but name().
template <typename Record> QStringList namesOf(const QList<std::shared_ptr<Record>>& records)
{
    QStringList names;
    for (const auto& record : records)
        names << record->name();
    return names;
}

// An editor of notes or images for the window to drive; it saves at once or reports later.
class FakeEditor : public MainWindowEditMode::RecordEditor {
  public:
    // The two flags give three behaviours: (true, false) reports from inside stopEditing(), (true,
    // true) waits until the test calls report(), and with reportsSaving false no report is made at
    // all.
    FakeEditor(EditWindowController& window, bool reportsSaving, bool reportsLater)
        : m_window(window), m_reports(reportsSaving), m_later(reportsLater)
    {
    }
    bool isEditing() const override { return editing; }
    void startEditing() override { editing = true; }
    // The state changes before the report goes out, because the report calls straight back into
    // the window, which must then already find this editor out of editing.
    void stopEditing() override
    {
        editing = false;
        ++saves;
        if (m_reports && !m_later)
            m_window.editingViewControllerDidFinishSavingEntry(nullptr, shown);
        // True just for an editor built with (true, true): the save is counted, but the window has
        // not heard of it until report() is called.
        pendingReport = m_reports && m_later;
    }
    bool reportsSaving() const override { return m_reports; }
    // As the note editor: saves, then runs the block after the current event.
    void endEditingWithCompletion(std::function<void()> completion) override
    {
        // An editor that reports at once does so here, before the block has run. The block itself
        // is queued, so a test has to process events before it can expect the call.
        stopEditing();
        QMetaObject::invokeMethod(
            qApp, [completion] { completion(); }, Qt::QueuedConnection);
    }
    DMEntryPtr entry() const override { return shown; }
    void setEntry(const DMEntryPtr& entry) override { shown = entry; }
    // Plays the late end of a save. It calls into the window through a reference, so the window's
    // controller must still exist.
    void report()
    {
        pendingReport = false;
        m_window.editingViewControllerDidFinishSavingEntry(nullptr, shown);
    }

    bool editing = false;
    bool pendingReport = false;
    int saves = 0;
    // The record the window handed over through setEntry(); the same one goes back with the
    // report.
    DMEntryPtr shown;

  private:
    EditWindowController& m_window;
    bool m_reports;
    bool m_later;
};

// Every test starts with four records: Current account, Savings, the note and My Website. Expected
// totals such as 4, or 2 after Banking is deleted, follow from that.
class RecordActions : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Installed before the login, so the counters cover what the window does from the start
        // and their totals can be compared at the end of a test.
        controller().setApplicationLockControl(&lockControl);
        // The handler is set on the class, not on one window, and the lambda captures this
        // fixture. TearDown must therefore replace it before the fixture goes away.
        EditWindowController::setBeepHandler([this] { ++beeps; });
        window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        // A fatal failure in SetUp makes the test framework skip the test body, though TearDown
        // still runs.
        ASSERT_FALSE(controller().isShowingLoginView());
        addCategory("Notes", DMEntryTypeNote, "Welcome to Rurureru!", false);
        addCategory("Passwords", DMEntryTypeEntry, "My Website", true);
        // The records above were saved through the model classes, behind the window's back, so its
        // lists have to be loaded again before rows 6 and 7 can be used.
        controller().reloadData();
        ASSERT_THAT(namesOf(controller().categories()), ElementsAre("Banking", "Notes", "Passwords"));
    }

    void TearDown() override
    {
        // The sheet manager is shared by all tests in the process. A sheet left open by a test
        // that stopped early must not remain for the next one.
        SheetManager::shared().orderOutAllSheets();
        // One test destroys the controller itself, so there may be nothing left to detach from.
        if (window.controller)
            controller().setApplicationLockControl(nullptr);
        EditWindowController::setBeepHandler({});
    }

    // Dereferences without a check, so it must not be used once a test has reset
    // window.controller.
    EditWindowController& controller() { return *window.controller; }
    QMainWindow* mainWindow() { return static_cast<QMainWindow*>(controller().window()); }
    QDialog* shownSheet() { return SheetManager::shared().attachedSheet(mainWindow()); }

    // Lets deferred steps, alert answers and the database queue's work finish.
    void settle()
    {
        // Handling one event can post another, such as an alert's answer that starts the next
        // step, hence several passes instead of one.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // The wait ends when the window is no longer blocked; the passes after it deliver what the
        // finished work posted. A failure here returns from settle() only, and the calling test
        // goes on.
        ASSERT_TRUE(waitUntil([&] { return !controller().blockingOperationInProgress(); }));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // Writes directly to the vault opened by the login. The category is saved before the record
    // that points to it, so the record is not stored with a link to a category that does not exist
    // yet. The caller must reload the window.
    static void addCategory(const QString& name, int recordType, const QString& recordName, bool favorite)
    {
        auto category = DMCategory::create(name);
        category->save();
        auto record = DMEntry::create(recordType);
        record->setName(recordName);
        record->setCategory(category);
        record->setIs_favorite(favorite);
        record->save();
    }

    // Leaves only the named categories in the vault.
    void keepOnlyCategories(const QStringList& kept)
    {
        // Destroys through the model and not through the window's command, so no alert appears. An
        // empty list removes every category. The reload afterwards brings the window's rows back
        // in line with the vault.
        for (const DMCategoryPtr& category : DMCategory::getCategories())
            if (!kept.contains(category->name()))
                category->destroy();
        controller().reloadData();
    }

    // Rows are those of the table, which differ from indexes into entries() when the list has a
    // heading. The old selection is cleared once, then rows are added to it one by one, so {0, 1}
    // leaves both selected.
    void selectEntryRows(const QList<int>& rows)
    {
        QKTableView* list = controller().entriesView();
        list->clearSelection();
        for (int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Reads the vault's records instead of the window's list, so it shows what was really stored.
    // Sorting makes the expected order independent of the query; a nameless note comes first, as
    // in "", "My Website".
    static QStringList storedEntryNames(const QString& categoryName)
    {
        QStringList names;
        for (const DMEntryPtr& entry : DMEntry::getEntries())
            if (entry->category() && entry->category()->name() == categoryName)
                names << entry->name();
        names.sort();
        return names;
    }

    // Sorted for the same reason as the entry names, so a comparison says nothing about the
    // window's own order; namesOf(controller().categories()) checks that.
    static QStringList storedCategoryNames()
    {
        QStringList names = namesOf(DMCategory::getCategories());
        names.sort();
        return names;
    }

    // The vault refuses every change of that kind to a record, as a full or read-only disk would.
    void refuse(const char* change)
    {
        // Both %1 are replaced, so refuse("DELETE") creates refuse_DELETE, which runs before each
        // row is deleted and makes the statement fail. A temporary trigger belongs to the
        // connection that created it and is not written to the database file, so the refusal ends
        // with this connection.
        window.document.manager.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_%1 BEFORE %1 ON entries "
                                                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                                            .arg(QLatin1String(change)));
    }

    // Reads the choices in the order the popup offers them. The command that fills the prompt has
    // to run first.
    QStringList promptChoices()
    {
        QComboBox* popup = controller().recordActions().chooseCategorySheetController()->categoriesButton();
        QStringList choices;
        for (int i = 0; i < popup->count(); ++i)
            choices << popup->itemText(i);
        return choices;
    }

    // The name must be one the prompt offers: findText() gives -1 for an unknown name, and that
    // would leave the popup without a choice when OK is clicked.
    void chooseInPrompt(const QString& categoryName)
    {
        QKSelectCategorySheetController* prompt =
            controller().recordActions().chooseCategorySheetController();
        ASSERT_EQ(shownSheet(), prompt->sheet());
        prompt->categoriesButton()->setCurrentIndex(prompt->categoriesButton()->findText(categoryName));
        prompt->okButton()->click();
    }

    // Declared before the window, and so destroyed after it. A controller that is torn down can
    // still stop or start the timer, and the counters can be read afterwards.
    FakeLockControl lockControl;
    MainWindowUnderTest window;
    int beeps = 0;
};

// ---------------------------------------------------------------------------------------------
// Deleting categories

TEST_F(RecordActions, DeletingACategoryAsksFirstAndCancelKeepsIt)
{
    // Answers go by button position. Cancel is the first button of these alerts, so FirstButton
    // declines and SecondButton in the tests below confirms the deletion.
    AlertScript script{ModalResponse::FirstButton};
    controller().selectCategory(kBankingRow);
    controller().removeCategory();
    settle();

    ASSERT_EQ(script.shown().size(), 1);
    const ShownAlert& alert = script.shown().first();
    EXPECT_EQ(alert.style, Alert::Style::Critical);
    EXPECT_TRUE(alert.asSheet);
    EXPECT_EQ(alert.messageText, "Are you sure you want to delete the 'Banking' category?");
    EXPECT_EQ(
        alert.informativeText,
        "Deleting this category will cause all its data to be destroyed, including its entries and fields.");
    EXPECT_THAT(alert.buttonTitles, ElementsAre("Cancel", "Delete Category"));
    EXPECT_THAT(namesOf(controller().categories()), ElementsAre("Banking", "Notes", "Passwords"));
    EXPECT_THAT(storedEntryNames("Banking"), ElementsAre("Current account", "Savings"));
}

TEST_F(RecordActions, DeletingTheFirstCategoryDestroysItsEntriesAndSelectsTheNextCategory)
{
    AlertScript script{ModalResponse::SecondButton};
    controller().selectCategory(kBankingRow);
    // Taken before the command, so that the later comparison proves this deletion stopped the
    // timer and not some earlier operation.
    const int stopsBefore = lockControl.timerStops;
    controller().removeCategory();
    // The deletion finishes some time after the command returns, so the test waits for the list to
    // shrink from three to two before it looks at anything else.
    ASSERT_TRUE(waitUntil([&] { return controller().categories().size() == 2; }));
    settle();

    EXPECT_THAT(storedCategoryNames(), ElementsAre("Notes", "Passwords"));
    EXPECT_THAT(storedEntryNames("Banking"), IsEmpty());
    EXPECT_EQ(DMEntry::getEntries().size(), 2) << "only the other categories' records are left";
    // The row number is the same as before, but it now belongs to Notes, which moved up from row 6
    // to row 5.
    EXPECT_EQ(controller().selectedSourceListRow(), kFirstCategory);
    EXPECT_EQ(controller().entries().size(), 1);
    EXPECT_EQ(controller().entries().first()->name(), "Welcome to Rurureru!");
    EXPECT_GT(lockControl.timerStops, stopsBefore);
    EXPECT_EQ(lockControl.timerStarts, lockControl.timerStops) << "auto-lock runs again";
}

TEST_F(RecordActions, DeletingTheOnlyCategoryShowsFavoritesWithoutItsDestroyedRecords)
{
    keepOnlyCategories({"Banking"});
    controller().selectCategory(kBankingRow);
    // Stored as a favourite first, so the Favorites list would still show this record if it
    // outlived its category.
    controller().entries().first()->updateAttribute(QStringLiteral("is_favorite"), true);

    AlertScript script{ModalResponse::SecondButton};
    controller().removeCategory();
    ASSERT_TRUE(waitUntil([&] { return controller().categories().isEmpty(); }));
    settle();

    // No category is left for row 5, so the selection has to fall back to a row that always
    // exists.
    EXPECT_EQ(controller().selectedSourceListRow(), EditWindowController::FavoritesRow);
    EXPECT_THAT(controller().entries(), IsEmpty());
    EXPECT_EQ(controller().selectedEntry(), nullptr);
    // Empty for the whole vault: the records of Notes and Passwords already went with their
    // categories in keepOnlyCategories().
    EXPECT_THAT(DMEntry::getEntries(), IsEmpty());
}

TEST_F(RecordActions, CategoryCommandsWithoutACategoryRowOnlyBeep)
{
    // No answers are prepared because no alert is expected; the script is there to record one if
    // it appears.
    AlertScript script;
    controller().selectCategory(EditWindowController::FavoritesRow);
    controller().removeCategory();
    controller().editCategory();
    settle();
    EXPECT_EQ(beeps, 1) << "removeCategory beeps; editCategory only logs";
    EXPECT_THAT(script.shown(), IsEmpty());
    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_EQ(controller().categories().size(), 3);
}

// ---------------------------------------------------------------------------------------------
// Adding and editing categories

TEST_F(RecordActions, CancellingANewCategoryRemovesOnlyThatCategory)
{
    controller().addCategory();
    ASSERT_TRUE(waitUntil([&] { return shownSheet() != nullptr; }));
    QKEditCategorySheetController* sheet = controller().editCategorySheetController();
    ASSERT_EQ(shownSheet(), sheet->window());
    EXPECT_EQ(sheet->dismissButton()->text(), "Create Category");
    EXPECT_EQ(controller().categories().size(), 4);
    EXPECT_EQ(storedCategoryNames().size(), 4) << "the new category is stored before the sheet";
    // The new category takes row 5 and pushes the others down by one, which puts Passwords at row
    // 8, or kPasswordsRow + 1, for the selection below.
    EXPECT_EQ(controller().selectedSourceListRow(), kFirstCategory)
        << "the nameless category sorts first and is selected";

    // The selection moves to an existing category before the user cancels.
    controller().selectCategory(kPasswordsRow + 1);
    // Cancelling must remove the category the sheet was opened for, not the one selected now. If
    // it went by the selection, Passwords and its record would be lost, which the last checks
    // would show.
    sheet->nameField()->setText("Travel");
    sheet->cancelButton()->click();
    settle();

    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_THAT(namesOf(controller().categories()), ElementsAre("Banking", "Notes", "Passwords"));
    EXPECT_THAT(storedCategoryNames(), ElementsAre("Banking", "Notes", "Passwords"));
    EXPECT_THAT(storedEntryNames("Passwords"), ElementsAre("My Website"));
}

TEST_F(RecordActions, ConfirmingANewCategoryStoresItsNameAndIcon)
{
    controller().addCategory();
    ASSERT_TRUE(waitUntil([&] { return shownSheet() != nullptr; }));
    QKEditCategorySheetController* sheet = controller().editCategorySheetController();
    sheet->nameField()->setText("Travel");
    // Called directly in place of a click in the icon picker, so the picker need not be opened.
    sheet->selectedImageWithImageName("icon_id_passport.png");
    sheet->dismissButton()->click();
    settle();

    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_THAT(namesOf(controller().categories()), ElementsAre("Banking", "Notes", "Passwords", "Travel"));
    DMCategoryPtr stored;
    for (const DMCategoryPtr& category : DMCategory::getCategories())
        if (category->name() == "Travel")
            stored = category;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->image(), "icon_id_passport.png");
    // Travel sorts last of four, at index 3, so its row is 5 + 3 = 8.
    EXPECT_EQ(controller().selectedSourceListRow(), kFirstCategory + 3)
        << "it moved to its place, still selected";
}

TEST_F(RecordActions, EditingACategoryChangesItOnlyOnSave)
{
    controller().selectCategory(kBankingRow);
    // Held for the whole test because the name and the row change on saving, while the key still
    // finds the same category.
    const DMCategoryPtr banking = controller().categories().first();
    const QString icon = banking->image();

    controller().editCategory();
    QKEditCategorySheetController* sheet = controller().editCategorySheetController();
    ASSERT_EQ(shownSheet(), sheet->window());
    EXPECT_EQ(sheet->dismissButton()->text(), "Save Category");
    EXPECT_EQ(sheet->nameField()->text(), "Banking");
    sheet->nameField()->setText("Bank");
    sheet->selectedImageWithImageName("icon_finance_wallet.png");
    sheet->cancelButton()->click();
    settle();

    // The object shared with the window and the stored category are checked separately, since a
    // cancelled edit could be undone in one and remain in the other.
    EXPECT_EQ(banking->name(), "Banking");
    EXPECT_EQ(banking->image(), icon);
    EXPECT_THAT(storedCategoryNames(), ElementsAre("Banking", "Notes", "Passwords"));
    EXPECT_EQ(DMCategory::categoryWithKey(banking->key())->image(), icon);

    controller().editCategory();
    EXPECT_EQ(sheet->nameField()->text(), "Banking") << "a cancelled edit leaves nothing in the sheet";
    sheet->nameField()->setText("Vault Bank");
    sheet->selectedImageWithImageName("icon_finance_wallet.png");
    sheet->dismissButton()->click();
    settle();

    EXPECT_THAT(namesOf(controller().categories()), ElementsAre("Notes", "Passwords", "Vault Bank"));
    EXPECT_EQ(DMCategory::categoryWithKey(banking->key())->name(), "Vault Bank");
    EXPECT_EQ(DMCategory::categoryWithKey(banking->key())->image(), "icon_finance_wallet.png");
    // Vault Bank sorts after Passwords, at index 2, so the row is 5 + 2 = 7. The entries listed
    // must still be those of the renamed category.
    EXPECT_EQ(controller().selectedSourceListRow(), kFirstCategory + 2)
        << "it moved to its place, still selected";
    EXPECT_THAT(namesOf(controller().entries()), ElementsAre("Current account", "Savings"));
}

TEST_F(RecordActions, TheLockEndsTheCategorySheetAndItsPickerAndPutsTheIconBack)
{
    controller().selectCategory(kBankingRow);
    const DMCategoryPtr banking = controller().categories().first();
    const QString icon = banking->image();
    controller().editCategory();
    QKEditCategorySheetController* sheet = controller().editCategorySheetController();
    ASSERT_EQ(shownSheet(), sheet->window());
    sheet->selectedImageWithImageName("icon_finance_wallet.png");
    sheet->categoryIconButton()->click();
    // A guarded pointer becomes null when the picker is deleted, which is how the test sees its
    // end. A plain pointer would be left dangling.
    QPointer<IconSelectorViewController> picker = sheet->iconSelector();
    ASSERT_TRUE(picker);

    // What the lock does with the sheets of every window.
    SheetManager::shared().orderOutSheets(mainWindow());
    settle();
    EXPECT_EQ(shownSheet(), nullptr);
    // The picker may be deleted in a later event, so this waits instead of checking once.
    EXPECT_TRUE(waitUntil([&] { return !picker; }));
    EXPECT_EQ(banking->image(), icon);
    EXPECT_EQ(DMCategory::categoryWithKey(banking->key())->image(), icon);

    // The same sheet serves the next edit, without the history of the last one.
    controller().editCategory();
    ASSERT_EQ(shownSheet(), sheet->window());
    EXPECT_FALSE(sheet->categoryUndoManager()->canUndo());
    sheet->cancelButton()->click();
    settle();
}

// ---------------------------------------------------------------------------------------------
// Adding records

TEST_F(RecordActions, AddingAnEntryWithoutCategoriesMakesNewCategoryAndEditsTheEntry)
{
    keepOnlyCategories({});
    controller().selectCategory(EditWindowController::FavoritesRow);
    controller().addEntry();
    settle();

    EXPECT_THAT(namesOf(controller().categories()), ElementsAre("New Category"));
    EXPECT_EQ(controller().selectedSourceListRow(), kFirstCategory);
    ASSERT_NE(controller().selectedEntry(), nullptr);
    EXPECT_EQ(controller().selectedEntry()->name(), "New Entry");
    EXPECT_TRUE(controller().isEditing());
    EXPECT_TRUE(controller().entryViewController()->isEditing());
    // focusWidget() gives the child that would have the focus once the window is active, so the
    // check does not depend on the test window being in front.
    EXPECT_EQ(mainWindow()->focusWidget(),
              static_cast<QWidget*>(controller().entryViewController()->nameField()));
    EXPECT_THAT(storedEntryNames("New Category"), ElementsAre("New Entry"));
}

TEST_F(RecordActions, AddingANoteInTheJournalWithoutCategoriesKeepsTheJournal)
{
    keepOnlyCategories({});
    controller().selectCategory(EditWindowController::JournalRow);
    controller().addNote();
    settle();

    EXPECT_THAT(namesOf(controller().categories()), ElementsAre("New Category"));
    // Unlike an entry added from Favorites, a note added here leaves the selection where it was,
    // and the journal lists the new note itself.
    EXPECT_EQ(controller().selectedSourceListRow(), EditWindowController::JournalRow);
    ASSERT_EQ(controller().entries().size(), 1);
    EXPECT_TRUE(controller().entries().first()->isNote());
    EXPECT_EQ(controller().selectedEntry(), controller().entries().first());
    EXPECT_TRUE(controller().isEditing());
}

TEST_F(RecordActions, AddingWithOneCategoryFromASmartGroupUsesThatCategory)
{
    keepOnlyCategories({"Notes"});
    controller().selectCategory(EditWindowController::RecentsRow);
    controller().addEntry();
    settle();

    // With a single category there is nothing to choose, so the prompt is skipped and the
    // selection moves from Recents to that category.
    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_EQ(controller().selectedSourceListRow(), kFirstCategory);
    EXPECT_THAT(namesOf(controller().entries()), ElementsAre("New Entry", "Welcome to Rurureru!"));
    EXPECT_THAT(storedEntryNames("Notes"), ElementsAre("New Entry", "Welcome to Rurureru!"));
}

TEST_F(RecordActions, AddingWithSeveralCategoriesAsksForOneAndCancelAddsNothing)
{
    // A smart row names no category and the vault has three, so the command has to ask.
    controller().selectCategory(EditWindowController::FavoritesRow);
    controller().addEntry();
    ASSERT_EQ(shownSheet(), controller().recordActions().chooseCategorySheetController()->sheet());
    EXPECT_THAT(promptChoices(), ElementsAre("Banking", "Notes", "Passwords"));
    controller().recordActions().chooseCategorySheetController()->cancelButton()->click();
    settle();
    EXPECT_EQ(shownSheet(), nullptr);
    // Still the four seeded records: nothing is created before the prompt is answered.
    EXPECT_EQ(DMEntry::getEntries().size(), 4);

    controller().addNote();
    chooseInPrompt("Passwords");
    settle();
    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_EQ(controller().selectedSourceListRow(), kPasswordsRow);
    EXPECT_THAT(storedEntryNames("Passwords"), ElementsAre("", "My Website")) << "a note starts nameless";
    ASSERT_NE(controller().selectedEntry(), nullptr);
    EXPECT_TRUE(controller().selectedEntry()->isNote());
    EXPECT_TRUE(controller().isEditing());

    // With a category row selected there is no question.
    controller().endEditing();
    // The selected row decides here, although the prompt was last answered with Passwords.
    controller().selectCategory(kBankingRow);
    controller().addEntry();
    settle();
    EXPECT_EQ(shownSheet(), nullptr);
    EXPECT_THAT(storedEntryNames("Banking"), ElementsAre("Current account", "New Entry", "Savings"));
}

// ---------------------------------------------------------------------------------------------
// Moving records through the prompt

TEST_F(RecordActions, MovingTheLastEntriesOfACategoryLeavesItEmpty)
{
    controller().selectCategory(kBankingRow);
    selectEntryRows({0, 1});
    controller().moveEntries();
    EXPECT_THAT(promptChoices(), ElementsAre("Notes", "Passwords")) << "not the category they are in";
    chooseInPrompt("Passwords");
    settle();

    // The window stays on Banking, whose list is now empty, instead of following the entries to
    // Passwords.
    EXPECT_THAT(controller().entries(), IsEmpty());
    EXPECT_EQ(controller().selectedEntry(), nullptr);
    EXPECT_THAT(controller().entriesToMove(), IsEmpty());
    EXPECT_THAT(storedEntryNames("Banking"), IsEmpty());
    EXPECT_THAT(storedEntryNames("Passwords"), ElementsAre("Current account", "My Website", "Savings"));
}

TEST_F(RecordActions, ACancelledMoveIsNotCarriedIntoTheNextAddition)
{
    controller().selectCategory(kBankingRow);
    selectEntryRows({0});
    controller().moveEntries();
    // The records wait in entriesToMove() between the command and the answer. The same prompt also
    // serves additions, so a list left over after Cancel could be moved by the next answer.
    ASSERT_EQ(controller().entriesToMove().size(), 1);
    controller().recordActions().chooseCategorySheetController()->cancelButton()->click();
    EXPECT_THAT(controller().entriesToMove(), IsEmpty());

    // Favorites is selected so that the addition opens the prompt again; from Banking's row it
    // would not ask.
    controller().selectCategory(EditWindowController::FavoritesRow);
    controller().addEntry();
    chooseInPrompt("Notes");
    settle();
    EXPECT_THAT(storedEntryNames("Banking"), ElementsAre("Current account", "Savings"));
    EXPECT_THAT(storedEntryNames("Notes"), ElementsAre("New Entry", "Welcome to Rurureru!"));
}

// ---------------------------------------------------------------------------------------------
// Deleting records and favourites

TEST_F(RecordActions, DeletingEntriesAsksAndThenSelectsTheNewFirstRow)
{
    // Two answers in order: the first removal is cancelled, the second confirmed.
    AlertScript script{ModalResponse::FirstButton, ModalResponse::SecondButton};
    controller().selectCategory(kBankingRow);
    selectEntryRows({0});
    controller().removeEntry();
    settle();
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().messageText,
              "Are you sure you want to delete the 'Current account' entry?");
    EXPECT_EQ(script.shown().first().informativeText,
              "Deleting this entry will cause all its data to be destroyed.");
    EXPECT_THAT(script.shown().first().buttonTitles, ElementsAre("Cancel", "Delete Entry"));
    EXPECT_EQ(controller().entries().size(), 2);

    // Row 0 is still selected after the cancelled attempt, so the command applies to the same
    // entry again.
    controller().removeEntry();
    ASSERT_TRUE(waitUntil([&] { return controller().entries().size() == 1; }));
    settle();
    EXPECT_THAT(storedEntryNames("Banking"), ElementsAre("Savings"));
    ASSERT_NE(controller().selectedEntry(), nullptr);
    EXPECT_EQ(controller().selectedEntry()->name(), "Savings");
    // The detail pane must follow the new selection and not keep showing the destroyed record.
    EXPECT_EQ(controller().entryViewController()->entry(), controller().selectedEntry());
}

TEST_F(RecordActions, DeletingEveryEntryShowsTheEmptyPane)
{
    AlertScript script{ModalResponse::SecondButton};
    controller().selectCategory(kBankingRow);
    selectEntryRows({0, 1});
    controller().removeEntry();
    ASSERT_TRUE(waitUntil([&] { return controller().entries().isEmpty(); }));
    settle();

    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().messageText, "Are you sure you want to delete the selected entries?");
    EXPECT_THAT(script.shown().first().buttonTitles, ElementsAre("Cancel", "Delete Entries"));
    EXPECT_EQ(controller().selectedEntry(), nullptr);
    EXPECT_EQ(controller().entryViewController()->entry(), nullptr);
    EXPECT_THAT(storedEntryNames("Banking"), IsEmpty());
    // The category's own list is checked as well as the window's, since it could still hold the
    // destroyed records.
    EXPECT_THAT(controller().categories().first()->entries(), IsEmpty());
}

TEST_F(RecordActions, DeletingTheFirstSearchResultSelectsTheNextResultNotTheHeading)
{
    controller().searchField()->setText("jo");
    controller().searchEntries();
    ASSERT_THAT(namesOf(controller().entries()), UnorderedElementsAre("Current account", "Savings"));
    // The order of the two hits is not fixed, so the name expected to remain is read from the
    // list.
    const QString second = controller().entries().at(1)->name();

    AlertScript script{ModalResponse::SecondButton};
    // Row 0 is the heading, so row 1 is entries().at(0) and row 2 is entries().at(1). After the
    // deletion the second hit moves up to row 1, which must be selected instead of the heading.
    selectEntryRows({1});
    controller().removeEntry();
    ASSERT_TRUE(waitUntil([&] { return controller().entries().size() == 1; }));
    settle();
    ASSERT_NE(controller().selectedEntry(), nullptr);
    EXPECT_EQ(controller().selectedEntry()->name(), second);
    EXPECT_EQ(controller().entriesView()->selectedRow(), 1);
}

TEST_F(RecordActions, TogglingFavouritesFlipsEachRecordOnItsOwn)
{
    controller().selectCategory(kBankingRow);
    const DMEntryPtr current = controller().entries().at(0);
    const DMEntryPtr savings = controller().entries().at(1);
    // Gives the two records opposite states. Flipping each turns false and true into true and
    // false, whereas setting one common value would leave one of them unchanged.
    savings->updateAttribute(QStringLiteral("is_favorite"), true);
    selectEntryRows({0, 1});
    controller().toggleFavoriteStatus();

    EXPECT_TRUE(current->is_favorite());
    EXPECT_FALSE(savings->is_favorite());
    EXPECT_TRUE(DMEntry::entryWithKey(current->key())->is_favorite());
    EXPECT_FALSE(DMEntry::entryWithKey(savings->key())->is_favorite());
}

TEST_F(RecordActions, AFailingDeletionEndsTheBlockingStateAndKeepsTheRecordsListed)
{
    AlertScript script{ModalResponse::SecondButton};
    controller().selectCategory(kBankingRow);
    selectEntryRows({0});
    // Set up just before the command, so the selection and the confirmation run normally and the
    // deletion itself is what fails.
    refuse("DELETE");
    controller().removeEntry();
    // The first alert asks for confirmation and the second reports the failure, so a count of two
    // means the failed deletion has come back to the window.
    ASSERT_TRUE(waitUntil([&] { return script.shown().size() == 2; }));
    settle();

    EXPECT_FALSE(controller().blockingOperationInProgress());
    EXPECT_EQ(lockControl.timerStarts, lockControl.timerStops);
    EXPECT_EQ(script.shown().at(1).messageText, "Some entries could not be deleted.");
    EXPECT_EQ(controller().entries().size(), 2);
}

// ---------------------------------------------------------------------------------------------
// Edit mode

TEST_F(RecordActions, LeavingEditModeThawsTheWindowWhenTheEditorHasSaved)
{
    struct Case {
        const char* name;
        int kind;
        bool reportsSaving;
        bool reportsLater;
        bool blockedUntilReport;
    };
    // The window may stay blocked only while a report is still due. The middle case is blocked
    // after leaving edit mode until report() is called; the image editor sends no report, so
    // waiting for one would block the window for good.
    const Case cases[] = {
        {"entry saving at once", DMEntryTypeEntry, true, false, false},
        {"entry saving later", DMEntryTypeEntry, true, true, true},
        {"image, no report", DMEntryTypeImage, false, false, false},
    };
    controller().selectCategory(kBankingRow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = std::make_unique<FakeEditor>(controller(), c.reportsSaving, c.reportsLater);
        // The window takes over the editor on the next line. This plain pointer stays usable until
        // the editor is replaced at the end of the case.
        FakeEditor* fake = editor.get();
        controller().editMode().setRecordEditor(c.kind, std::move(editor));
        const DMEntryPtr record = controller().selectedEntry();
        ASSERT_NE(record, nullptr);
        // The record's type selects the editor that serves it. The change is made in memory and
        // taken back at the end, because all cases use the same record.
        record->setType(c.kind);

        controller().editEntry();
        EXPECT_TRUE(controller().isEditing());
        EXPECT_TRUE(fake->editing);
        EXPECT_FALSE(controller().blockingOperationInProgress()) << "entering edit mode blocks nothing";

        // The same command that entered edit mode now leaves it, which makes the editor save.
        controller().editEntry();
        EXPECT_FALSE(controller().isEditing());
        EXPECT_EQ(fake->saves, 1);
        EXPECT_EQ(controller().blockingOperationInProgress(), c.blockedUntilReport);
        if (fake->pendingReport)
            fake->report();
        EXPECT_FALSE(controller().blockingOperationInProgress());
        EXPECT_EQ(lockControl.timerStarts, lockControl.timerStops);
        controller().editMode().setRecordEditor(c.kind, nullptr);
        record->setType(DMEntryTypeEntry);
    }
}

TEST_F(RecordActions, AWindowClosedWhileASaveIsUnreportedGoesCleanly)
{
    controller().selectCategory(kBankingRow);
    auto editor = std::make_unique<FakeEditor>(controller(), true, true);
    FakeEditor* fake = editor.get();
    controller().editMode().setRecordEditor(DMEntryTypeEntry, std::move(editor));
    controller().editEntry();
    controller().editEntry();
    ASSERT_TRUE(fake->pendingReport);
    ASSERT_TRUE(controller().blockingOperationInProgress());

    // The save's freeze ends while the parts it thaws still exist.
    window.controller.reset();
    // The editor went with the controller and its report was not sent, so the timer must have been
    // restarted by the teardown itself. The fake pointer must not be used from here on.
    EXPECT_EQ(lockControl.timerStarts, lockControl.timerStops);
}

TEST_F(RecordActions, EndEditingRunsItsBlockExactlyOnceInEveryState)
{
    struct Case {
        const char* name;
        bool selectRecord;
        bool editing;
        bool laterEditor; // runs the block after the event, as the note editor does, and reports its save
    };
    const Case cases[] = {
        {"nothing selected", false, false, false},
        {"entry shown", true, false, false},
        {"entry edited", true, true, false},
        {"edited in an editor that finishes later", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own selection: Banking brings up a record by itself, while for
        // the first case any selection in the history list is cleared.
        controller().selectCategory(c.selectRecord ? kBankingRow : EditWindowController::HistoryRow);
        if (!c.selectRecord)
            controller().entriesView()->clearSelection();
        FakeEditor* note = nullptr;
        if (c.laterEditor) {
            // Reports its save immediately but runs the block from a later event, so the save
            // report and the completion reach the window at different times.
            auto editor = std::make_unique<FakeEditor>(controller(), true, false);
            note = editor.get();
            controller().editMode().setRecordEditor(DMEntryTypeEntry, std::move(editor));
        }
        ASSERT_EQ(controller().selectedEntry() != nullptr, c.selectRecord);
        if (c.editing)
            controller().editEntry();
        ASSERT_EQ(controller().isEditing(), c.editing);

        int calls = 0;
        // The block refers to a local counter, so it has to run before this pass of the loop ends;
        // settle() sees to that. A count of 0 would mean a lost block, 2 one that ran on two
        // paths.
        controller().endEditingWithCompletion([&] { ++calls; });
        settle();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(controller().isEditing());
        EXPECT_FALSE(controller().entryViewController()->isEditing());
        EXPECT_FALSE(controller().blockingOperationInProgress());
        if (note) {
            EXPECT_EQ(note->saves, 1);
        }
        controller().editMode().setRecordEditor(DMEntryTypeEntry, nullptr);
    }
}

TEST_F(RecordActions, AFailedSaveWhenLeavingEditModeEndsTheBlockingState)
{
    AlertScript script;
    controller().selectCategory(kBankingRow);
    const DMEntryPtr record = controller().selectedEntry();
    controller().editEntry();
    ASSERT_TRUE(controller().entryViewController()->isEditing());

    // Refused only after edit mode was entered, so the save on leaving is the first write to fail.
    // The new name gives that save something to write.
    refuse("UPDATE");
    record->setName("Renamed");
    const int startsBefore = lockControl.timerStarts;
    controller().editEntry();
    settle();

    // Edit mode ends even though the save failed; the alert tells the user, and the record keeps
    // the unsaved name.
    EXPECT_FALSE(controller().isEditing());
    EXPECT_FALSE(controller().blockingOperationInProgress());
    EXPECT_GT(lockControl.timerStarts, startsBefore) << "auto-lock restarts";
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown().first().messageText, "The entry could not be saved.");
    EXPECT_TRUE(record->isDirty()) << "the edit is kept in memory";
}

} // namespace
} // namespace rr::test
