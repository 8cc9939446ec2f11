// The labels sheet, the merge-labels sheet and the document's auxiliary windows, driven through
// the vault document as its commands drive them.
#include "tests/app/UnlockedVault.h"

#include "app/AppKeys.h"
#include "app/QKTypesSheetController.h"
#include "editing/QKMergeLabelsWindowController.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/QKLookbackWindowController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

const QString kPassword = QStringLiteral("correct horse");

// An unlocked vault whose own labels are used 3 ("login"), 1 ("Account") and 0 ("Zip") times.
class Labels : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vault.open(kPassword));
        login = DMType::create(QStringLiteral("login"));
        login->save();
        account = DMType::create(QStringLiteral("Account"));
        account->save();
        zip = DMType::create(QStringLiteral("Zip"));
        zip->save();
        // One entry carries all the fields: three with "login" and one with "Account", while "Zip"
        // stays unused.
        auto entry = DMEntry::create();
        entry->setName(QStringLiteral("Mail"));
        for (const QString& value : {QStringLiteral("jane"), QStringLiteral("jd"), QStringLiteral("doe")})
            entry->addFieldObject(DMField::create(login, value));
        entry->addFieldObject(DMField::create(account, QStringLiteral("42")));
        entry->save();
        // 0 lists the labels by name and 1 by use. It is set before loadData() so that the first
        // list already follows it.
        UserDefaults::standardUserDefaults().setInteger(0, QKCustomizeLabelsSortKey);
        document().loadData();
        // Registered after the load, so that announcements made during set-up are not counted.
        changes = NotificationCenter::defaultCenter().addObserver(
            QKTypesDidChangedNotification, nullptr, [this](const Notification&) { ++typesChanged; });
    }
    void TearDown() override
    {
        // The observer captures this fixture, so it must be gone before the fixture is.
        NotificationCenter::defaultCenter().removeObserver(changes);
        UserDefaults::standardUserDefaults().removeObjectForKey(QKCustomizeLabelsSortKey);
    }

    QKDocument& document() { return *vault.document(); }
    QKTypesSheetController& sheet() { return *document().typesSheetController(); }
    AppDelegate& delegate() { return *vault.startup.delegate; }
    // The names of the three test labels in the order the sheet lists them; other labels of the
    // vault are skipped. The comparison is by pointer, so showSheet() must have pointed the
    // members at the list's own objects.
    QStringList ownNames()
    {
        QStringList names;
        for (const DMTypePtr& type : sheet().typesModel()->types())
            if (type == login || type == account || type == zip)
                names << type->name();
        return names;
    }
    // Finds a label by its key, which stays the same when a list holds another object for the same
    // label. Null when the label is not listed.
    DMTypePtr inList(const QString& key)
    {
        for (const DMTypePtr& type : document().types())
            if (type->key() == key)
                return type;
        return nullptr;
    }
    // Opens the sheet through its command and points the three members at the document's objects.
    // The ASSERTs only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void showSheet()
    {
        document().performCommand(QStringLiteral("editTypes"), nullptr);
        ASSERT_TRUE(waitUntil([&] { return sheet().sheet()->isVisible(); }));
        // The document's own copies of the labels, with their usage counts.
        login = inList(login->key());
        account = inList(account->key());
        zip = inList(zip->key());
        ASSERT_TRUE(login && account && zip);
    }
    void lock()
    {
        delegate().lockApplication();
        // isLocked() can turn true while the database is still open, so a complete lock needs both
        // conditions.
        ASSERT_TRUE(
            waitUntil([&] { return delegate().isLocked() && !vault.manager().isDatabaseUnlocked(); }));
    }
    void unlock()
    {
        EditWindowController* window = document().editWindowController();
        window->activeMasterPasswordField()->setText(kPassword);
        window->login();
        // The login goes on after login() returns; the vault must be unlocked and the window
        // finished with the attempt before the test continues.
        ASSERT_TRUE(waitUntil([&] { return !delegate().isLocked() && !window->loggingIn(); }, 20000));
        settle(50);
    }
    // Opens the merge sheet for one label, as a user would from the labels sheet. It does not wait
    // for the sheet to show; callers do that.
    QKMergeLabelsWindowController& mergeSheetFor(const DMTypePtr& type)
    {
        sheet().selectType(type);
        sheet().mergeButton()->click();
        return *document().mergeLabelsWindowController();
    }

    UnlockedVault vault;
    DMTypePtr login, account, zip;
    ObserverToken changes;
    int typesChanged = 0;
};

TEST_F(Labels, ListedByNameOrByUseAsStoredAndAColumnSortLastsWhileTheSheetIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(showSheet());
    // The order ignores case: by character code "login" would come after "Zip".
    EXPECT_EQ(ownNames(), (QStringList{"Account", "login", "Zip"}));

    UserDefaults::standardUserDefaults().setInteger(1, QKCustomizeLabelsSortKey);
    // The stored order takes effect when the list is loaded again. showSheet() then looks the
    // three labels up anew, as the reload may have replaced their objects.
    document().loadTypes();
    ASSERT_NO_FATAL_FAILURE(showSheet());
    // Most used first: 3, 1, 0.
    EXPECT_EQ(ownNames(), (QStringList{"login", "Account", "Zip"}));

    // The name column, clicked: by name while the sheet is up.
    sheet().typesTableView()->horizontalHeader()->sectionClicked(QKTypesTableModel::NameColumn);
    EXPECT_EQ(ownNames(), (QStringList{"Account", "login", "Zip"}));
    // A second click on the same column reverses its order.
    sheet().typesTableView()->horizontalHeader()->sectionClicked(QKTypesTableModel::NameColumn);
    EXPECT_EQ(ownNames(), (QStringList{"Zip", "login", "Account"}));

    sheet().doneButton()->click();
    EXPECT_FALSE(sheet().sheet()->isVisible());
    // Closing drops the column sort, and the stored order by use is back.
    EXPECT_EQ(ownNames(), (QStringList{"login", "Account", "Zip"}));
    EXPECT_EQ(document().typesSortDescriptors().first().key, QStringLiteral("frequency"));
}

TEST_F(Labels, ARenameIsSavedAtOnceAndAnnouncedWhenTheSheetClosesAModeChangeAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(showSheet());
    // Showing the sheet may itself have announced something; counting starts here.
    typesChanged = 0;
    // The list it holds already changes nothing.
    document().setTypes(QList<DMTypePtr>(document().types()));
    EXPECT_EQ(typesChanged, 0);
    QKTypesTableModel* model = sheet().typesModel();
    // Taken once and used for each edit below, which holds only as long as the rename leaves the
    // label in its row.
    const int row = int(model->types().indexOf(account));

    EXPECT_TRUE(
        model->setData(model->index(row, QKTypesTableModel::NameColumn), "Customer number", Qt::EditRole));
    // Fetched again by key instead of read from the model's object, so that the check covers what
    // was saved.
    EXPECT_EQ(DMType::typeWithKey(account->key())->name(), QStringLiteral("Customer number"));
    EXPECT_EQ(typesChanged, 0);
    // A label keeps a name: an empty one is refused.
    EXPECT_FALSE(model->setData(model->index(row, QKTypesTableModel::NameColumn), "  ", Qt::EditRole));
    EXPECT_EQ(DMType::typeWithKey(account->key())->name(), QStringLiteral("Customer number"));

    EXPECT_TRUE(
        model->setData(model->index(row, QKTypesTableModel::ModeColumn), DMModeNumberMode, Qt::EditRole));
    EXPECT_EQ(DMType::typeWithKey(account->key())->mode(), DMModeNumberMode);
    // This one comes from the mode change; the rename is still unannounced.
    EXPECT_EQ(typesChanged, 1);

    sheet().doneButton()->click();
    // Closing adds the announcement the rename was waiting for: 1 + 1 = 2.
    EXPECT_EQ(typesChanged, 2);
}

TEST_F(Labels, AddingMakesASavedLabelAndDeletingAsksOnlyWhenFieldsUseIt)
{
    ASSERT_NO_FATAL_FAILURE(showSheet());
    // Compared as a difference, because the vault may hold labels besides the three of this
    // fixture.
    const qsizetype before = document().types().size();
    sheet().addButton()->click();
    ASSERT_EQ(document().types().size(), before + 1);
    // The new label is left selected, which is how the test gets hold of it.
    const DMTypePtr added = sheet().selectedType();
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name(), QStringLiteral("New label"));
    EXPECT_TRUE(DMType::typeWithKey(added->key()));

    // Unused: gone without a question.
    sheet().selectType(zip);
    sheet().removeButton()->click();
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty());
    EXPECT_FALSE(DMType::typeWithKey(zip->key()));
    EXPECT_FALSE(inList(zip->key()));

    // Used three times: Cancel keeps it, Delete Label takes the label and its fields.
    AlertScript answers({ModalResponse::FirstButton, ModalResponse::SecondButton});
    // The script holds one answer for each question: the first removal gets FirstButton, which is
    // Cancel in the titles checked below, and the second gets Delete Label.
    sheet().selectType(login);
    sheet().removeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return answers.shown().size() == 1; }));
    // The answer is handled after the alert has been recorded; this leaves time for a wrong
    // deletion to happen before the count is checked.
    settle(50);
    const ShownAlert asked = answers.shown().first();
    EXPECT_EQ(
        asked.informativeText,
        QStringLiteral("Deleting this label will cause 3 field(s) with this label to be deleted as well."));
    EXPECT_EQ(asked.messageText, QStringLiteral("Are you sure you want to delete the label 'login'?"));
    EXPECT_EQ(asked.buttonTitles, (QStringList{"Cancel", "Delete Label"}));
    EXPECT_TRUE(asked.asSheet);
    EXPECT_EQ(DMType::getCountForType(login->key()), 3);
    sheet().selectType(login);
    sheet().removeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !inList(login->key()); }));
    EXPECT_FALSE(DMType::typeWithKey(login->key()));
    // The three fields went with their label.
    EXPECT_EQ(DMType::getCountForType(login->key()), 0);
    EXPECT_FALSE(inList(login->key()));
    EXPECT_TRUE(inList(account->key()));
}

TEST_F(Labels, MergingMovesEveryFieldAndCancelOrAFailureChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(showSheet());
    // The reference is used for all three merges below, so it relies on the document keeping the
    // same controller while the vault stays open.
    QKMergeLabelsWindowController& merge = mergeSheetFor(login);
    ASSERT_TRUE(waitUntil([&] { return merge.sheet()->isVisible(); }));
    // The merge sheet hangs on the labels sheet, not on the main window.
    EXPECT_EQ(SheetManager::shared().sheetParent(merge.sheet()), sheet().sheet());
    EXPECT_EQ(merge.oldLabelTextField()->text(), QStringLiteral("login"));
    // A label cannot be merged into itself, so the choices are the document's labels less this
    // one.
    EXPECT_FALSE(merge.types().contains(login));
    EXPECT_EQ(merge.types().size(), document().types().size() - 1);
    // Entry i of the popup is types().at(i). The merges below depend on this when they select by
    // indexOf().
    for (int i = 0; i < merge.types().size(); ++i)
        EXPECT_EQ(merge.mergeLabelPopupButton()->itemText(i), merge.types().at(i)->name());

    merge.cancel();
    EXPECT_FALSE(merge.sheet()->isVisible());
    EXPECT_EQ(DMType::getCountForType(login->key()), 3);

    // A save that fails part way: both labels stay, in the vault and in the list.
    vault.manager().execute(
        QStringLiteral("CREATE TEMP TRIGGER fail_midway BEFORE UPDATE OF type_id ON fields "
                       "WHEN (SELECT COUNT(*) FROM fields WHERE type_id = NEW.type_id) >= 2 "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    // "Account" starts with one field. Moving the first "login" field sees a count of 1 and
    // passes; moving the second sees 2 and aborts, so the failure comes with one field already
    // moved.
    mergeSheetFor(login);
    ASSERT_TRUE(waitUntil([&] { return merge.sheet()->isVisible(); }));
    merge.mergeLabelPopupButton()->setCurrentIndex(int(merge.types().indexOf(account)));
    merge.mergeButton()->click();
    EXPECT_FALSE(merge.sheet()->isVisible());
    ASSERT_EQ(vault.startup.alerts.shown().size(), 1);
    EXPECT_EQ(vault.startup.alerts.shown().first().messageText,
              QStringLiteral("The labels could not be merged."));
    // 3 and 1 again: the field moved before the failure went back as well.
    EXPECT_EQ(DMType::getCountForType(login->key()), 3);
    EXPECT_EQ(DMType::getCountForType(account->key()), 1);
    EXPECT_TRUE(inList(login->key()));
    // Left in place, the trigger would abort the next merge too.
    vault.manager().execute(QStringLiteral("DROP TRIGGER fail_midway;"));

    typesChanged = 0;
    mergeSheetFor(login);
    ASSERT_TRUE(waitUntil([&] { return merge.sheet()->isVisible(); }));
    merge.mergeLabelPopupButton()->setCurrentIndex(int(merge.types().indexOf(account)));
    merge.mergeButton()->click();
    EXPECT_FALSE(merge.sheet()->isVisible());
    // One field of its own and three from "login".
    EXPECT_EQ(DMType::getCountForType(account->key()), 4);
    EXPECT_FALSE(DMType::typeWithKey(login->key()));
    EXPECT_FALSE(inList(login->key()));
    // The object in the document's list has its count brought up to date too, not just the stored
    // fields.
    EXPECT_EQ(account->frequency(), 4);
    // One announcement for the whole merge, not one for each field.
    EXPECT_EQ(typesChanged, 1);
}

TEST_F(Labels, TheLockClosesEveryDocumentWindowAndTheNextUseMakesAFreshOne)
{
    document().performCommand(QStringLiteral("showLookbackWindow"), nullptr);
    // A QPointer turns null when its object is deleted, which is how the test sees below that the
    // lock destroyed the controllers.
    QPointer<QKLookbackWindowController> lookback = document().lookbackWindowController();
    ASSERT_TRUE(waitUntil([&] { return lookback->window()->isVisible(); }));
    EXPECT_EQ(lookback->window()->windowTitle(), QStringLiteral("Lookback"));
    // While the vault stays open, asking again gives the same controller.
    EXPECT_EQ(document().lookbackWindowController(), lookback.data());
    ASSERT_NO_FATAL_FAILURE(showSheet());
    QPointer<QKMergeLabelsWindowController> merge = &mergeSheetFor(login);
    ASSERT_TRUE(waitUntil([&] { return merge->sheet()->isVisible(); }));
    QPointer<QDialog> labels = sheet().sheet();
    // The merge sheet steps aside so that a name can be edited in the table, and is opened again
    // below with that edit still pending.
    merge->cancel();
    // A name still being typed when the vault locks is kept.
    QTableView* table = sheet().typesTableView();
    const QModelIndex name = sheet().typesModel()->index(int(sheet().typesModel()->types().indexOf(zip)),
                                                         QKTypesTableModel::NameColumn);
    table->setCurrentIndex(name);
    table->edit(name);
    // The open editor is the widget the table holds for that cell; typing into it does not commit
    // the text to the model yet.
    auto* editor = qobject_cast<QLineEdit*>(table->indexWidget(name));
    ASSERT_TRUE(editor);
    editor->setText(QStringLiteral("Postcode"));
    sheet().selectType(zip);
    // At the lock there are now a lookback window, two stacked sheets and an uncommitted edit.
    document().mergeTypes();
    ASSERT_TRUE(waitUntil([&] { return merge->sheet()->isVisible(); }));

    ASSERT_NO_FATAL_FAILURE(lock());
    EXPECT_TRUE(waitUntil([&] { return !lookback && !merge; }));
    EXPECT_FALSE(labels->isVisible());
    // The sheet is no longer attached to a parent; a leftover link would get in the way of showing
    // it again.
    EXPECT_FALSE(SheetManager::shared().sheetParent(labels));

    ASSERT_NO_FATAL_FAILURE(unlock());
    EXPECT_NE(document().lookbackWindowController(), nullptr);
    // Asking for the controller makes a new one, but its window is not loaded until it is needed.
    EXPECT_FALSE(document().lookbackWindowController()->isWindowLoaded());
    ASSERT_NO_FATAL_FAILURE(showSheet());
    // The labels sheet is the same one, shown again.
    EXPECT_EQ(sheet().sheet(), labels.data());
    EXPECT_EQ(ownNames().size(), 3);
    // showSheet() has pointed zip at the object now in the list, so this reads the name after the
    // unlock and not the one typed before the lock.
    EXPECT_EQ(zip->name(), QStringLiteral("Postcode"));
    EXPECT_EQ(DMType::typeWithKey(zip->key())->name(), QStringLiteral("Postcode"));
}

TEST_F(Labels, ScreenshotOfTheLabelsSheet)
{
    ASSERT_NO_FATAL_FAILURE(showSheet());
    // Saving the picture does not create missing folders; mkpath also succeeds when the folder is
    // already there.
    QDir().mkpath(artifactDirectory());
    EXPECT_TRUE(sheet().sheet()->grab().save(artifactDirectory() + "/labels-sheet.png"));
}

TEST(DocumentWindows, CentredOverTheMainWindowWithOneCorrectionOntoTheScreen)
{
    // First row: x = 100 + (801 - 301) / 2 = 350 and y = 100 + 200.5, rounded down to 300.
    // Constrained, the height is cut to 7/8 of the main window's, 800 to 700, before centring, so
    // y is 150. Below the screen, y would be 850 with the bottom at 1150, so it moves up to 700; x
    // stays at -150, as only one correction is made. On the right, 1150 becomes 1280 - 300 = 980.
    const QRect screen(0, 0, 1280, 1000);
    struct Case {
        const char* name;
        QRect main, window;
        bool constrain;
        QRect expected;
    } cases[] = {
        {"halves rounded down", {100, 100, 801, 601}, {0, 0, 301, 200}, false, {350, 300, 301, 200}},
        {"taller than 7/8, constrained", {100, 100, 800, 800}, {0, 0, 300, 750}, true, {350, 150, 300, 700}},
        {"taller than 7/8, free", {100, 100, 800, 800}, {0, 0, 300, 750}, false, {350, 125, 300, 750}},
        {"below the screen: pushed up only",
         {-200, 900, 400, 200},
         {0, 0, 300, 300},
         false,
         {-150, 700, 300, 300}},
        {"above the screen", {100, -200, 400, 200}, {0, 0, 300, 300}, false, {150, 0, 300, 300}},
        {"off to the left", {-300, 100, 400, 400}, {0, 0, 300, 300}, false, {0, 150, 300, 300}},
        {"off to the right", {1100, 100, 400, 400}, {0, 0, 300, 300}, false, {980, 150, 300, 300}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QKDocument::frameCenteredOn(c.main, c.window, screen, c.constrain), c.expected) << c.name;
}

TEST_F(Labels, ASheetShownWhileAnotherIsUpStacksOnIt)
{
    ASSERT_NO_FATAL_FAILURE(showSheet());
    QKMergeLabelsWindowController* merge = document().mergeLabelsWindowController();
    // Shown directly, without the labels sheet's merge button, so the stacking comes from
    // showSheetController() itself.
    document().showSheetController(*merge);
    ASSERT_TRUE(waitUntil([&] { return merge->sheet()->isVisible(); }));
    EXPECT_EQ(SheetManager::shared().sheetParent(merge->sheet()), sheet().sheet());
    document().endSheetController(*merge);
    EXPECT_FALSE(merge->sheet()->isVisible());
    // Ending the upper sheet leaves the one below it open.
    EXPECT_TRUE(sheet().sheet()->isVisible());
}

} // namespace
} // namespace rr::test
