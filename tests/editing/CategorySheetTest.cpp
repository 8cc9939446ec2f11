/*
 * Drives the category editing sheet through its real widgets and compares three states: what the
 * controls show, the category object the test holds, and the record read back by key from a test
 * vault. A test makes a category, shows it through begin(), types a name or picks an icon, and
 * ends the sheet with a button or reject(). The dialog's finished signal appends its code to
 * returnCodes, and one sheet serves the whole test, so codes pile up over several rounds. Edits
 * reach the object or the field first and the vault only on confirmation.
 */
#include "editing/IconSelectorViewController.h"
#include "editing/QKEditCategorySheetController.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/UndoManager.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

class CategorySheet : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The members, vault and sheet included, are constructed before SetUp runs, so the manual
        // clock governs the test body but not their construction.
        Clock::install(clock);
        // The icon list is reached through static functions and so is shared by the tests of one
        // process.
        IconSelectorViewController::forgetIconList();
        connectFinished();
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the sheet is still whole; it is
        // hidden while the manual clock is still installed.
        sheet.window()->hide();
        Clock::install(nullptr);
    }

    // The sheet shown for the category as the main window shows it: category, mode, then the window.
    void begin(const DMCategoryPtr& category, int mode)
    {
        sheet.setCategory(category);
        sheet.setEditingMode(mode);
        sheet.window()->show();
        sheet.window()->activateWindow();
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(waitUntil([&] { return sheet.window()->isVisible(); }));
    }

    void connectFinished()
    {
        // Connected once per fixture, not in begin(), or a second round on the same sheet would
        // record its code twice.
        QObject::connect(static_cast<QDialog*>(sheet.window()), &QDialog::finished,
                         [this](int code) { returnCodes << code; });
    }

    // The user clicks the icon button and then the icon's cell.
    void pickIcon(const QString& imageName)
    {
        sheet.categoryIconButton()->click();
        IconSelectorViewController* picker = sheet.iconSelector();
        ASSERT_NE(picker, nullptr);
        // The row is looked up by name, so the tests do not depend on the order of the list. A
        // name that is not in it gives -1 and stops at the check below.
        const int row = int(IconSelectorViewController::iconList()->indexOf(imageName));
        ASSERT_GE(row, 0);
        picker->chooseRow(row);
    }

    static DMCategoryPtr stored(const DMCategoryPtr& category)
    {
        // Must yield the vault's state and not the held object: after a pick the held category has
        // the new image while this one still has the old.
        return DMCategory::categoryWithKey(category->key());
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Declared before the sheet and therefore destroyed after it.
    TestVault vault;
    QKEditCategorySheetController sheet;
    QList<int> returnCodes;
};

TEST_F(CategorySheet, TheButtonSaysCreateForANewCategoryAndSaveForAnExistingOne)
{
    EXPECT_EQ(sheet.dismissButton()->text(), "Save Category") << "an existing category by default";
    sheet.setEditingMode(QKEditCategorySheetController::NewCategoryMode);
    EXPECT_EQ(sheet.dismissButton()->text(), "Create Category");
    // A marker that neither mode would write: if the repeated call set the title again, it would
    // read Create Category.
    sheet.dismissButton()->setText("kept");
    sheet.setEditingMode(QKEditCategorySheetController::NewCategoryMode);
    EXPECT_EQ(sheet.dismissButton()->text(), "kept") << "the same mode again changes nothing";
    sheet.setEditingMode(QKEditCategorySheetController::ExistingCategoryMode);
    EXPECT_EQ(sheet.dismissButton()->text(), "Save Category");
}

TEST_F(CategorySheet, ANewCategoryIsMadeWithItsNameAndIconAndThenEdited)
{
    // The main window stores the nameless category before it shows the sheet.
    DMCategoryPtr category = DMCategory::create(QString());
    category->saveWithoutAssociations();
    begin(category, QKEditCategorySheetController::NewCategoryMode);
    QTest::keyClicks(sheet.nameField(), "Travel");
    pickIcon("icon_travel_airplane.png");
    EXPECT_EQ(category->image(), "icon_travel_airplane.png") << "the object changes at once";
    EXPECT_EQ(stored(category)->image(), "") << "nothing is saved before the sheet is confirmed";
    sheet.dismissButton()->click();

    EXPECT_EQ(returnCodes, QList<int>{1});
    EXPECT_EQ(stored(category)->name(), "Travel");
    EXPECT_EQ(stored(category)->image(), "icon_travel_airplane.png");
    EXPECT_TRUE(stored(category)->hasCustomIcon());

    begin(category, QKEditCategorySheetController::ExistingCategoryMode);
    EXPECT_EQ(sheet.nameField()->text(), "Travel");
    // With the old text selected, typing replaces it; otherwise the letters would be added to
    // Travel.
    sheet.nameField()->selectAll();
    QTest::keyClicks(sheet.nameField(), "Holidays");
    pickIcon("icon_home.png");
    sheet.dismissButton()->click();
    // One code from each round. The parentheses keep the preprocessor from splitting the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(returnCodes, (QList<int>{1, 1}));
    EXPECT_EQ(stored(category)->name(), "Holidays");
    EXPECT_EQ(stored(category)->image(), "icon_home.png");
}

TEST_F(CategorySheet, UndoTakesBackTheIconAndThenTheNameInsideTheSheetOnly)
{
    DMCategoryPtr category = DMCategory::categoryWithName("Banking");
    category->setImage("icon_finance_bank.png");
    category->saveWithoutAssociations();
    begin(category, QKEditCategorySheetController::ExistingCategoryMode);
    sheet.nameField()->setFocus();
    sheet.nameField()->selectAll();
    // Four keystrokes, yet one undo further down goes from Bank straight to Banking, so typing
    // counts as a single step.
    QTest::keyClicks(sheet.nameField(), "Bank");
    // Picked while the name is being typed: the name edit is recorded first.
    pickIcon("icon_finance_wallet.png");
    UndoManager* undo = sheet.categoryUndoManager();
    EXPECT_EQ(undo->undoActionName(), "Edit Icon");
    EXPECT_EQ(sheet.window()->focusWidget(), sheet.nameField()) << "the keyboard is back in the name";

    // The shortcut goes to the name field but takes back the icon, the latest step: the sheet's
    // history answers, not one of the field's own.
    QTest::keySequence(sheet.nameField(), QKeySequence::Undo);
    EXPECT_EQ(category->image(), "icon_finance_bank.png");
    EXPECT_EQ(sheet.nameField()->text(), "Bank");
    EXPECT_EQ(undo->undoActionName(), "Edit Name");
    QTest::keySequence(sheet.nameField(), QKeySequence::Undo);
    EXPECT_EQ(sheet.nameField()->text(), "Banking");
    EXPECT_FALSE(undo->canUndo());

    // Redo runs in the order the edits were made, the name first and then the icon.
    QTest::keySequence(sheet.nameField(), QKeySequence::Redo);
    EXPECT_EQ(sheet.nameField()->text(), "Bank");
    EXPECT_EQ(undo->redoActionName(), "Edit Icon") << "a redo keeps the name";
    QTest::keySequence(sheet.nameField(), QKeySequence::Redo);
    EXPECT_EQ(category->image(), "icon_finance_wallet.png");

    // Cancel: the field shows the category's name again and the history is gone; the icon stays
    // on the object for the presenter to put back.
    sheet.cancelButton()->click();
    EXPECT_EQ(returnCodes, QList<int>{0});
    EXPECT_EQ(sheet.nameField()->text(), "Banking");
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
    EXPECT_EQ(category->image(), "icon_finance_wallet.png");
    EXPECT_EQ(stored(category)->image(), "icon_finance_bank.png");
    EXPECT_EQ(stored(category)->name(), "Banking");
}

TEST_F(CategorySheet, ConfirmingWithoutAChangeSavesNothingButStillConfirms)
{
    DMCategoryPtr category = DMCategory::categoryWithName("Notes");
    // No explicit save is needed before this: categoryWithName has already put the record in the
    // vault.
    const QString stamp = stored(category)->updated_at();
    // Moves time on, so that a save would leave a different stamp from the one noted above.
    clock->advance(3'600'000);
    begin(category, QKEditCategorySheetController::ExistingCategoryMode);
    sheet.dismissButton()->click();
    EXPECT_EQ(returnCodes, QList<int>{1});
    EXPECT_EQ(stored(category)->updated_at(), stamp);
    EXPECT_FALSE(stored(category)->hasCustomIcon());

    // An empty name is stored as the user left it.
    begin(category, QKEditCategorySheetController::ExistingCategoryMode);
    sheet.nameField()->selectAll();
    QTest::keyClick(sheet.nameField(), Qt::Key_Delete);
    sheet.dismissButton()->click();
    EXPECT_EQ(stored(category)->name(), "");
    // The clock has not moved since the first round; the stamp differs because this is the first
    // save after the advance.
    EXPECT_NE(stored(category)->updated_at(), stamp);
}

TEST_F(CategorySheet, EndingTheSheetClosesAnOpenPicker)
{
    DMCategoryPtr category = DMCategory::categoryWithName("Servers");
    begin(category, QKEditCategorySheetController::ExistingCategoryMode);
    sheet.categoryIconButton()->click();
    // A QPointer turns null when its object is destroyed, so the wait below sees the picker really
    // go and not merely hide.
    QPointer<IconSelectorViewController> picker = sheet.iconSelector();
    ASSERT_TRUE(picker);
    // As the lock does: the sheet is ended from outside.
    static_cast<QDialog*>(sheet.window())->reject();
    EXPECT_TRUE(waitUntil([&] { return !picker; }));
    EXPECT_EQ(returnCodes, QList<int>{0});
}

} // namespace
} // namespace rr::test
