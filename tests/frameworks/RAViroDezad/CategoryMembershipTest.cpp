/*
 * Checks how entries move between categories, both in the database and in the lists that category
 * objects have already read. A change is stored first, then applied to the loaded lists at hand,
 * and announced so that other holders of the same categories can follow it. Two objects with the
 * same key are separate copies with their own lists, and the tests use this to compare memory with
 * storage and one window with another. A list that was never read must stay unread, because a
 * partly filled one would pass for the whole.
 */
#include "frameworks/RAViroDezad/DMCategoryMembership.h"

#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

// The order of a category's list is not what these tests check, so names are sorted before they
// are compared.
QStringList sortedNames(const QList<DMEntryPtr>& entries)
{
    QStringList result = rr::test::names(entries);
    result.sort();
    return result;
}

QStringList storedNames(const DMCategoryPtr& category)
{
    // Fetches a separate object by key and reads its list from the database, so changes made only
    // in the caller's object do not show. The category has to be stored already.
    const DMCategoryPtr stored = DMCategory::categoryWithKey(category->key());
    stored->loadAssociations();
    return sortedNames(stored->entries());
}

// Work (Mail, Wiki) and Home (Bank), both read as a window showing them has read them.
class CategoryMembership : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Categories are saved before entries are put in them, and the lists are loaded last so
        // that they hold those entries from the start.
        work = DMCategory::create(QStringLiteral("Work"));
        work->save();
        home = DMCategory::create(QStringLiteral("Home"));
        home->save();
        mail = vault.addEntry(QStringLiteral("Mail"), work,
                              {{QStringLiteral("Password"), QStringLiteral("pw")}});
        wiki = vault.addEntry(QStringLiteral("Wiki"), work, {});
        bank = vault.addEntry(QStringLiteral("Bank"), home, {});
        work->loadAssociations();
        home->loadAssociations();
    }

    // Declared first and so destroyed last, after the records that came from it.
    TestVault vault;
    DMCategoryPtr work, home;
    DMEntryPtr mail, wiki, bank;
};

} // namespace

TEST_F(CategoryMembership, MovedEntriesAreStoredUnderTheTargetAndChangeBothLists)
{
    // The arguments are the entries, the target and then the category they leave, whose loaded
    // list is to lose them.
    const auto outcome = DMCategoryMembership::moveEntries({mail, wiki}, home, work);

    EXPECT_EQ(sortedNames(outcome.moved), (QStringList{"Mail", "Wiki"}));
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(sortedNames(home->entries()), (QStringList{"Bank", "Mail", "Wiki"}));
    EXPECT_TRUE(work->entries().isEmpty());
    EXPECT_EQ(storedNames(home), (QStringList{"Bank", "Mail", "Wiki"}));
    EXPECT_TRUE(storedNames(work).isEmpty());
    // The entry object itself is updated too, not just its row and the two lists.
    EXPECT_EQ(mail->category_id(), home->key());

    // Into the category they are in already: nothing leaves, nothing is listed twice.
    DMCategoryMembership::moveEntries({mail}, home, home);
    EXPECT_EQ(sortedNames(home->entries()), (QStringList{"Bank", "Mail", "Wiki"}));
}

TEST_F(CategoryMembership, AnEntryThatCannotBeSavedStaysWhereItIsStored)
{
    // The trigger makes the database refuse any update of the entry named Wiki, while Mail goes
    // through. It is temporary, so it belongs to the connection that creates it and is gone when
    // that closes.
    vault.manager.inQueue([&] {
        vault.manager.execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_wiki BEFORE UPDATE ON entries "
                           "WHEN NEW.name = 'Wiki' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    });

    const auto outcome = DMCategoryMembership::moveEntries({mail, wiki}, home, work);

    EXPECT_EQ(sortedNames(outcome.moved), (QStringList{"Mail"}));
    // One refused entry does not undo or stop the rest: Mail has moved, Wiki is counted as failed,
    // and the first error text is kept for display.
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_FALSE(outcome.firstError.isEmpty());
    // The object must not be left pointing at Home when its row still says Work, or a later save
    // would move it after all.
    EXPECT_EQ(wiki->category_id(), work->key());
    EXPECT_EQ(sortedNames(work->entries()), (QStringList{"Wiki"}));
    EXPECT_EQ(sortedNames(home->entries()), (QStringList{"Bank", "Mail"}));
    EXPECT_EQ(storedNames(work), (QStringList{"Wiki"}));
}

TEST_F(CategoryMembership, AddAndRemoveTouchOnlyListsThatWereRead)
{
    // A second object for Work whose list has not been read, next to the fixture's own loaded one.
    auto unread = DMCategory::categoryWithKey(work->key());
    ASSERT_FALSE(unread->loadedAssociations());
    // By key, as the window makes a new record: work's list is to hold it.
    auto added = DMEntry::create();
    added->setName(QStringLiteral("Calendar"));
    added->setCategory_id(work->key());
    added->save();

    DMCategoryMembership::addEntry(work, added);
    // Adding the same entry again must not list it twice.
    DMCategoryMembership::addEntry(work, added);
    DMCategoryMembership::addEntry(unread, added);
    EXPECT_EQ(sortedNames(work->entries()), (QStringList{"Calendar", "Mail", "Wiki"}));
    // An unread list stays unread, so that a copy or a save still reads all of it.
    EXPECT_FALSE(unread->loadedAssociations());

    // Bank is not in Work, and a key that the list does not hold is passed over.
    DMCategoryMembership::removeEntries(work, {mail->key(), bank->key()});
    DMCategoryMembership::removeEntries(unread, {mail->key()});
    EXPECT_EQ(sortedNames(work->entries()), (QStringList{"Calendar", "Wiki"}));
    EXPECT_FALSE(unread->loadedAssociations());
}

namespace {

// What the model announces, heard as a list showing records hears it.
struct Announcements {
    // The callbacks capture this, so the object must stay where it is until the destructor has
    // removed them.
    Announcements()
    {
        for (const QString& name : {DMEntriesDeletedNotification, DMCategoriesDeletedNotification,
                                    DMCategoryMembershipDidChangeNotification})
            tokens.append(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const Notification& notification) {
                    heard.append(notification);
                    // Once one notification arrives on another thread this stays false, so a
                    // single check at the end covers them all.
                    onMainThread = onMainThread && Dispatch::isMainThread();
                }));
    }
    ~Announcements()
    {
        for (ObserverToken token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    // Reads the entry keys unless another key is named. The index must be that of a notification
    // already heard, so tests assert the count first.
    QStringList keys(qsizetype index, const QString& key = DMEntryKeysKey) const
    {
        return heard.at(index).userInfo().value(key).toStringList();
    }

    QList<ObserverToken> tokens;
    QList<Notification> heard;
    bool onMainThread = true;
};

} // namespace

TEST_F(CategoryMembership, EveryChangeIsAnnouncedWithItsKeysOnTheMainThread)
{
    Announcements announcements;
    // A reference, so notifications that arrive later show up in it.
    const QList<Notification>& heard = announcements.heard;

    // No source category is given here; the previous key expected below has to come from the entry
    // itself.
    DMCategoryMembership::moveEntries({mail}, home);
    ASSERT_EQ(heard.size(), 1) << "made on the main thread: announced before the call returns";
    EXPECT_EQ(heard.at(0).name(), DMCategoryMembershipDidChangeNotification);
    const DMCategoryMembership::Change moved = DMCategoryMembership::changeOf(heard.at(0));
    ASSERT_EQ(moved.entries.size(), 1);
    EXPECT_EQ(moved.entries.first(), mail) << "the moved record itself";
    EXPECT_EQ(moved.categoryKey, home->key());
    EXPECT_EQ(moved.previousCategoryKeys, QStringList{work->key()});

    // Stored on the database queue, as a paste stores it: heard on the main thread afterwards.
    auto calendar = DMEntry::create();
    calendar->setName(QStringLiteral("Calendar"));
    vault.manager.inQueue([&] { DMCategoryMembership::storeEntry(calendar, work); });
    // The announcement is passed on to the main thread, so it may not have arrived when inQueue
    // returns and has to be waited for.
    ASSERT_TRUE(rr::test::waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(announcements.keys(1), QStringList{calendar->key()});
    // The list still has one element for the one entry, holding a null key in place of a previous
    // category.
    EXPECT_EQ(DMCategoryMembership::changeOf(heard.at(1)).previousCategoryKeys, QStringList{QString()})
        << "a new record left no category";

    // Nothing moved, nothing to say.
    DMCategoryMembership::moveEntries({}, home);
    EXPECT_EQ(heard.size(), 2);

    wiki->destroy();
    ASSERT_EQ(heard.size(), 3);
    EXPECT_EQ(heard.at(2).name(), DMEntriesDeletedNotification);
    EXPECT_EQ(announcements.keys(2), QStringList{wiki->key()});

    // A category takes what it holds with it: Calendar is all Work has left.
    work->destroy();
    ASSERT_EQ(heard.size(), 4);
    EXPECT_EQ(heard.at(3).name(), DMCategoriesDeletedNotification);
    EXPECT_EQ(announcements.keys(3, DMCategoryKeysKey), QStringList{work->key()});
    EXPECT_EQ(announcements.keys(3), QStringList{calendar->key()});
    EXPECT_TRUE(announcements.onMainThread);
}

TEST_F(CategoryMembership, LoadedListsOfAnotherHolderFollowWhatIsAnnounced)
{
    // A second window's objects for the same categories, read before the changes.
    const DMCategoryPtr otherWork = DMCategory::categoryWithKey(work->key());
    const DMCategoryPtr otherHome = DMCategory::categoryWithKey(home->key());
    otherWork->loadAssociations();
    otherHome->loadAssociations();
    const DMCategoryPtr unread = DMCategory::categoryWithKey(home->key());
    // Holds both loaded lists and an unread copy of Home, so one call to follow() has to treat the
    // two kinds differently.
    const QList<DMCategoryPtr> held{otherWork, otherHome, unread};
    Announcements announcements;

    DMCategoryMembership::moveEntries({mail}, home);
    // The other window's objects do not change by themselves; follow() applies the announcement to
    // them, taking Mail out of one list and putting it into the other.
    DMCategoryMembership::follow(announcements.heard.last(), held);
    EXPECT_EQ(sortedNames(otherWork->entries()), (QStringList{"Wiki"}));
    EXPECT_EQ(sortedNames(otherHome->entries()), (QStringList{"Bank", "Mail"}));
    EXPECT_FALSE(unread->loadedAssociations()) << "read whole later";

    wiki->destroy();
    // A deletion only removes: Work loses Wiki, and Home, which never held it, stays as it was.
    DMCategoryMembership::follow(announcements.heard.last(), held);
    EXPECT_TRUE(otherWork->entries().isEmpty());
    EXPECT_EQ(sortedNames(otherHome->entries()), (QStringList{"Bank", "Mail"}));
}
