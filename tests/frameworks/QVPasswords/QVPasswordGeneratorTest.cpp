/*
 * Checks the password generator: length limits, exclusions, group coverage, even distribution,
 * word lists and the notification it posts. Types 1 to 3 draw characters from the groups of a
 * table read from resources, while the Diceware type joins words from a language's list.
 * Randomness is tested by repetition and by a chi-square statistic with generous limits, so a
 * correct generator fails only very rarely. Settings go in through the constructor and setters,
 * and generate() returns either the password or a null string.
 */
#include "frameworks/QVPasswords/QVPasswordGenerator.h"
#include "frameworks/QVPasswords/QVDicewareWordLists.h"
#include "frameworks/QVPasswords/QVPasswordCharacterSets.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace rr;

namespace {

// Builds a new generator for each call, with notifications left off. Type and length are passed on
// unchecked, so tests can hand in values outside the valid range.
QString generate(int type, int length, bool excludeSimilar = false, const QString& exclude = {},
                 int language = 1)
{
    return QVPasswordGenerator(type, length, excludeSimilar, language, exclude).generate();
}

// Pearson's statistic of observed counts against equal expected counts.
double chiSquare(const QMap<QChar, int>& counts, int bins)
{
    double total = 0;
    for (int n : counts)
        total += n;
    const double expected = total / bins;
    // A value that was never drawn has no entry in the map, yet it counts as (0 - expected)² /
    // expected, which is just expected. With 2 bins and counts {a: 4}, expected is 2, the missing
    // bin adds 2 and a adds (4 - 2)² / 2 = 2, giving 4.
    double sum = (bins - counts.size()) * expected; // bins never drawn
    for (int n : counts)
        sum += (n - expected) * (n - expected) / expected;
    return sum;
}

} // namespace

TEST(QVPasswordCharacterSetsTest, TableComesFromTheResources)
{
    // Types count from 1 and the table from 0, so type 3, the digits, is at index 2. The Diceware
    // entry has no groups because its words come from the lists.
    const auto& table = QVPasswordCharacterSets::table();
    ASSERT_EQ(table.size(), 4);
    for (const QVPasswordCharacterSet& set : table)
        EXPECT_FALSE(set.description.isEmpty()) << set.name.toStdString();
    EXPECT_EQ(table.at(0).groups.size(), 4);
    EXPECT_EQ(table.at(2).groups, QStringList{QStringLiteral("0123456789")});
    EXPECT_TRUE(table.at(QVPasswordGeneratorTypeDiceware - 1).groups.isEmpty());

    // Starts as true so that the false seen after the broken plist must have been written by
    // parse().
    bool ok = true;
    EXPECT_TRUE(QVPasswordCharacterSets::parse("<plist><dict><key>x</key></dict>", &ok).isEmpty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(QVPasswordCharacterSets::parse("not xml", &ok).isEmpty());
    EXPECT_FALSE(ok);
}

TEST(QVPasswordGeneratorTest, LengthsAreClampedToTheTypesRange)
{
    struct Case {
        int type, requested, expected;
    };
    // Character passwords run from 4 to 32: a request for 50 gives 32, and 2 or even -5 gives 4.
    for (const Case& c : {Case{1, 50, 32}, Case{1, 2, 4}, Case{1, 20, 20}, Case{2, -5, 4}, Case{3, 33, 32}}) {
        EXPECT_EQ(generate(c.type, c.requested).size(), c.expected) << c.type << " " << c.requested;
    }
    // For the word type the length counts words, from 4 to 10, so the phrase is split at its
    // separator and the parts are counted.
    for (const Case& c : {Case{4, 2, 4}, Case{4, 50, 10}, Case{4, 7, 7}}) {
        QVPasswordGenerator generator(c.type, c.requested, false, 1, {});
        generator.setSeparator(QStringLiteral(" "));
        EXPECT_EQ(generator.generate().split(u' ').size(), c.expected) << c.requested;
    }
}

TEST(QVPasswordGeneratorTest, ExclusionsAreAlwaysHonouredAndEveryGroupIsPresent)
{
    const QString extra = QStringLiteral("aeiouAEIOU2468#$%");
    const auto& table = QVPasswordCharacterSets::table();
    for (int type : {1, 2, 3}) {
        const QVPasswordCharacterSet& set = table.at(type - 1);
        // With similar characters excluded, the set's own omitted characters are barred together
        // with the ones the caller names.
        const QString excluded = set.omitted + extra;
        // 4 + i % 29 walks the lengths 4 to 32 and starts over: i = 0 gives 4, i = 28 gives 32, i
        // = 29 gives 4 again. 300 rounds cover every length at least ten times.
        for (int i = 0; i < 300; ++i) {
            const QString password = generate(type, 4 + i % 29, true, extra);
            ASSERT_EQ(password.size(), 4 + i % 29);
            for (QChar c : password)
                ASSERT_FALSE(excluded.contains(c)) << type << " drew " << QString(c).toStdString();
            // Holds even at length 4, where chance alone would often leave a group out.
            for (const QString& group : set.groups) {
                const bool present = std::any_of(password.cbegin(), password.cend(),
                                                 [&](QChar c) { return group.contains(c); });
                ASSERT_TRUE(present) << type << " " << password.toStdString();
            }
        }
    }
    // Excluding the similar characters alone also keeps them out.
    for (int i = 0; i < 200; ++i)
        ASSERT_FALSE(generate(1, 32, true).contains(QRegularExpression(QStringLiteral("[0Oo1lI|]"))));
}

// The other groups stay full, so a plain draw from the whole pool would often miss the single
// digit. Fifty hits in a row show that the group is enforced.
TEST(QVPasswordGeneratorTest, GroupOfOneCharacterIsStillDrawnAtTheShortestLength)
{
    // Only "9" is left of the digits: every 4-character password must still hold it.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(generate(2, 4, false, QStringLiteral("012345678")).contains(u'9'));
}

// Null, not merely empty, is the sign of failure. It is returned when the exclusions empty the
// only group, when the type is not in the table, and when no passphrase can be made from the words
// that remain.
TEST(QVPasswordGeneratorTest, NothingToDrawFromGivesNoPassword)
{
    EXPECT_TRUE(generate(3, 8, false, QStringLiteral("0123456789")).isNull());
    EXPECT_TRUE(generate(0, 8).isNull());
    EXPECT_TRUE(generate(99, 8).isNull());
    EXPECT_TRUE(generate(QVPasswordGeneratorTypeDiceware, 6, false, QStringLiteral("aeiouy")).isNull());
}

TEST(QVPasswordGeneratorTest, CharactersAreDrawnUniformly)
{
    // Digits only: one group, so every digit is equally likely at every position.
    QMap<QChar, int> digits, firstDigits;
    // 2000 passwords of 32 digits give 64000 draws, about 6400 per digit. The first position is
    // counted separately with about 200 per digit, because a bias at one position would be diluted
    // in the total.
    for (int i = 0; i < 2000; ++i) {
        const QString password = generate(3, 32);
        firstDigits[password.at(0)]++;
        for (QChar c : password)
            digits[c]++;
    }
    // Critical values for a false alarm below one in a million: 9 degrees of freedom about 44.
    EXPECT_LT(chiSquare(digits, 10), 50.0);
    EXPECT_LT(chiSquare(firstDigits, 10), 50.0);

    // Within a group the draw stays uniform even though incomplete passwords are redrawn.
    QMap<QChar, int> lower;
    for (int i = 0; i < 3000; ++i) {
        for (QChar c : generate(1, 16)) {
            // Only lower-case letters are counted: redrawing until every group is present shifts
            // the shares between groups, but must not favour a letter within its group.
            if (c.isLower())
                lower[c]++;
        }
    }
    EXPECT_EQ(lower.size(), 26);
    EXPECT_LT(chiSquare(lower, 26), 75.0); // 25 degrees of freedom
}

// Whether text is exactly count words of list, joined by separator.
static bool isWordsJoinedBy(QStringView text, const QString& separator, const QSet<QString>& list, int count)
{
    // Base of the recursion: what is left must be one word as it stands, even if it holds the
    // separator.
    if (count == 1)
        return list.contains(text.toString());
    // Tries each separator as the end of the first word and backtracks when the rest does not fit.
    // For "yo-yo-abacus" as two words, "yo" fails because "yo-abacus" is not a word, then "yo-yo"
    // leaves "abacus" and succeeds. at > 0 ends the search when nothing is found and rules out an
    // empty first word. The separator must not be empty.
    for (qsizetype at = text.indexOf(separator); at > 0; at = text.indexOf(separator, at + 1))
        if (list.contains(text.first(at).toString()) &&
            isWordsJoinedBy(text.sliced(at + separator.size()), separator, list, count - 1))
            return true;
    return false;
}

TEST(QVPasswordGeneratorTest, WordsComeFromTheChosenLanguageWithTheSeparator)
{
    // Begin and end come from two calls, so words() has to return the same list object both times.
    const QSet<QString> english(QVDicewareWordLists::words(1).cbegin(), QVDicewareWordLists::words(1).cend());
    const QSet<QString> german(QVDicewareWordLists::words(2).cbegin(), QVDicewareWordLists::words(2).cend());
    // 7776 is 6 to the fifth power, one word for each roll of five dice. Counting a set also shows
    // that no word occurs twice.
    ASSERT_EQ(english.size(), 7776);
    ASSERT_EQ(german.size(), 7776);
    EXPECT_EQ(QVDicewareWordLists::words(3).size(), 7776);

    struct Case {
        int language;
        QString separator, exclude, expectedSeparator;
        const QSet<QString>* list;
    };
    // An excluded separator is replaced: "." gives way to "-", and when "-" is excluded "." is
    // used. The "- e" case also bars every word with an e in it.
    const Case cases[] = {
        {1, QStringLiteral("."), {}, QStringLiteral("."), &english},
        {2, QStringLiteral(" "), {}, QStringLiteral(" "), &german},
        {99, QStringLiteral(" "), {}, QStringLiteral(" "), &english}, // unknown language: English
        {1, QStringLiteral("."), QStringLiteral("."), QStringLiteral("-"), &english},
        {1, QStringLiteral("-"), QStringLiteral("- e"), QStringLiteral("."), &english},
        {1, QString(), {}, QString(), &english},
    };
    for (const Case& c : cases) {
        QVPasswordGenerator generator(QVPasswordGeneratorTypeDiceware, 6, false, c.language, c.exclude);
        generator.setSeparator(c.separator);
        for (int i = 0; i < 20; ++i) {
            const QString passphrase = generator.generate();
            for (QChar x : c.exclude)
                ASSERT_FALSE(passphrase.contains(x)) << passphrase.toStdString();
            // Without a separator there is no place to split the phrase, so the word check does
            // not apply.
            if (c.expectedSeparator.isEmpty())
                continue;
            // Some words hold the separator themselves ("yo-yo"), so the phrase is read as any
            // six words of the list joined by it.
            ASSERT_TRUE(isWordsJoinedBy(passphrase, c.expectedSeparator, *c.list, 6))
                << passphrase.toStdString();
        }
    }
}

TEST(QVPasswordGeneratorTest, WordListParserSkipsDiceNumbersAndRepeats)
{
    // The number before a tab or space is dropped, and so are the carriage return, the blank line
    // and the second "abacus". "123" has nothing after it, so it is kept as a word itself.
    EXPECT_EQ(QVDicewareWordLists::parse("11111\tabacus\n11112 abdomen\r\n\nabacus\nplain\n123\n"),
              (QStringList{QStringLiteral("abacus"), QStringLiteral("abdomen"), QStringLiteral("plain"),
                           QStringLiteral("123")}));
}

TEST(QVPasswordGeneratorTest, GeneratedNotificationCarriesSettingsButNoPassword)
{
    QList<QVariantMap> posted;
    QList<const void*> posters;
    // The callback holds references to the two local lists, so the observer has to be removed
    // before this test returns.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(QVPasswordGeneratedNotification), nullptr, [&](const Notification& notification) {
            posted.append(notification.userInfo());
            posters.append(notification.object());
        });

    QVPasswordGenerator generator(3, 50, true, 1, QStringLiteral("0"));
    generator.generate();
    EXPECT_TRUE(posted.isEmpty()) << "dispatching is off by default";

    generator.setDispatchGeneratedNotification(true);
    const QString password = generator.generate();
    QVPasswordGenerator words(QVPasswordGeneratorTypeDiceware, 5, false, 1, {});
    words.setDispatchGeneratedNotification(true);
    words.generate();
    NotificationCenter::defaultCenter().removeObserver(token);

    ASSERT_EQ(posted.size(), 2);
    // The notification's object is the address of the generator that posted it, in the order in
    // which they generated.
    EXPECT_EQ(posters, (QList<const void*>{&generator, &words}));
    // Carries the clamped length, not the 50 asked for.
    EXPECT_EQ(posted[0].value(QVPasswordGeneratedLengthKey).toInt(), 32);
    // Ten digits less the excluded 0 leave 9, so excluding similar characters takes no further
    // digit from this type.
    EXPECT_EQ(posted[0].value(QVPasswordGeneratedSetSizeKey).toInt(), 9);
    EXPECT_EQ(posted[0].value(QVPasswordGeneratedExcludeKey).toBool(), true);
    EXPECT_EQ(posted[0].value(QVPasswordGeneratedTypeKey).toInt(), 3);
    // Exactly the four settings checked above, which leaves no room for an extra value.
    EXPECT_EQ(posted[0].size(), 4);
    for (const QVariant& value : posted[0])
        EXPECT_NE(value.toString(), password);
    // For a passphrase the length is its number of words, and the set size is the size of the word
    // list.
    EXPECT_EQ(posted[1].value(QVPasswordGeneratedLengthKey).toInt(), 5);
    EXPECT_EQ(posted[1].value(QVPasswordGeneratedSetSizeKey).toInt(), 7776);
}
