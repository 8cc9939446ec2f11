/*
 * Checks what the source list and the entry list show and select while records are searched,
 * sorted, edited, moved and deleted. A test builds a ListsWindow, which creates the vault and logs
 * in, changes records through the data model or by plain SQL, and compares rows, names and
 * selection with what it expects. Changes made by SQL may need a reload, a change of list or a
 * notification before the lists are read. Queued work is waited for with waitUntil(), while checks
 * placed right after a call require it to have acted before returning.
 */
#include "editing/QKEntryViewController.h"
#include "frameworks/RAViroDezad/DMCategoryMembership.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "mainwindow/MainWindowKeys.h"
#include "mainwindow/QKListModels.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace rr::test {
namespace {

using Row = EditWindowController::SourceListRow;
constexpr int kFirstCategory = EditWindowController::kFirstCategoryRow;

template <typename Record> QStringList namesOf(const QList<std::shared_ptr<Record>>& records)
{
    QStringList names;
    for (const auto& record : records)
        names << record->name();
    return names;
}

// The document's side of selecting a record by key: queued, as the document does it.
class ListsDocument : public FakeVaultDocument {
  public:
    // Not owned. ListsWindow sets it once the controller exists, and it must be set before a
    // record is selected by key.
    EditWindowController* window = nullptr;
    QString lastGUID;

    QString lastEntryGUID() override { return lastGUID; }
    // Returns before anything is selected, so callers have to wait for the result. The key is
    // captured by value because the reference may be gone when the queued block runs. A record
    // that no longer exists or has no category leaves the selection as it is.
    void selectEntryWithGUID(const QString& guid) override
    {
        Dispatch::main([this, guid] {
            const DMEntryPtr entry = DMEntry::entryWithKey(guid);
            if (!entry || !entry->category())
                return;
            // The category goes first: selectEntry() does nothing for a record that the entry list
            // does not show.
            window->selectCategory(entry->category());
            window->selectEntry(entry);
        });
    }
};

// An unlocked main window over the fixture vault: category "Banking" with "Current account" and
// "Savings" (fields Username "jo" and Password).
struct ListsWindow {
    // Declared before the controller and so destroyed after it, because the controller is given a
    // pointer to it as its login delegate.
    ListsDocument document;
    std::unique_ptr<EditWindowController> controller;
    int beeps = 0;

    // The vault has to exist before the controller logs in to it. EXPECT is used because a fatal
    // assertion cannot stand in a constructor; after a failed login the test goes on and fails
    // further down. The beep handler comes last, so beeps during login are not counted.
    ListsWindow()
    {
        document.createVault();
        controller = std::make_unique<EditWindowController>();
        document.window = controller.get();
        controller->setLoginDelegate(&document);
        controller->window()->resize(1000, 640);
        controller->showWindow();
        controller->activeMasterPasswordField()->setText(QString::fromUtf8(FakeVaultDocument::kPassword));
        controller->login();
        EXPECT_TRUE(waitUntil([&] { return !controller->loggingIn(); }, 20000));
        EditWindowController::setBeepHandler([this] { ++beeps; });
    }
    // The handler is static and captures this object, so it has to go before the object does.
    ~ListsWindow() { EditWindowController::setBeepHandler(nullptr); }

    EditWindowController& window() { return *controller; }
    VeilDBManager& manager() { return document.manager; }

    // A category name not yet in the vault creates the category, which is how "Work" and "Travel"
    // come about. Tests that need the new record or category in the source list call reloadData()
    // afterwards.
    DMEntryPtr add(const QString& name, const QString& categoryName = QStringLiteral("Banking"),
                   bool favorite = false, int type = DMEntryTypeEntry)
    {
        auto entry = DMEntry::create(type);
        entry->setName(name);
        entry->setCategory(DMCategory::categoryWithName(categoryName));
        entry->setIs_favorite(favorite);
        entry->save();
        return entry;
    }
    // Returns the first record of that name, or null if there is none, so names have to be unique
    // within a test for the result to be certain.
    DMEntryPtr stored(const QString& name)
    {
        for (const DMEntryPtr& entry : DMEntry::getEntries())
            if (entry->name() == name)
                return entry;
        return nullptr;
    }
    // modifier is an SQLite date modifier from now, such as "-45 days".
    void setUpdated(const QString& name, const QString& modifier)
    {
        // Plain SQL sets the time directly, where saving through the model would be a change made
        // now. Shown lists do not learn of it by themselves, so tests set the times first and open
        // the list afterwards.
        manager().execute(
            QStringLiteral("UPDATE entries SET updated_at = datetime('now', ?) WHERE name = ?;"),
            {modifier, name});
    }
    void setCreated(const QString& name, const QString& modifier)
    {
        manager().execute(
            QStringLiteral("UPDATE entries SET created_at = datetime('now', ?) WHERE name = ?;"),
            {modifier, name});
    }
    void setTouched(const QString& name, const QString& modifier)
    {
        // Adds a touch for the record of that name; a name that is not found adds no row and
        // reports nothing.
        manager().execute(
            QStringLiteral("INSERT INTO touch_history (entry_id, touched_at) SELECT id, datetime('now', "
                           "?) FROM entries WHERE name = ?;"),
            {modifier, name});
    }

    QAbstractItemModel* sources() { return controller->categoriesView()->model(); }
    QAbstractItemModel* rows() { return controller->entriesView()->model(); }
    // Includes headings such as "Search Results" or the History titles. entryNames() leaves them
    // out, so the same record can be at row 2 here and at index 1 there.
    QStringList rowTexts()
    {
        QStringList texts;
        for (int row = 0; row < rows()->rowCount(); ++row)
            texts << rows()->index(row, 0).data().toString();
        return texts;
    }
    QStringList entryNames()
    {
        QStringList names;
        for (const DMEntryPtr& entry : controller->entries())
            names << entry->name();
        return names;
    }
    QString selectedName()
    {
        return controller->selectedEntry() ? controller->selectedEntry()->name() : QString();
    }
    int sourceRow() { return controller->selectedSourceListRow(); }
    int entryRow() { return controller->entriesView()->selectedRow(); }
    bool selectable(QAbstractItemModel* model, int row)
    {
        return model->index(row, 0).flags() & Qt::ItemIsSelectable;
    }
    // Sets the text and then searches explicitly, as Return would. Clearing a search is done on
    // the field itself, because that path ends the search without searchEntries().
    void search(const QString& text)
    {
        controller->searchField()->setText(text);
        controller->searchEntries();
    }
    void settle()
    {
        // The condition is never met, so this keeps events running until the time limit. It is for
        // cases where nothing is expected to happen and there is no condition to wait for.
        waitUntil([] { return false; }, 50);
    }
};

TEST(SourceList, WithoutCategoriesOnlyTheFixedRowsRemainAndTheHeadingIsNeverSelected)
{
    ListsWindow w;
    DMCategory::categoryWithName(QStringLiteral("Banking"))->destroy();
    w.window().reloadData();
    ASSERT_EQ(w.sources()->rowCount(), kFirstCategory);
    for (int row = 0; row < kFirstCategory; ++row)
        EXPECT_EQ(w.selectable(w.sources(), row), row != Row::CategoriesHeadingRow) << row;
    // The heading is the one fixed row that cannot be selected; every other row below
    // kFirstCategory can.
    EXPECT_TRUE(w.window().isGroupRow(w.window().categoriesView(), Row::CategoriesHeadingRow));
    EXPECT_EQ(w.sourceRow(), Row::FavoritesRow);
    // Asking for the heading in code is ignored as well, and the selection stays on Favorites.
    w.window().selectCategory(Row::CategoriesHeadingRow);
    EXPECT_EQ(w.sourceRow(), Row::FavoritesRow);
    EXPECT_EQ(w.sources()->index(Row::JournalRow, 0).data(CellIdentifierRole).toString(), "JournalCellView");
}

TEST(History, RecordsFallIntoBucketsByUpdateTimeUnderTheirTitles)
{
    ListsWindow w;
    for (const char* name : {"Old", "Older", "Ancient", "Future"})
        w.add(QString::fromUtf8(name));
    // One record for each bucket: 45 days lies between 30 and 60, 100 between 60 and 180, 200
    // between 180 days and a year, and 400 is past a year. The one dated tomorrow belongs to no
    // bucket.
    const std::pair<const char*, const char*> updates[] = {
        {"Savings", "-1 hours"}, {"Current account", "-45 days"}, {"Old", "-100 days"},
        {"Older", "-200 days"},  {"Ancient", "-400 days"},        {"Future", "+1 days"},
    };
    for (const auto& [name, modifier] : updates)
        w.setUpdated(QString::fromUtf8(name), QString::fromUtf8(modifier));

    w.window().showHistoryView();
    const QStringList expected = {"Within last 30 days", "Savings", "Older than 30 days",  "Current account",
                                  "Older than 60 days",  "Old",     "Older than 180 days", "Older",
                                  "Older than a year",   "Ancient"};
    EXPECT_EQ(w.rowTexts(), expected);
    // Six records were dated but five are counted, since "Future" is left out. Titles do not count
    // either, although they take up rows.
    EXPECT_EQ(w.window().countForEntriesList(), 5);
    // With a single record per bucket, titles and records alternate, so even rows are titles.
    for (int row = 0; row < expected.size(); ++row)
        EXPECT_EQ(w.window().isGroupRow(w.window().entriesView(), row), row % 2 == 0) << row;
    // Row 0 is a title, so the first record, at row 1, is the one selected.
    EXPECT_EQ(w.entryRow(), 1);
    EXPECT_EQ(w.selectedName(), "Savings");
    EXPECT_EQ(w.window().shownEntryList(), EditWindowController::EntryList::History);
}

TEST(History, OneBucketShowsItsTitleAndRecordsAndAnEmptyVaultShowsNothing)
{
    ListsWindow w;
    w.add(QStringLiteral("Third"));
    for (const char* name : {"Savings", "Current account", "Third"})
        w.setUpdated(QString::fromUtf8(name), QStringLiteral("-10 days"));
    w.window().showHistoryView();
    // One title and three records; buckets without records add no title.
    EXPECT_EQ(w.rows()->rowCount(), 4);
    EXPECT_EQ(w.window().countForEntriesList(), 3);
    EXPECT_EQ(w.entryRow(), 1);
    EXPECT_FALSE(w.selectable(w.rows(), 0));

    // Destroying the category takes its records with it. The visit to Favorites makes the second
    // showHistoryView() a real change of list, so History is read again.
    DMCategory::categoryWithName(QStringLiteral("Banking"))->destroy();
    w.window().showFavoritesView();
    w.window().showHistoryView();
    EXPECT_EQ(w.rows()->rowCount(), 0);
    EXPECT_EQ(w.window().countForEntriesList(), 0);
    EXPECT_FALSE(w.window().selectedEntry());
    EXPECT_EQ(w.window().entryViewController()->entry(), nullptr);
}

// A reload while a smart group is shown moves the source list to the selected record's own
// category. The record stays selected, but the list now holds that category's records.
TEST(Reload, ASmartGroupsRecordTakesTheSourceListToItsCategory)
{
    ListsWindow w;
    w.add(QStringLiteral("Laptop"), QStringLiteral("Work"), true);
    w.window().reloadData();
    w.window().showFavoritesView();
    ASSERT_EQ(w.selectedName(), "Laptop");
    w.window().reloadData();
    EXPECT_EQ(w.sourceRow(), kFirstCategory + 1); // Banking, Work
    EXPECT_EQ(w.selectedName(), "Laptop");
    EXPECT_EQ(w.entryNames(), QStringList{"Laptop"});
}

// The fallback has two stages. Without Work the first category, Banking, is taken; once that is
// gone too, Favorites is left, and with no favourites nothing is selected.
TEST(Reload, ADeletedCategoryFallsBackToTheFirstCategoryThenToFavorites)
{
    ListsWindow w;
    w.add(QStringLiteral("Laptop"), QStringLiteral("Work"));
    w.window().reloadData();
    w.window().selectCategory(kFirstCategory + 1);
    ASSERT_EQ(w.selectedName(), "Laptop");

    DMCategory::categoryWithName(QStringLiteral("Work"))->destroy();
    w.window().reloadData();
    EXPECT_EQ(w.sourceRow(), kFirstCategory);
    EXPECT_EQ(w.entryNames(), QStringList({"Current account", "Savings"}));

    DMCategory::categoryWithName(QStringLiteral("Banking"))->destroy();
    w.window().reloadData();
    EXPECT_EQ(w.sourceRow(), Row::FavoritesRow);
    EXPECT_FALSE(w.window().selectedEntry());
}

TEST(Reload, DeferredReloadWaitsForTheNextEventAndDoesNothingWhileLocked)
{
    ListsWindow w;
    DMCategory::categoryWithName(QStringLiteral("Later"));
    w.window().showLoginView();
    w.window()._reloadData();
    w.settle();
    // Still only Banking: the deferred reload had time to run but did nothing while the login view
    // was shown.
    EXPECT_EQ(w.window().categories().size(), 1);

    w.window().showContentView();
    w.window()._reloadData();
    // Checked before events run, so a reload done inside the call would show up here as 2.
    EXPECT_EQ(w.window().categories().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return w.window().categories().size() == 2; }));
}

TEST(Search, ResultsSitBelowTheSearchResultsRow)
{
    ListsWindow w;
    w.add(QStringLiteral("Zeta savings"), QStringLiteral("Banking"), true);
    w.window().reloadData();
    w.search(QStringLiteral("sav"));

    ASSERT_TRUE(w.window().isSearching());
    // A search covers all sources, so no source row is selected while it lasts.
    EXPECT_EQ(w.sourceRow(), -1);
    // Favourites first, then by name.
    EXPECT_EQ(w.rowTexts(), QStringList({"Search Results", "Zeta savings", "Savings"}));
    EXPECT_FALSE(w.selectable(w.rows(), 0));
    EXPECT_EQ(w.rows()->index(0, 0).data(CellIdentifierRole).toString(), "SearchResultGroupCellIdentifier");
    EXPECT_EQ(w.rows()->index(1, 0).data(CellIdentifierRole).toString(), "EntryCellWithCategory");
    EXPECT_EQ(w.entryRow(), 1);
    EXPECT_EQ(w.selectedName(), "Zeta savings");
    // The heading row has no record behind it, and the lookup has to give null instead of the
    // first result.
    EXPECT_EQ(w.window().lists().entryAtEntryListRow(0), nullptr);

    // Index 1 among the records is row 2 in the list, because the heading takes row 0.
    w.window().selectEntry(w.window().entries().at(1));
    EXPECT_EQ(w.entryRow(), 2);
    EXPECT_EQ(w.selectedName(), "Savings");

    // The index counts records, not rows: 0 removes "Zeta savings" and leaves the heading in
    // place.
    w.window().removeEntriesAtIndexes({0}, EditWindowController::EntryList::Entries);
    EXPECT_EQ(w.rowTexts(), QStringList({"Search Results", "Savings"}));
}

TEST(Search, TypingOnFindsWhatAFreshSearchFindsAndSeesChangesMadeInBetween)
{
    ListsWindow w;
    w.add(QStringLiteral("Zeta savings"), QStringLiteral("Banking"), true);
    w.add(QStringLiteral("Savoy hotel"));
    // Runs a new search straight on the model, to compare with what the window finds when it types
    // on from an earlier result.
    auto fresh = [](const QString& text) {
        QStringList names;
        for (const DMEntryPtr& entry : DMEntry::searchEntriesForStringByFavorite(text, true, true, false))
            names << entry->name();
        return names;
    };
    // Each step types on from the last; "SAVI" differs in case.
    for (const char* text : {"sa", "sav", "SAVI", "savings"}) {
        w.search(QString::fromLatin1(text));
        EXPECT_EQ(w.entryNames(), fresh(QString::fromLatin1(text))) << text;
    }
    EXPECT_EQ(w.entryNames(), QStringList({"Zeta savings", "Savings"}));

    // A record saved between two keys, and one changed around the records.
    auto current = w.stored(QStringLiteral("Current account"));
    // The record was not among the results for "savings" and now matches the longer text.
    // Narrowing the old results would miss it, so a save has to make the next search look at all
    // records again.
    current->setName(QStringLiteral("Current savings account"));
    current->save();
    w.search(QStringLiteral("savings a"));
    EXPECT_EQ(w.entryNames(), QStringList({"Current savings account"}));
    w.manager().execute(
        QStringLiteral("UPDATE entries SET name = 'Savings account' WHERE name = 'Savings';"));
    // The SQL above goes round the model, and this notification is what tells the search that its
    // earlier results are out of date.
    NotificationCenter::defaultCenter().post(QKDatabaseMutatedOutsideOfModelNotification);
    w.search(QStringLiteral("savings ac"));
    EXPECT_EQ(w.entryNames(), fresh(QStringLiteral("savings ac")));
    // "Current savings account" and "Savings account" both contain "savings ac".
    EXPECT_EQ(w.entryNames().size(), 2);

    // A field value, found while typing on, and an ASCII text typed on into one that is not.
    w.search(QStringLiteral("j"));
    w.search(QStringLiteral("jo"));
    EXPECT_EQ(w.entryNames(), fresh(QStringLiteral("jo")));
    EXPECT_EQ(w.entryNames().size(), 2);
    w.search(QStringLiteral("joß"));
    EXPECT_TRUE(w.entryNames().isEmpty());
}

// A record found by its name and its value goes on being found by the value alone, however
// far the text is typed on.
TEST(Search, TypingOnPastTheNameStillFindsTheValue)
{
    // "sav" and "savo" are in both the name and the value, but from "savoy." on only the value
    // "savoy.guest" matches. A search that remembered just the name match would lose the record
    // there. "savoy.gx" matches neither.
    ListsWindow w;
    auto hotel = w.add(QStringLiteral("Savoy hotel"));
    hotel->addFieldObject(
        DMField::create(DMType::typeWithName(QStringLiteral("Username")), QStringLiteral("savoy.guest")));
    hotel->save();
    const QList<std::pair<const char*, QStringList>> steps = {
        {"sav", {"Savings", "Savoy hotel"}}, {"savo", {"Savoy hotel"}}, {"savoy.", {"Savoy hotel"}},
        {"savoy.g", {"Savoy hotel"}},        {"savoy.gx", {}},
    };
    for (const auto& [text, expected] : steps) {
        w.search(QString::fromLatin1(text));
        EXPECT_EQ(w.entryNames(), expected) << text;
    }
}

TEST(Search, TextIsMatchedLiterally)
{
    ListsWindow w;
    w.add(QStringLiteral("100% done"));
    // In an SQL LIKE pattern "%" stands for any text and "_" for any one character, so without
    // escaping both searches would find every record.
    w.search(QStringLiteral("%"));
    EXPECT_EQ(w.entryNames(), QStringList{"100% done"});
    w.search(QStringLiteral("_"));
    EXPECT_TRUE(w.entryNames().isEmpty());
    // The one row is the "Search Results" heading, which stays when nothing is found.
    EXPECT_EQ(w.rows()->rowCount(), 1);
    EXPECT_FALSE(w.window().selectedEntry());
}

TEST(Search, ClearingReturnsToTheRecordShownBeforeOrToFavorites)
{
    ListsWindow w;
    w.document.lastGUID = w.stored(QStringLiteral("Savings"))->key();
    w.search(QStringLiteral("curr"));
    ASSERT_EQ(w.selectedName(), "Current account");
    // Clearing the field ends the search at once, but the document selects the earlier record in a
    // queued block, hence the wait for the name.
    w.window().searchField()->clear();
    EXPECT_FALSE(w.window().isSearching());
    EXPECT_TRUE(waitUntil([&] { return w.selectedName() == "Savings"; }));
    EXPECT_EQ(w.sourceRow(), kFirstCategory);

    // The stored setting lags behind the shown record: the shown record is the one returned to.
    w.window().selectEntry(w.stored(QStringLiteral("Current account")));
    ASSERT_EQ(w.selectedName(), "Current account");
    w.search(QStringLiteral("sav"));
    ASSERT_EQ(w.selectedName(), "Savings");
    w.window().searchField()->clear();
    EXPECT_TRUE(waitUntil([&] { return w.selectedName() == "Current account"; }));

    // Nothing shown and nothing stored: Favorites.
    w.document.lastGUID.clear();
    // The fixture's records are not favourites, so this list is empty and no record is shown
    // before the search.
    w.window().selectCategory(Row::FavoritesRow);
    w.search(QStringLiteral("curr"));
    w.window().searchField()->clear();
    EXPECT_EQ(w.sourceRow(), Row::FavoritesRow);
    EXPECT_FALSE(w.window().isSearching());
}

TEST(Search, EscapeOrALockEndsTheSearchAndGivesTheListItsHeadingBack)
{
    ListsWindow w;
    QHeaderView* heading = w.window().entriesView()->horizontalHeader();
    w.search(QStringLiteral("curr"));
    ASSERT_TRUE(w.window().isSearching());
    // Ending the search this way also empties the field and shows the column heading, which is
    // hidden while results are listed.
    w.window().lists().cancelSearch();
    EXPECT_FALSE(w.window().isSearching());
    EXPECT_TRUE(w.window().searchField()->text().isEmpty());
    EXPECT_FALSE(heading->isHidden());

    w.search(QStringLiteral("curr"));
    ASSERT_TRUE(heading->isHidden());
    // Locking in the middle of a search has to undo the same state, or the lists would come back
    // after unlocking without their heading.
    w.window().lockWindow();
    EXPECT_FALSE(w.window().isSearching());
    EXPECT_FALSE(heading->isHidden()) << "the unlocked lists came back without their heading";
}

TEST(Search, ReturnInAnEmptyFieldBeepsExceptRightAfterClearing)
{
    ListsWindow w;
    w.search(QStringLiteral("curr"));
    w.window().searchField()->clear();
    // The first Return after clearing is let pass in silence, and that allowance is used up at
    // once: the second one beeps.
    w.window().searchEntries();
    EXPECT_EQ(w.beeps, 0);
    w.window().searchEntries();
    EXPECT_EQ(w.beeps, 1);
}

// The three menu items stand for names, field values and labels, in that order. The checks follow
// the marks in the menu and the results, since both have to agree with the scopes.
TEST(Search, ScopesChooseWhatIsSearchedAndNeverAllGoOff)
{
    ListsWindow w;
    QList<QAction*> items = w.window().lists().searchScopeMenu()->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());

    w.search(QStringLiteral("jo")); // a field value of both records
    EXPECT_EQ(w.entryNames().size(), 2);
    w.window().toggleSearchScope(items[1]); // fields off: the search runs again on names
    EXPECT_FALSE(w.window().searchScopeFields());
    EXPECT_TRUE(w.entryNames().isEmpty());
    w.window().toggleSearchScope(items[2]); // labels on
    w.search(QStringLiteral("Username"));
    EXPECT_EQ(w.entryNames().size(), 2);

    // Turning names off leaves labels as the last scope. Turning that off too would leave nothing
    // to search, so the scopes return to their starting state of names and field values.
    w.window().toggleSearchScope(items[0]);
    w.window().toggleSearchScope(items[2]); // the last one off
    EXPECT_TRUE(w.window().searchScopeEntries());
    EXPECT_TRUE(w.window().searchScopeFields());
    EXPECT_FALSE(w.window().searchScopeLabels());
    EXPECT_TRUE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());
}

TEST(SortOrders, EachSourceRowKeepsItsOrder)
{
    ListsWindow w;
    for (const char* name : {"beta", "Alpha", "gamma"})
        w.add(QString::fromUtf8(name), QStringLiteral("Banking"), true);
    w.add(QStringLiteral("First note"), QStringLiteral("Banking"), false, DMEntryTypeNote);
    w.add(QStringLiteral("Second note"), QStringLiteral("Banking"), false, DMEntryTypeNote);
    // The two notes are dated so that the orders disagree: "Second note" was created later, 2 days
    // ago against 3, but "First note" was updated later, 1 day ago against 5. Each Journal order
    // therefore gives a different list.
    w.setCreated(QStringLiteral("First note"), QStringLiteral("-3 days"));
    w.setUpdated(QStringLiteral("First note"), QStringLiteral("-1 days"));
    w.setCreated(QStringLiteral("Second note"), QStringLiteral("-2 days"));
    w.setUpdated(QStringLiteral("Second note"), QStringLiteral("-5 days"));
    w.setTouched(QStringLiteral("Savings"), QStringLiteral("-2 hours"));
    w.setTouched(QStringLiteral("gamma"), QStringLiteral("-1 hours"));
    w.setTouched(QStringLiteral("Alpha"), QStringLiteral("-3 hours"));
    w.window().reloadData();

    w.window().showFavoritesView();
    // By name without regard to case: sorting by character code would put "gamma" right but could
    // not place "beta" between "Alpha" and "Current account" in the category below.
    EXPECT_EQ(w.entryNames(), QStringList({"Alpha", "beta", "gamma"}));
    w.window().showRecentsView();
    // Latest touch first, 1, 2 and 3 hours ago. Records that were not touched do not appear.
    EXPECT_EQ(w.entryNames(), QStringList({"gamma", "Savings", "Alpha"}));
    w.window().selectCategory(kFirstCategory);
    EXPECT_EQ(w.entryNames(), QStringList({"Alpha", "beta", "Current account", "First note", "gamma",
                                           "Savings", "Second note"}));

    UserDefaults::standardUserDefaults().setInteger(0, QKJournalSortPreferenceKey);
    w.window().updateJournalSort();
    w.window().showJournalView();
    EXPECT_EQ(w.entryNames(), QStringList({"Second note", "First note"})); // newest created first
    w.window().selectEntry(w.window().entries().at(1));
    UserDefaults::standardUserDefaults().setInteger(1, QKJournalSortPreferenceKey);
    // The stored preference takes effect through this call, which re-sorts the Journal while it is
    // shown.
    w.window().updateJournalSort();
    EXPECT_EQ(w.entryNames(), QStringList({"First note", "Second note"})); // newest update first
    // The selection follows the record and not the row: "First note" was at row 1 and is now at
    // row 0.
    EXPECT_EQ(w.entryRow(), 0);
    EXPECT_EQ(w.selectedName(), "First note");
}

TEST(Selection, WhatTheListsDoNotShowIsNotSelected)
{
    ListsWindow w;
    w.window().selectCategory(kFirstCategory);
    w.window().selectEntry(w.window().entries().at(1));
    // Neither the category nor the record has been stored, so the lists hold no row for them. Both
    // requests are ignored instead of clearing the selection.
    w.window().selectCategory(DMCategory::create(QStringLiteral("Nowhere")));
    w.window().selectEntry(DMEntry::create());
    EXPECT_EQ(w.sourceRow(), kFirstCategory);
    EXPECT_EQ(w.entryRow(), 1);
}

TEST(Observation, ShownRecordsSaveTheirChangesAndKeepTheirPlaceInTheOrder)
{
    ListsWindow w;
    w.window().selectCategory(kFirstCategory);
    w.window().selectEntry(w.window().entries().at(1)); // Savings
    const DMEntryPtr savings = w.window().selectedEntry();
    // No save() follows: a record shown in the list is watched, and the change is stored and
    // sorted in before the call returns. The new name moves it ahead of "Current account", from
    // row 1 to row 0.
    savings->setName(QStringLiteral("Alpha savings"));
    EXPECT_EQ(w.entryNames(), QStringList({"Alpha savings", "Current account"}));
    EXPECT_EQ(w.entryRow(), 0);
    EXPECT_EQ(DMEntry::entryWithKey(savings->key())->name(), "Alpha savings");

    // Taken out of Favorites when it stops being one; the row before it is selected.
    savings->setIs_favorite(true);
    w.add(QStringLiteral("Bonds"), QStringLiteral("Banking"), true);
    w.window().showFavoritesView();
    ASSERT_EQ(w.entryNames(), QStringList({"Alpha savings", "Bonds"}));
    w.window().selectEntry(w.window().entries().at(1));
    // This takes "Bonds" out of the list being shown. It was the selected last row, so the
    // selection moves to the row before it.
    w.window().entries().at(1)->setIs_favorite(false);
    EXPECT_EQ(w.entryNames(), QStringList{"Alpha savings"});
    EXPECT_EQ(w.selectedName(), "Alpha savings");
    EXPECT_FALSE(w.stored(QStringLiteral("Bonds"))->is_favorite());
}

// Changes made through the data model alone, as a second window or a sync would make them with
// records of their own: the lists follow without being told by the window.
TEST(ModelChanges, RecordsDeletedElsewhereLeaveTheListsAndTheDetailPane)
{
    ListsWindow w;
    w.window().selectCategory(kFirstCategory);
    w.window().selectEntry(w.window().entries().at(1));
    ASSERT_EQ(w.selectedName(), "Savings");
    const DMCategoryPtr banking = w.window().categories().first();
    const QString savings = w.window().selectedEntry()->key();

    // Not the shown one, on the main thread: gone before the call returns, the selection stays.
    DMEntry::entryWithKey(w.stored(QStringLiteral("Current account"))->key())->destroy();
    EXPECT_EQ(w.rowTexts(), QStringList{"Savings"});
    EXPECT_EQ(w.selectedName(), "Savings");
    // The category object was fetched before the deletion, and its loaded entries have to drop the
    // record without being loaded again.
    EXPECT_EQ(namesOf(banking->entries()), QStringList{"Savings"}) << "the loaded category follows";

    // The shown one, on the database queue: no editor keeps it, the pane shows nothing.
    w.manager().inQueueAsync([savings] { DMEntry::entryWithKey(savings)->destroy(); });
    ASSERT_TRUE(waitUntil([&] { return w.window().entries().isEmpty(); }));
    EXPECT_EQ(w.window().selectedEntry(), nullptr);
    EXPECT_EQ(w.window().entryViewController()->entry(), nullptr);
    EXPECT_EQ(w.window().currentDataView(), w.window().noEntryView());
    EXPECT_EQ(w.window().lists().entriesCountLabel()->text(), "0 items");
}

TEST(ModelChanges, EntriesMovedElsewhereLeaveOrJoinTheCategoryShown)
{
    ListsWindow w;
    w.add(QStringLiteral("Airline"), QStringLiteral("Travel"), true);
    w.window().reloadData();
    const DMCategoryPtr travel = DMCategory::categoryWithName(QStringLiteral("Travel"));
    // Moves a record found by key, so the objects in the window's lists have to learn of the move
    // through the model.
    auto moveToTravel = [&](const QString& name) {
        DMCategoryMembership::moveEntries({DMEntry::entryWithKey(w.stored(name)->key())}, travel);
    };

    w.window().selectCategory(kFirstCategory);
    moveToTravel(QStringLiteral("Current account"));
    EXPECT_EQ(w.rowTexts(), QStringList{"Savings"});

    // The second category is Travel. The list is opened after the first move, so the next one
    // shows a record joining a list already on screen.
    w.window().selectCategory(kFirstCategory + 1);
    ASSERT_EQ(w.rowTexts(), QStringList({"Airline", "Current account"}));
    moveToTravel(QStringLiteral("Savings"));
    EXPECT_EQ(w.rowTexts(), QStringList({"Airline", "Current account", "Savings"})) << "at its sorted place";

    // A smart group keeps its rows: the record is still a favourite.
    w.window().showFavoritesView();
    ASSERT_EQ(w.rowTexts(), QStringList{"Airline"});
    // Favorites does not depend on the category, so the move must not take the row away or add it
    // twice.
    DMCategoryMembership::moveEntries({w.stored(QStringLiteral("Airline"))},
                                      DMCategory::categoryWithName(QStringLiteral("Banking")));
    EXPECT_EQ(w.rowTexts(), QStringList{"Airline"});

    // A new note stored on the database queue shows in the Journal.
    w.window().showJournalView();
    const int notes = w.rows()->rowCount();
    auto note = DMEntry::create(DMEntryTypeNote);
    note->setName(QStringLiteral("Packing list"));
    // The note and the category are captured by value, which keeps both alive until the queued
    // block has run.
    w.manager().inQueueAsync([note, travel] { DMCategoryMembership::storeEntry(note, travel); });
    ASSERT_TRUE(waitUntil([&] { return w.rows()->rowCount() == notes + 1; }));
    EXPECT_TRUE(w.rowTexts().contains("Packing list"));
}

TEST(ModelChanges, ACategoryDeletedElsewhereLeavesTheSourceListWithItsRecords)
{
    ListsWindow w;
    w.add(QStringLiteral("Airline"), QStringLiteral("Travel"), true);
    w.add(QStringLiteral("Bonds"), QStringLiteral("Banking"), true);
    w.window().reloadData();
    w.window().showFavoritesView();
    w.window().selectEntry(w.window().entries().first());
    ASSERT_EQ(w.selectedName(), "Airline");

    // There is no reloadData() after this: the category, its source row and its record in
    // Favorites must be gone when destroy() returns.
    DMCategory::categoryWithName(QStringLiteral("Travel"))->destroy();
    EXPECT_EQ(namesOf(w.window().categories()), QStringList{"Banking"});
    EXPECT_EQ(w.sources()->rowCount(), kFirstCategory + 1);
    EXPECT_EQ(w.rowTexts(), QStringList{"Bonds"});
    // Favorites stays selected, although the record that was selected in it belonged to the
    // destroyed category.
    EXPECT_EQ(w.sourceRow(), int(EditWindowController::FavoritesRow));
    EXPECT_NE(w.selectedName(), "Airline") << "the destroyed record is no longer shown";
}

TEST(Lists, DrainingLeavesOnlyTheFixedRows)
{
    ListsWindow w;
    // Starting from a search means that draining has to end it as well as empty the lists.
    w.search(QStringLiteral("sav"));
    w.window().drainData();
    EXPECT_FALSE(w.window().isSearching());
    EXPECT_EQ(w.sources()->rowCount(), kFirstCategory);
    EXPECT_EQ(w.rows()->rowCount(), 0);
    EXPECT_TRUE(w.window().historyList().isEmpty());
}

TEST(Lists, AListThatCannotBeReadSaysSoInsteadOfShowingNoRecords)
{
    ListsWindow w;
    QLabel* count = w.window().lists().entriesCountLabel();
    w.window().selectCategory(EditWindowController::FavoritesRow);
    // Read from the empty Favorites list, to have the usual text to compare with once the table is
    // back.
    const QString emptyCount = count->text();

    // Every read of the records fails, as it would in a damaged vault.
    w.manager().inQueue([&] { w.manager().execute(QStringLiteral("ALTER TABLE entries RENAME TO gone;")); });
    // These three rows read their records in different ways, and each has to report the failure in
    // the count label, where an empty list would look like a vault without records.
    for (int row :
         {int(EditWindowController::RecentsRow), int(EditWindowController::JournalRow), kFirstCategory}) {
        w.window().selectCategory(row);
        EXPECT_EQ(count->text(), QStringLiteral("The list could not be read from the vault.")) << row;
    }

    w.manager().inQueue([&] { w.manager().execute(QStringLiteral("ALTER TABLE gone RENAME TO entries;")); });
    w.window().selectCategory(EditWindowController::FavoritesRow);
    // The message must not stick: the next list that can be read replaces it with the ordinary
    // count.
    EXPECT_EQ(count->text(), emptyCount);
}

// Saves two pictures for a person to look at. The test fails if a picture cannot be written; what
// the pictures show is not compared.
TEST(Lists, ScreenshotOfTheMainWindowWithTheSampleData)
{
    ListsWindow w;
    SkeinSchemaManager(w.manager()).installSampleData();
    w.window().reloadData();
    w.window().selectCategory(kFirstCategory);
    const QString folder = artifactDirectory() + QStringLiteral("/mainwindow");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Gives layout and painting time to finish before the window is grabbed.
    w.settle();
    EXPECT_TRUE(w.window().window()->grab().save(folder + QStringLiteral("/lists-category.png")));
    w.search(QStringLiteral("a"));
    w.settle();
    EXPECT_TRUE(w.window().window()->grab().save(folder + QStringLiteral("/lists-search.png")));
}

} // namespace
} // namespace rr::test
