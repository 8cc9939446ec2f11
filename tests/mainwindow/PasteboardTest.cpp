/*
 * Drives copy, cut, paste and drag and drop of entries and categories through the main window's
 * controller, against a fake vault. Each test logs in through the fixture, makes the same
 * table-view calls the two lists make, and then compares what the list shows with what the vault
 * holds. The record pasteboard and the beep handler are static and outlive a test, so they are
 * reset around each one. A paste may end after the call that starts it, so a test has to wait for
 * its blocking operation to finish before looking at the result.
 */
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMPasteboardTypes.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "mainwindow/QKToolbarItem.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/RecordPasteboard.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QDataStream>
#include <QIODevice>
#include <QLineEdit>
#include <QMimeData>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using Row = EditWindowController::SourceListRow;
// Holds only while Banking is listed before Travel; SetUp asserts that Travel is category 1, which
// is row kFirstCategoryRow + 1.
constexpr int kBankingRow = EditWindowController::kFirstCategoryRow;
constexpr int kTravelRow = EditWindowController::kFirstCategoryRow + 1;

// Keeps the order given, so comparing the result with a literal list also checks the order in
// which the entries are shown.
QStringList namesOf(const QList<DMEntryPtr>& entries)
{
    QStringList names;
    for (const DMEntryPtr& entry : entries)
        names.append(entry->name());
    return names;
}

// What the vault holds: "name in category" for every entry, sorted.
QStringList storedEntries()
{
    QStringList found;
    for (const DMEntryPtr& entry : DMEntry::getEntries())
        found.append(entry->name() + QStringLiteral(" in ") +
                     (entry->category() ? entry->category()->name() : QString()));
    // Sorting makes the comparison independent of the query's order. Duplicates stay in, so two
    // copies of one name in one category appear twice and can be counted.
    found.sort();
    return found;
}

// Finds the entry again by its key and loads its associations first, since the fields are read
// from those. The entry must already be saved. Each field reads as type=value in the record's own
// order, such as "Password=fly-high", so the order is compared too.
QStringList fieldValues(const DMEntryPtr& entry)
{
    const DMEntryPtr stored = DMEntry::entryWithKey(entry->key());
    stored->loadAssociations();
    QStringList values;
    for (const DMFieldPtr& field : stored->fields())
        values.append(field->type()->name() + QLatin1Char('=') + field->value());
    return values;
}

// The unlocked main window over Banking (Current account, Savings) and Travel (Airline, with an
// attachment), with the auto-lock timer, beeps and alerts played here.
class RecordClipboard : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Set before anything can block, because paste() counts the timer stops and starts seen by
        // this object.
        controller().setApplicationLockControl(&lockControl);
        EditWindowController::setBeepHandler([this] { ++beeps; });
        // A record left on the static pasteboard by an earlier test would enable Paste where a
        // test expects it to be disabled.
        EditWindowController::recordPasteboard().clear();
        window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        ASSERT_FALSE(controller().isShowingLoginView());

        // The category is saved before the entry that refers to it. Banking and its two entries
        // come with the fake vault; only Travel is added here.
        auto travel = DMCategory::create(QStringLiteral("Travel"));
        travel->save();
        auto airline = DMEntry::create();
        airline->setName(QStringLiteral("Airline"));
        airline->setCategory(travel);
        airline->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Password")), QStringLiteral("fly-high")));
        airline->addAttachment(
            DMFileAttachment::create(QStringLiteral("ticket.pdf"), QByteArray("%PDF-ticket")));
        airline->save();
        // The new records were written through the model and not through the controller, so its
        // lists have to be read again before the rows are checked.
        controller().reloadData();
        ASSERT_EQ(controller().categories().size(), 2);
        ASSERT_EQ(controller().categories().at(1)->name(), QStringLiteral("Travel"));
    }

    // The beep handler captures this fixture and the lock control is one of its members, so both
    // are detached before the fixture is destroyed.
    void TearDown() override
    {
        EditWindowController::recordPasteboard().clear();
        controller().setApplicationLockControl(nullptr);
        EditWindowController::setBeepHandler({});
    }

    EditWindowController& controller() { return *window.controller; }
    QKTableView* sources() { return controller().categoriesView(); }
    QKTableView* entries() { return controller().entriesView(); }
    QStringList shownNames() { return namesOf(controller().entries()); }

    bool allows(QKTableView* table, const QString& command)
    {
        return controller().tableViewValidateAction(table, command);
    }

    // Pastes into table and waits for the paste's blocking operation to end.
    void paste(QKTableView* table)
    {
        // The count is taken before the paste so that a test can paste more than once: after a
        // first paste it is 1, and the wait is then for a second stop. A failed ASSERT in this
        // helper leaves only the helper, not the test that called it.
        const int stopsBefore = lockControl.timerStops;
        controller().tableViewPaste(table, nullptr);
        // Both conditions are needed. Right after the call the controller may not be blocked yet,
        // so "not in progress" alone could be true before the paste had begun; a new timer stop
        // proves that it did begin.
        ASSERT_TRUE(waitUntil([&] {
            return lockControl.timerStops > stopsBefore && !controller().blockingOperationInProgress();
        }));
        EXPECT_EQ(lockControl.timerStarts, lockControl.timerStops)
            << "auto-lock must run again after the paste";
    }

    // Selects exactly the named entries. Choosing a category can already select an entry by
    // itself, so that selection is cleared before the names are added one by one. Names are looked
    // up in the shown list, where index and row agree as long as no search is running.
    void selectCategoryAndEntries(int row, const QStringList& names)
    {
        controller().selectCategory(row);
        entries()->clearSelection();
        for (const QString& name : names) {
            // With equal names the first one is taken. A name that isn't shown gives -1 and fails
            // here, before an invalid model index is made from it.
            const int index = int(shownNames().indexOf(name));
            ASSERT_GE(index, 0) << name.toStdString();
            entries()->selectionModel()->select(entries()->model()->index(index, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // A right-button press on a row, as the context menu's click leaves it.
    void rightPressRow(QKTableView* table, int row)
    {
        const QRect rect = table->visualRect(table->model()->index(row, 0));
        // visualRect is in viewport coordinates, so the press goes to the viewport and not to the
        // table. No release follows: clickedRow() has to be set by the press alone.
        QTest::mousePress(table->viewport(), Qt::RightButton, {}, rect.center());
        ASSERT_EQ(table->clickedRow(), row);
    }

    std::unique_ptr<QMimeData> dragRows(const QList<int>& rows)
    {
        auto data = std::make_unique<QMimeData>();
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(controller().tableViewWriteRows(entries(), rows, data.get()));
        return data;
    }

    // Asks for validation first and accepts only if that allows the row, as a real drag does.
    // False can therefore mean either step refused; tests that need to tell them apart call the
    // controller directly.
    bool drop(const QMimeData& data, int row)
    {
        if (controller().tableViewValidateDrop(sources(), &data, entries(), row,
                                               QKTableViewResponder::DropOperation::On) == Qt::IgnoreAction)
            return false;
        return controller().tableViewAcceptDrop(sources(), &data, row,
                                                QKTableViewResponder::DropOperation::On);
    }

    // Declared before window, so it is destroyed after it and the controller never outlives the
    // object it reports to.
    FakeLockControl lockControl;
    MainWindowUnderTest window;
    AlertScript alerts{1000};
    int beeps = 0;
};

// Runs seven situations against six commands in both lists. The cases run one after another in the
// same window, so each setup starts from what the previous one left, apart from what the end of
// the loop resets. The favourite mark is not reset: Savings remains a favourite after the fifth
// case.
TEST_F(RecordClipboard, ValidationFollowsTheSelectedRowsAndThePasteboard)
{
    struct Case {
        const char* name;
        std::function<void()> setup;
        // Copy, Cut, Paste, Delete, Select All, and an unknown command.
        QList<bool> sourceList;
        QList<bool> entryList;
    };
    // The order must match the columns of the sourceList and entryList values, since both are read
    // by the same index.
    const QStringList commands = {QKTableView::CopyCommand,      QKTableView::CutCommand,
                                  QKTableView::PasteCommand,     QKTableView::DeleteCommand,
                                  QKTableView::SelectAllCommand, QStringLiteral("moveEntries:")};
    auto copyEntry = [this] {
        selectCategoryAndEntries(kBankingRow, {QStringLiteral("Savings")});
        controller().tableViewCopy(entries(), nullptr);
    };
    auto copyCategory = [this] {
        controller().selectCategory(kTravelRow);
        controller().tableViewCopy(sources(), nullptr);
    };
    auto favouriteSavings = [this] {
        DMEntry::getEntriesWhere(QStringLiteral("e.name = ?"), {QStringLiteral("Savings")})
            .first()
            ->updateAttribute(QStringLiteral("is_favorite"), true);
    };
    // The expectations follow a few rules. The source list never allows Cut. Cut in the entry list
    // needs a real category to be selected, so a favourite shown in Favorites can be copied and
    // deleted but not cut. Paste depends on what was copied as well as on the selected row. Select
    // All belongs to the entry list and stays allowed when that list is empty. A large change set
    // or a blocking operation turns everything off, and the unknown command is refused throughout.
    const QList<Case> cases = {
        {"category selected, empty pasteboard",
         [this] { controller().selectCategory(kBankingRow); },
         {true, false, false, true, false, false},
         {true, true, false, true, true, false}},
        {"entry copied, category selected",
         copyEntry,
         {true, false, true, true, false, false},
         {true, true, true, true, true, false}},
        {"category copied, Favorites selected",
         [&] {
             // A copied category needs no category to go into, so the source list takes it even
             // with a fixed row selected. The entry list has no use for it and refuses.
             copyCategory();
             controller().selectCategory(Row::FavoritesRow);
         },
         {false, false, true, false, false, false},
         {false, false, false, false, true, false}},
        {"entry copied, an empty Journal selected",
         [&] {
             // A copied entry does need a category as its destination, so neither list offers
             // Paste on the Journal row.
             copyEntry();
             controller().selectCategory(Row::JournalRow);
         },
         {false, false, false, false, false, false},
         {false, false, false, false, true, false}},
        {"entry copied, a favourite shown in Favorites",
         [&] {
             copyEntry();
             // Marked before Favorites is selected, so that the list already holds the entry when
             // it is shown.
             favouriteSavings();
             controller().selectCategory(Row::FavoritesRow);
         },
         {false, false, false, false, false, false},
         {true, false, false, true, true, false}},
        {"large change set",
         [&] {
             copyEntry();
             controller().setApplyingLargeChangeset(true);
         },
         {false, false, false, false, false, false},
         {false, false, false, false, false, false}},
        {"blocking operation",
         [&] {
             copyEntry();
             // Started without its matching end, to keep the controller blocked while the commands
             // are checked. The loop below ends it.
             controller()._startedBlockingOperation();
         },
         {false, false, false, false, false, false},
         {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        for (qsizetype i = 0; i < commands.size(); ++i) {
            SCOPED_TRACE(commands.at(i).toStdString());
            EXPECT_EQ(allows(sources(), commands.at(i)), c.sourceList.at(i)) << "source list";
            EXPECT_EQ(allows(entries(), commands.at(i)), c.entryList.at(i)) << "entry list";
        }
        controller().setApplyingLargeChangeset(false);
        // Blocking operations nest, so they are ended until none is left; otherwise a later
        // selection or command would meet a frozen window.
        while (controller().blockingOperationInProgress())
            controller()._finishedBlockingOperation();
        EditWindowController::recordPasteboard().clear();
    }
}

// Checks the rule that picks the rows a command acts on: a clicked row outside the selection
// stands alone, a clicked row inside it stands for the whole selection, and without a click the
// selection counts.
TEST_F(RecordClipboard, TargetsAreTheClickedRowOutsideTheSelectionAndNeverTheSearchRow)
{
    // The entries are shown by name, so Current account is row 0 and Savings is row 1.
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Current account")});
    EXPECT_EQ(controller()._targetIndexSetForTableView(entries()), QList<int>{0});
    rightPressRow(entries(), 1);
    EXPECT_EQ(controller()._targetIndexSetForTableView(entries()), QList<int>{1});
    EXPECT_EQ(entries()->selectedRows(), QList<int>{0}) << "a right click leaves the selection alone";
    // Copy acts on the clicked row only.
    controller().tableViewCopy(entries(), nullptr);
    const QList<DMEntryPtr> copied =
        EditWindowController::recordPasteboard().readObjects<DMEntryPtr>(DMEntryPasteboardType);
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(copied.first()->name(), QStringLiteral("Savings"));

    // A click inside the selection acts on the whole selection.
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Current account"), QStringLiteral("Savings")});
    rightPressRow(entries(), 1);
    EXPECT_EQ(controller()._targetIndexSetForTableView(entries()), (QList<int>{0, 1}));

    // Searching: row 0 is the "Search Results" row, results are indexes from row 1.
    controller().searchField()->setText(QStringLiteral("a"));
    // The letter matches Airline, Current account and Savings. They fill rows 1 to 3 below the
    // group row, so a target index is the row minus one: the selected row 1 gives index 0, and row
    // 3 further down gives index 2.
    controller().searchEntries();
    ASSERT_TRUE(controller().isSearching());
    ASSERT_EQ(controller().entries().size(), 3);
    EXPECT_EQ(entries()->selectedRows(), QList<int>{1});
    EXPECT_EQ(controller()._targetIndexSetForTableView(entries()), QList<int>{0});
    rightPressRow(entries(), 0);
    // Empty although row 1 is still selected: the click on the group row takes precedence and
    // doesn't fall back to the selection.
    EXPECT_TRUE(controller()._targetIndexSetForTableView(entries()).isEmpty());
    EXPECT_FALSE(allows(entries(), QKTableView::CopyCommand)) << "the group row is never a target";
    rightPressRow(entries(), 3);
    EXPECT_EQ(controller()._targetIndexSetForTableView(entries()), QList<int>{2});
    // The pasteboard still holds Savings from the copy above, so the refusal comes from the
    // missing category and not from having nothing to paste.
    EXPECT_FALSE(allows(entries(), QKTableView::PasteCommand)) << "no category is selected during a search";
}

// Copies are independent records: the same pasteboard content can be pasted again and again, and
// each paste creates new entries with new keys, complete fields and attachments.
TEST_F(RecordClipboard, CopyAndPasteTwiceGivesFreshRecordsWithEverythingEachTime)
{
    selectCategoryAndEntries(kTravelRow, {QStringLiteral("Airline")});
    controller().tableViewCopy(entries(), nullptr);
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Current account"), QStringLiteral("Savings")});
    controller().tableViewCopy(entries(), nullptr);
    // Airline was copied first. Had the second copy added to the pasteboard, three entries would
    // be read here.
    EXPECT_EQ(EditWindowController::recordPasteboard().readObjects<DMEntryPtr>(DMEntryPasteboardType).size(),
              2)
        << "a copy replaces what the pasteboard held";
    EXPECT_EQ(beeps, 0);

    controller().selectCategory(kTravelRow);
    // The second paste works without another copy, so the first one must leave the pasteboard as
    // it was. Two entries pasted twice give four new records beside the original three, seven in
    // all.
    paste(entries());
    paste(entries());
    EXPECT_EQ(shownNames(),
              QStringList({"Airline", "Current account", "Current account", "Savings", "Savings"}));
    ASSERT_TRUE(controller().selectedEntry());
    EXPECT_EQ(controller().selectedEntry()->name(), QStringLiteral("Savings"))
        << "the last pasted record is selected";
    EXPECT_EQ(storedEntries(), QStringList({"Airline in Travel", "Current account in Banking",
                                            "Current account in Travel", "Current account in Travel",
                                            "Savings in Banking", "Savings in Travel", "Savings in Travel"}));
    // A set drops equal keys, so seven entries with seven different keys prove that no copy shares
    // one with its original or with another copy.
    QSet<QString> keys;
    for (const DMEntryPtr& entry : DMEntry::getEntries()) {
        keys.insert(entry->key());
        if (entry->name() == QStringLiteral("Savings")) {
            EXPECT_EQ(fieldValues(entry), QStringList({"Username=jo", "Password=s3cret-one"}));
        }
    }
    EXPECT_EQ(keys.size(), 7) << "every pasted record has a key of its own";
    EXPECT_TRUE(alerts.shown().isEmpty());

    // Attachments come along, under new keys.
    selectCategoryAndEntries(kTravelRow, {QStringLiteral("Airline")});
    controller().tableViewCopy(entries(), nullptr);
    controller().selectCategory(kBankingRow);
    // Entries can be pasted through the source list too; they go into the selected category, here
    // Banking.
    paste(sources());
    EXPECT_EQ(shownNames(), QStringList({"Airline", "Current account", "Savings"}));
    const DMEntryPtr pasted = controller().entries().first();
    pasted->loadAssociations();
    ASSERT_EQ(pasted->attachments().size(), 1);
    // The attachment's bytes are loaded by a call of their own, after the associations have
    // supplied the attachment itself.
    pasted->attachments().first()->loadBinaryData();
    EXPECT_EQ(pasted->attachments().first()->data(), QByteArray("%PDF-ticket"));
    EXPECT_EQ(fieldValues(pasted), QStringList({"Password=fly-high"}));
}

// The menu's and toolbar's Copy and Paste reach the focused list, and a copy enables Paste at once.
TEST_F(RecordClipboard, MenuCopyAndPasteActOnTheFocusedList)
{
    CommandRouter& router = CommandRouter::shared();
    QKToolbarItem* pasteButton = controller().toolbarController().item(QKToolbarPasteItemIdentifier);
    ASSERT_NE(pasteButton, nullptr);
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Savings")});
    // The pasteboard was emptied in SetUp, so the button must be disabled at this point for the
    // check after the copy to mean anything.
    pasteButton->validate();
    EXPECT_FALSE(pasteButton->isEnabled());

    for (const QString& command : {QStringLiteral("copy"), QStringLiteral("paste"), QStringLiteral("delete")})
        EXPECT_EQ(router.targetForCommand(command, entries()), entries()) << command.toStdString();
    ASSERT_TRUE(
        router.perform(QStringLiteral("copy"), controller().menuItem(QStringLiteral("copy")), entries()));
    // validate() isn't called again before this line: the copy itself has to bring the button up
    // to date.
    EXPECT_TRUE(pasteButton->isEnabled()) << "Paste stayed disabled after Copy";

    // This paste goes through the command router and not through paste(), so the same wait for a
    // new timer stop and the end of blocking is repeated here.
    const int stopsBefore = lockControl.timerStops;
    ASSERT_TRUE(
        router.perform(QStringLiteral("paste"), controller().menuItem(QStringLiteral("paste")), entries()));
    ASSERT_TRUE(waitUntil(
        [&] { return lockControl.timerStops > stopsBefore && !controller().blockingOperationInProgress(); }));
    EXPECT_EQ(shownNames().count(QStringLiteral("Savings")), 2);

    // The source list copies its category the same way.
    controller().selectCategory(kTravelRow);
    ASSERT_TRUE(router.perform(QStringLiteral("copy"), nullptr, sources()));
    EXPECT_FALSE(EditWindowController::recordPasteboard()
                     .readObjects<DMCategoryPtr>(DMCategoryPasteboardType)
                     .isEmpty());
}

// Pasting a category creates a new category and new copies of its entries, leaving the originals
// alone. Favorites is selected before pasting to show that no category has to be the destination.
TEST_F(RecordClipboard, PastedCategoriesBringCopiesOfTheirEntries)
{
    controller().selectCategory(kTravelRow);
    controller().tableViewCopy(sources(), nullptr);
    controller().selectCategory(Row::FavoritesRow);
    paste(sources());
    paste(sources());

    QStringList categories;
    QSet<QString> keys;
    for (const DMCategoryPtr& category : controller().categories()) {
        categories.append(category->name());
        keys.insert(category->key());
    }
    EXPECT_EQ(categories, QStringList({"Banking", "Travel", "Travel", "Travel"}));
    // Three categories share the name Travel, so only the keys show that they are separate
    // records.
    EXPECT_EQ(keys.size(), 4);
    EXPECT_EQ(storedEntries(), QStringList({"Airline in Travel", "Airline in Travel", "Airline in Travel",
                                            "Current account in Banking", "Savings in Banking"}));
    // The pasted categories share their name with the original, so the check only demands a row
    // from the first Travel on, which rules out Banking and the fixed rows. The one Airline shown
    // next holds for each of the three.
    EXPECT_GE(controller().selectedSourceListRow(), kTravelRow) << "a pasted category is selected";
    EXPECT_EQ(shownNames(), QStringList({"Airline"}));
}

// A cut takes the entry out of the shown list at once, but the vault keeps it where it was until
// the paste moves it. It differs from a copy in that the record itself moves.
TEST_F(RecordClipboard, CutAndPasteMovesTheRecordsThemselves)
{
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Savings")});
    // Kept for comparison after the paste. The same key in Travel proves a move; a copy followed
    // by a delete would show the same names under a new key.
    const QString key = controller().selectedEntry()->key();
    controller().tableViewCut(entries(), nullptr);
    EXPECT_EQ(shownNames(), QStringList({"Current account"}));
    ASSERT_TRUE(controller().selectedEntry());
    EXPECT_EQ(controller().selectedEntry()->name(), QStringLiteral("Current account"));
    EXPECT_EQ(storedEntries().count(QStringLiteral("Savings in Banking")), 1)
        << "a cut record stays until pasted";

    controller().selectCategory(kTravelRow);
    paste(entries());
    EXPECT_EQ(shownNames(), QStringList({"Airline", "Savings"}));
    EXPECT_EQ(controller().entries().at(1)->key(), key);
    EXPECT_EQ(storedEntries(),
              QStringList({"Airline in Travel", "Current account in Banking", "Savings in Travel"}));
    EXPECT_EQ(fieldValues(controller().entries().at(1)), QStringList({"Username=jo", "Password=s3cret-one"}));

    // Nothing to cut: a beep, and nothing changes.
    entries()->clearSelection();
    // The list still holds two entries, but with none selected the cut has no target. It beeps
    // once and leaves list and vault as they are.
    controller().tableViewCut(entries(), nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(shownNames(), QStringList({"Airline", "Savings"}));
}

// Two ways for a paste to come to nothing: no category to paste into, and a vault that refuses the
// insert. In both the window has to be usable again afterwards, which paste() checks through the
// timer counts.
TEST_F(RecordClipboard, PasteWithNowhereToGoOrAFailedSaveChangesNothingAndUnblocks)
{
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Savings")});
    controller().tableViewCopy(entries(), nullptr);
    const QStringList before = storedEntries();

    // A fixed row: the paste logs, ends its blocking operation and changes nothing.
    controller().selectCategory(Row::FavoritesRow);
    // Calls the paste directly, past validation, which would not have offered it on this row. The
    // paste therefore has to handle a missing category itself.
    paste(entries());
    EXPECT_EQ(storedEntries(), before);
    EXPECT_TRUE(entries()->isEnabled());

    // The vault refuses the new record: the blocking state ends and the user is told.
    window.document.manager.inQueue([&] {
        // The trigger makes SQLite abort each insert into entries, so the paste fails at the save
        // and not earlier. Being a TEMP trigger, it belongs to this database connection and
        // disappears with it, so other tests aren't affected.
        window.document.manager.execute(QStringLiteral("CREATE TEMP TRIGGER refuse_entries BEFORE INSERT ON "
                                                       "entries BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    });
    controller().selectCategory(kTravelRow);
    paste(entries());
    EXPECT_EQ(storedEntries(), before);
    EXPECT_EQ(shownNames(), QStringList({"Airline"}));
    EXPECT_TRUE(entries()->isEnabled());
    // Exactly one alert in the whole test: the failed save is reported, while the earlier paste on
    // Favorites showed none.
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown().first().messageText, QStringLiteral("Some records could not be pasted"));
}

TEST_F(RecordClipboard, DropRulesOfTheSourceListRows)
{
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Savings")});
    const std::unique_ptr<QMimeData> data = dragRows(entries()->selectedRows());
    // Only asks what a drop would do, so one set of dragged data serves for all the rows and
    // nothing moves in between.
    auto operation = [&](QObject* source, int row, QKTableViewResponder::DropOperation on) {
        return controller().tableViewValidateDrop(sources(), data.get(), source, row, on);
    };
    using Drop = QKTableViewResponder::DropOperation;
    EXPECT_EQ(operation(entries(), Row::FavoritesRow, Drop::On), Qt::MoveAction);
    for (int row :
         {int(Row::RecentsRow), int(Row::JournalRow), int(Row::HistoryRow), int(Row::CategoriesHeadingRow)})
        EXPECT_EQ(operation(entries(), row, Drop::On), Qt::IgnoreAction) << row;
    EXPECT_EQ(operation(entries(), kBankingRow, Drop::On), Qt::IgnoreAction) << "the record's own category";
    EXPECT_EQ(operation(entries(), kTravelRow, Drop::On), Qt::MoveAction);
    EXPECT_EQ(operation(entries(), kTravelRow, Drop::Above), Qt::IgnoreAction) << "between rows";
    EXPECT_EQ(operation(nullptr, kTravelRow, Drop::On), Qt::IgnoreAction) << "a drag from another program";
    EXPECT_EQ(operation(sources(), kTravelRow, Drop::On), Qt::IgnoreAction) << "a drag from the source list";
    // Accepting applies the row rules again by itself, so a caller that skips validation still
    // can't drop on Recents.
    EXPECT_FALSE(controller().tableViewAcceptDrop(sources(), data.get(), Row::RecentsRow, Drop::On));
    QMimeData writeFromSources;
    EXPECT_FALSE(controller().tableViewWriteRows(sources(), {kBankingRow}, &writeFromSources));
}

TEST_F(RecordClipboard, DropOnFavoritesMarksFavouritesAndKeepsTheirCategory)
{
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Current account"), QStringLiteral("Savings")});
    const std::unique_ptr<QMimeData> data = dragRows(entries()->selectedRows());
    ASSERT_TRUE(drop(*data, Row::FavoritesRow));
    EXPECT_EQ(shownNames(), QStringList({"Current account", "Savings"}));
    QStringList favourites = namesOf(DMEntry::getFavorites());
    // The order in which favourites are returned is not part of this check, so they are sorted
    // before comparing.
    favourites.sort();
    EXPECT_EQ(favourites, QStringList({"Current account", "Savings"}));
    EXPECT_EQ(storedEntries(),
              QStringList({"Airline in Travel", "Current account in Banking", "Savings in Banking"}));
}

TEST_F(RecordClipboard, DropOntoACategoryMovesTheRecords)
{
    // From a category: the rows leave its list.
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Current account")});
    const std::unique_ptr<QMimeData> fromCategory = dragRows(entries()->selectedRows());
    // The selection changes after the drag data was written. The drop must move Current account,
    // which the data names, and not Savings, which is selected now.
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Savings")});
    ASSERT_TRUE(drop(*fromCategory, kTravelRow));
    EXPECT_EQ(shownNames(), QStringList({"Savings"}));
    EXPECT_EQ(storedEntries(),
              QStringList({"Airline in Travel", "Current account in Travel", "Savings in Banking"}));

    // From a smart group: the row stays, the record is moved all the same.
    DMEntry::getEntriesWhere(QStringLiteral("e.name = ?"), {QStringLiteral("Savings")})
        .first()
        ->updateAttribute(QStringLiteral("is_favorite"), true);
    controller().selectCategory(Row::FavoritesRow);
    ASSERT_EQ(shownNames(), QStringList({"Savings"}));
    // Savings is the only favourite, so it is row 0 here although it is row 1 of the two entries
    // Banking started with.
    const std::unique_ptr<QMimeData> fromFavorites = dragRows({0});
    ASSERT_TRUE(drop(*fromFavorites, kTravelRow));
    // Favorites lists by the favourite mark and not by category, so the moved record rightly stays
    // in this list.
    EXPECT_EQ(shownNames(), QStringList({"Savings"}));
    EXPECT_EQ(storedEntries(),
              QStringList({"Airline in Travel", "Current account in Travel", "Savings in Travel"}));
}

// Both categories were shown before, so their entries are loaded: the move must leave those
// lists as the vault has them, not as they were.
TEST_F(RecordClipboard, ARecordMovedByDropOrCutAndPasteIsListedInItsNewCategoryOnly)
{
    for (const bool byDrop : {true, false}) {
        SCOPED_TRACE(byDrop ? "drop" : "cut and paste");
        // The first pass drops Current account and the second cuts and pastes Savings, so each
        // pass moves one entry and leaves the other as a witness.
        const QString moving = byDrop ? QStringLiteral("Current account") : QStringLiteral("Savings");
        const QString staying = byDrop ? QStringLiteral("Savings") : QStringLiteral("Current account");
        // Shows Travel before Banking so that the entries of both are loaded. A stale list could
        // only be noticed in a category that was shown before the move.
        controller().selectCategory(kTravelRow);
        selectCategoryAndEntries(kBankingRow, {moving});
        if (byDrop) {
            const std::unique_ptr<QMimeData> dragged = dragRows(entries()->selectedRows());
            ASSERT_TRUE(drop(*dragged, kTravelRow));
        } else {
            controller().tableViewCut(entries(), nullptr);
            controller().selectCategory(kTravelRow);
            paste(entries());
        }
        controller().selectCategory(kTravelRow);
        EXPECT_EQ(shownNames(), QStringList({"Airline", moving}));
        controller().selectCategory(kBankingRow);
        EXPECT_EQ(shownNames(), QStringList({staying}));
        QStringList stored({"Airline in Travel", moving + " in Travel", staying + " in Banking"});
        // The expected order depends on which entry moved, so the list is sorted the same way
        // storedEntries() sorts its result.
        stored.sort();
        EXPECT_EQ(storedEntries(), stored);
        // Back where it was, for the next way round.
        const DMEntryPtr moved = DMEntry::getEntriesWhere(QStringLiteral("e.name = ?"), {moving}).first();
        // Category 0 is Banking. The record is put back through the model, so the controller has
        // to reload before the second pass can start from the same state as the first.
        moved->setCategory(controller().categories().at(0));
        moved->save();
        controller().reloadData();
    }
}

TEST_F(RecordClipboard, ADroppedRecordTheVaultRefusesStaysAndTheUserIsTold)
{
    window.document.manager.inQueue([&] {
        // Aborts each update of entries from here on, so the move itself is what fails. The
        // trigger lasts only as long as this database connection.
        window.document.manager.execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_moves BEFORE UPDATE ON entries "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    });
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Current account")});
    const std::unique_ptr<QMimeData> dragged = dragRows(entries()->selectedRows());

    // Travel is a valid destination for this entry, so validation lets the drop through and the
    // false comes from accepting it. The row must then stay in the list, since the record never
    // left Banking.
    EXPECT_FALSE(drop(*dragged, kTravelRow));
    EXPECT_EQ(shownNames(), QStringList({"Current account", "Savings"}));
    EXPECT_EQ(storedEntries(),
              QStringList({"Airline in Travel", "Current account in Banking", "Savings in Banking"}));
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown().first().messageText, QStringLiteral("Some entries could not be moved."));
}

TEST_F(RecordClipboard, MalformedDropDataIsRefused)
{
    selectCategoryAndEntries(kBankingRow, {QStringLiteral("Savings")});
    // Savings is at index 1 of two entries, so index 1 with this key is the one correct
    // description of the row. Most cases below differ from it in a single detail.
    const QString savings = controller().entries().at(1)->key();
    struct DraggedRow {
        qint32 index;
        QString key;
    };
    // Builds the drag data by hand: magic, version, list and count, then an index and a key for
    // each row. The count is passed apart from the rows so that a case can claim more rows than it
    // supplies.
    auto archive = [](quint32 magic, quint8 version, qint32 list, const QList<DraggedRow>& rows, qint32 count,
                      bool trailing) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The stream version is fixed because it governs how values are encoded; the bytes must
        // not change with the Qt version the test is built against.
        out.setVersion(QDataStream::Qt_6_4);
        out << magic << version << list << count;
        for (const DraggedRow& row : rows)
            out << row.index << row.key;
        if (trailing)
            out << qint32(7);
        return bytes;
    };
    constexpr quint32 magic = 0x52524452;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // With two entries shown, the valid indexes are 0 and 1, so -1 and 2 fall outside and a count
    // of 3 exceeds the list. Index 0 with the key of Savings describes a row that now holds
    // Current account, which is why the key travels with the index. Cutting off three bytes leaves
    // the last key shorter than its length prefix says, and the trailing case adds a number after
    // the last row.
    const QList<Case> cases = {
        {"empty", QByteArray()},
        {"not an archive", QByteArray("\x01\x02garbage", 9)},
        {"wrong magic", archive(0x1234, 1, 0, {{1, savings}}, 1, false)},
        {"other version", archive(magic, 2, 0, {{1, savings}}, 1, false)},
        {"no rows", archive(magic, 1, 0, {}, 0, false)},
        {"more rows than the list", archive(magic, 1, 0, {{1, savings}}, 3, false)},
        {"negative index", archive(magic, 1, 0, {{-1, savings}}, 1, false)},
        {"index past the end", archive(magic, 1, 0, {{2, savings}}, 1, false)},
        {"same row twice", archive(magic, 1, 0, {{1, savings}, {1, savings}}, 2, false)},
        {"the row holds another record now", archive(magic, 1, 0, {{0, savings}}, 1, false)},
        {"rows of the History list", archive(magic, 1, 1, {{1, savings}}, 1, false)},
        {"truncated", archive(magic, 1, 0, {{1, savings}}, 1, false).chopped(3)},
        {"trailing bytes", archive(magic, 1, 0, {{1, savings}}, 1, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        data.setData(EditWindowController::EntriesTableRowIndexDataType, c.bytes);
        // Goes straight to accepting, so the bytes are judged there without help from validation.
        // Both kinds of destination are tried, since moving to a category and marking a favourite
        // must each refuse bad data.
        EXPECT_FALSE(controller().tableViewAcceptDrop(sources(), &data, kTravelRow,
                                                      QKTableViewResponder::DropOperation::On));
        EXPECT_FALSE(controller().tableViewAcceptDrop(sources(), &data, Row::FavoritesRow,
                                                      QKTableViewResponder::DropOperation::On));
    }
    // Checked once after all the cases: a single accepted drop would have moved Savings or made it
    // a favourite.
    EXPECT_EQ(storedEntries(),
              QStringList({"Airline in Travel", "Current account in Banking", "Savings in Banking"}));
    EXPECT_TRUE(DMEntry::getFavorites().isEmpty());
    EXPECT_EQ(shownNames(), QStringList({"Current account", "Savings"}));

    // The same row, well formed, is accepted.
    QMimeData good;
    // The counterpart to the refusals: the same builder and the same row, with nothing altered,
    // must be accepted. Without this, a mistake in the hand-built format would make every case
    // above pass for the wrong reason.
    good.setData(EditWindowController::EntriesTableRowIndexDataType,
                 archive(magic, 1, 0, {{1, savings}}, 1, false));
    EXPECT_TRUE(controller().tableViewAcceptDrop(sources(), &good, kTravelRow,
                                                 QKTableViewResponder::DropOperation::On));
}

} // namespace
} // namespace rr::test
