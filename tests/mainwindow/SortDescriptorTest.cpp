/*
 * Checks how sortEntries orders a list of entries in place by a list of descriptors, where the
 * first descriptor decides and the next one breaks its ties. The tests build entries from
 * literals, sort them and compare only the names that come out.
 */
#include "mainwindow/QKSortDescriptor.h"

#include <gtest/gtest.h>

namespace rr::test {
namespace {

struct Named {
    const char* name;
    bool favorite = false;
};

QList<DMEntryPtr> entriesNamed(std::initializer_list<Named> names)
{
    QList<DMEntryPtr> entries;
    for (const Named& named : names) {
        auto entry = DMEntry::create();
        entry->setName(QString::fromUtf8(named.name));
        entry->setIs_favorite(named.favorite);
        entries.append(entry);
    }
    return entries;
}

QStringList namesOf(const QList<DMEntryPtr>& entries)
{
    QStringList names;
    for (const DMEntryPtr& entry : entries)
        names.append(entry->name());
    return names;
}

// Lists that come in order are kept as they are, and equal names keep their order, whether the
// list needed sorting or not.
TEST(SortDescriptor, NamesSortCaseInsensitivelyAndEqualOnesKeepTheirOrder)
{
    struct Case {
        const char* what;
        std::initializer_list<Named> input;
        QStringList expected;
    };
    // Apple stands before apple in the first list and after it in the second, so a sort that
    // ranked upper and lower case would fail one of the two.
    const Case cases[] = {
        {"unsorted, mixed case",
         {{"zebra"}, {"Apple"}, {"mango"}, {"apple"}, {"Banana"}},
         {"Apple", "apple", "Banana", "mango", "zebra"}},
        {"sorted already, ties in their order",
         {{"apple"}, {"Apple"}, {"Banana"}, {"mango"}},
         {"apple", "Apple", "Banana", "mango"}},
    };
    for (const Case& c : cases) {
        QList<DMEntryPtr> entries = entriesNamed(c.input);
        sortEntries(entries, {QKSortDescriptor::modelName()});
        EXPECT_EQ(namesOf(entries), c.expected) << c.what;
    }
}

TEST(SortDescriptor, FavoritesComeFirstThenNames)
{
    QList<DMEntryPtr> entries =
        entriesNamed({{"cherry"}, {"banana", true}, {"apple"}, {"date", true}, {"Apple", true}});
    sortEntries(entries, {QKSortDescriptor::favorite(), QKSortDescriptor::modelName()});
    // The favorites come out as Apple, banana, date and the rest as apple, cherry. By name alone
    // Apple and apple are equal; the favorite flag is what moves them three places apart.
    EXPECT_EQ(namesOf(entries), (QStringList{"Apple", "banana", "date", "apple", "cherry"}));
}

} // namespace
} // namespace rr::test
