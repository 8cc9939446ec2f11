#include "frameworks/RAViroDezad/DMCategoryMembership.h"

#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

QStringList sortedNames(const QList<DMEntryPtr>& entries)
{
    QStringList result = rr::test::names(entries);
    result.sort();
    return result;
}

QStringList storedNames(const DMCategoryPtr& category)
{
    const DMCategoryPtr stored = DMCategory::categoryWithKey(category->key());
    stored->loadAssociations();
    return sortedNames(stored->entries());
}

// Work (Mail, Wiki) and Home (Bank), both read as a window showing them has read them.
class CategoryMembership : public ::testing::Test {
  protected:
    void SetUp() override
    {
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

    TestVault vault;
    DMCategoryPtr work, home;
    DMEntryPtr mail, wiki, bank;
};

} // namespace

TEST_F(CategoryMembership, MovedEntriesAreStoredUnderTheTargetAndChangeBothLists)
{
    const auto outcome = DMCategoryMembership::moveEntries({mail, wiki}, home, work);

    EXPECT_EQ(sortedNames(outcome.moved), (QStringList{"Mail", "Wiki"}));
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(sortedNames(home->entries()), (QStringList{"Bank", "Mail", "Wiki"}));
    EXPECT_TRUE(work->entries().isEmpty());
    EXPECT_EQ(storedNames(home), (QStringList{"Bank", "Mail", "Wiki"}));
    EXPECT_TRUE(storedNames(work).isEmpty());
    EXPECT_EQ(mail->category_id(), home->key());

    // Into the category they are in already: nothing leaves, nothing is listed twice.
    DMCategoryMembership::moveEntries({mail}, home, home);
    EXPECT_EQ(sortedNames(home->entries()), (QStringList{"Bank", "Mail", "Wiki"}));
}

TEST_F(CategoryMembership, AnEntryThatCannotBeSavedStaysWhereItIsStored)
{
    vault.manager.inQueue([&] {
        vault.manager.execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse_wiki BEFORE UPDATE ON entries "
                           "WHEN NEW.name = 'Wiki' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    });

    const auto outcome = DMCategoryMembership::moveEntries({mail, wiki}, home, work);

    EXPECT_EQ(sortedNames(outcome.moved), (QStringList{"Mail"}));
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_FALSE(outcome.firstError.isEmpty());
    EXPECT_EQ(wiki->category_id(), work->key());
    EXPECT_EQ(sortedNames(work->entries()), (QStringList{"Wiki"}));
    EXPECT_EQ(sortedNames(home->entries()), (QStringList{"Bank", "Mail"}));
    EXPECT_EQ(storedNames(work), (QStringList{"Wiki"}));
}

TEST_F(CategoryMembership, AddAndRemoveTouchOnlyListsThatWereRead)
{
    auto unread = DMCategory::categoryWithKey(work->key());
    ASSERT_FALSE(unread->loadedAssociations());
    // By key, as the window makes a new record: work's list is to hold it.
    auto added = DMEntry::create();
    added->setName(QStringLiteral("Calendar"));
    added->setCategory_id(work->key());
    added->save();

    DMCategoryMembership::addEntry(work, added);
    DMCategoryMembership::addEntry(work, added);
    DMCategoryMembership::addEntry(unread, added);
    EXPECT_EQ(sortedNames(work->entries()), (QStringList{"Calendar", "Mail", "Wiki"}));
    // An unread list stays unread, so that a copy or a save still reads all of it.
    EXPECT_FALSE(unread->loadedAssociations());

    DMCategoryMembership::removeEntries(work, {mail->key(), bank->key()});
    DMCategoryMembership::removeEntries(unread, {mail->key()});
    EXPECT_EQ(sortedNames(work->entries()), (QStringList{"Calendar", "Wiki"}));
    EXPECT_FALSE(unread->loadedAssociations());
}
