/*
 * Tests a settings store that is bound to one file path and keeps two layers: values that were
 * set, which reach the file, and registered defaults, which stay in memory and answer beneath
 * them. Many tests write through one UserDefaults and read through a second one on the same path,
 * so the answer has to come from disk and not from the first object's state. The rest cover type
 * conversion, change notifications, loading defaults from a property list, the shared instances,
 * parallel writers and a failing write.
 */
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace rr;

namespace {
const QString kTimeout = QStringLiteral("QKAutolockTimeout");

class UserDefaultsTest : public ::testing::Test {
  protected:
    QString file() const { return home.path() + QStringLiteral("/config/Rurureru/Test.conf"); }

    // Replaces the settings file behind the store's back. The directory is made first because
    // QFile::open does not create missing ones, and the local QFile flushes and closes when the
    // helper returns. A failed ASSERT here leaves only this helper; the calling test goes on.
    void writeFile(const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(file()).absolutePath());
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }

    // Built anew with the fixture for each test, so file() names a path in a home of that test's
    // own.
    test::TemporaryHome home;
};
} // namespace

TEST_F(UserDefaultsTest, RegisteredValuesAnswerUntilSetAndAreNeverWritten)
{
    UserDefaults defaults(file());
    defaults.registerDefaults({{kTimeout, qint64(300)}, {QStringLiteral("QKLocksOnSleep"), true}});
    // A second registration merges over the first: the timeout goes from 300 to 600, while
    // QKLocksOnSleep from the first call still answers true.
    defaults.registerDefaults({{kTimeout, qint64(600)}});
    EXPECT_EQ(defaults.integerForKey(kTimeout), 600);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("QKLocksOnSleep")));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("QKNeverSet")).isValid());

    defaults.setInteger(60, kTimeout);
    EXPECT_EQ(defaults.integerForKey(kTimeout), 60);
    // A new object on the same path has no registered values, so it can answer only from the file:
    // 60 is found there and QKLocksOnSleep is not.
    EXPECT_EQ(UserDefaults(file()).integerForKey(kTimeout), 60) << "set values are on disk";
    EXPECT_FALSE(UserDefaults(file()).objectForKey(QStringLiteral("QKLocksOnSleep")).isValid())
        << "registered values are not";
    defaults.removeObjectForKey(kTimeout);
    // Removing the set value 60 uncovers the registered 600 again.
    EXPECT_EQ(defaults.integerForKey(kTimeout), 600);
}

TEST_F(UserDefaultsTest, EveryValueTypeSurvivesTheFile)
{
    // The values are chosen to clash with the file format: quotes, commas and equals signs are INI
    // syntax, text starting with @ resembles an encoded value, a list of one item can be mistaken
    // for a plain string, and the bytes include a null and a line break.
    const QVariantMap values{
        {QStringLiteral("text"), QStringLiteral("Rurureru, \"quoted\" = yes")},
        {QStringLiteral("at text"), QStringLiteral("@ByteArray(not bytes)")},
        {QStringLiteral("marker text"), QStringLiteral("@PropertyList(<true/>)")},
        {QStringLiteral("flag"), false},
        {QStringLiteral("count"), qint64(-42)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("hot key"),
         QVariantMap{{QStringLiteral("keyCode"), qint64(92)}, {QStringLiteral("modifiers"), qint64(5)}}},
        {QStringLiteral("one item"), QVariantList{QStringLiteral("only")}},
        {QStringLiteral("items"), QVariantList{qint64(1), QStringLiteral("two"), true}},
        {QStringLiteral("bytes"), QByteArray("\x00\xff\n", 3)},
        {QStringLiteral("when"), QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC)},
    };
    {
        // The inner scope destroys the writer before the reader is made, so nothing can be handed
        // over except through the file.
        UserDefaults writer(file());
        for (auto value = values.begin(); value != values.end(); ++value)
            writer.setObject(value.value(), value.key());
    }
    UserDefaults reader(file());
    for (auto value = values.begin(); value != values.end(); ++value) {
        const QVariant back = reader.objectForKey(value.key());
        EXPECT_EQ(back, value.value()) << value.key().toStdString();
        // QVariant compares numbers of different types by value, so an int -42 would equal the
        // qint64 -42. The type id is compared separately to catch such a change.
        EXPECT_EQ(back.typeId(), value.value().typeId()) << value.key().toStdString();
    }
    EXPECT_EQ(
        reader.dictionaryForKey(QStringLiteral("hot key")).value(QStringLiteral("keyCode")).toLongLong(), 92);
    EXPECT_EQ(reader.arrayForKey(QStringLiteral("one item")).size(), 1);
    EXPECT_EQ(reader.dataForKey(QStringLiteral("bytes")), QByteArray("\x00\xff\n", 3));
}

TEST_F(UserDefaultsTest, TypedGettersConvertAsThePlatformDoes)
{
    struct Case {
        const char* what;
        QVariant value;
        bool asBool;
        qint64 asInteger;
        double asDouble;
        QString asString;
    };
    // Each row is one stored value with the result expected from each getter. Text is parsed
    // leniently for numbers: " 12 " gives 12 yet stays untrimmed as a string, and "2.75" truncates
    // to 2. 1e300 does not fit a qint64 and gives 0, though it still counts as true. Dictionaries
    // and data are not converted at all, even when the data is the byte "1".
    const Case cases[] = {
        {"YES", QStringLiteral("YES"), true, 0, 0, QStringLiteral("YES")},
        {"no", QStringLiteral("no"), false, 0, 0, QStringLiteral("no")},
        {"number text", QStringLiteral(" 12 "), true, 12, 12, QStringLiteral(" 12 ")},
        {"real text", QStringLiteral("2.75"), true, 2, 2.75, QStringLiteral("2.75")},
        {"true", true, true, 1, 1, QStringLiteral("1")},
        {"zero", qint64(0), false, 0, 0, QStringLiteral("0")},
        {"real", 1.5, true, 1, 1.5, QStringLiteral("1.5")},
        {"huge real", 1e300, true, 0, 1e300, QStringLiteral("1e+300")},
        {"dictionary", QVariantMap{{QStringLiteral("a"), 1}}, false, 0, 0, QString()},
        {"data", QByteArray("1"), false, 0, 0, QString()},
    };
    UserDefaults defaults(file());
    for (const Case& c : cases) {
        // All rows share one key, so each value also has to replace one of another type
        // completely.
        defaults.setObject(c.value, kTimeout);
        EXPECT_EQ(defaults.boolForKey(kTimeout), c.asBool) << c.what;
        EXPECT_EQ(defaults.integerForKey(kTimeout), c.asInteger) << c.what;
        EXPECT_DOUBLE_EQ(defaults.doubleForKey(kTimeout), c.asDouble) << c.what;
        EXPECT_EQ(defaults.stringForKey(kTimeout), c.asString) << c.what;
        EXPECT_TRUE(defaults.arrayForKey(kTimeout).isEmpty()) << c.what;
    }
    EXPECT_TRUE(defaults.dictionaryForKey(QStringLiteral("missing")).isEmpty());
    // isNull is stricter than isEmpty: a missing key gives a null string, which a caller can tell
    // from stored empty text.
    EXPECT_TRUE(defaults.stringForKey(QStringLiteral("missing")).isNull());
}

TEST_F(UserDefaultsTest, SeesWhatAnotherProgramWroteAndReadsPlainIni)
{
    UserDefaults defaults(file());
    defaults.setInteger(1, kTimeout);
    // Reading once before the outside write matters: an object that held on to this 1 would fail
    // the check for 900 below.
    EXPECT_EQ(defaults.integerForKey(kTimeout), 1);
    // Another program (or a person with an editor) rewrites the file in plain INI.
    writeFile("[General]\nQKAutolockTimeout=900\nQKLocksOnSleep=true\nQKTitle=\"Vault, main\"\n");
    EXPECT_EQ(defaults.integerForKey(kTimeout), 900);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("QKLocksOnSleep")));
    // The quotes in the file keep the comma inside the text; the value must not come back split
    // into a list.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("QKTitle")), QStringLiteral("Vault, main"));
}

TEST_F(UserDefaultsTest, AnUnreadableStoredValueCountsAsUnset)
{
    // "12x" is not an integer, so the entry is present in the file but cannot be decoded.
    writeFile("[General]\nQKAutolockTimeout=\"@@PropertyList(<integer>12x</integer>)\"\n");
    UserDefaults defaults(file());
    defaults.registerDefaults({{kTimeout, qint64(300)}});
    EXPECT_FALSE(defaults.objectForKey(kTimeout).isValid());
    // The registered 300 does not show through: the entry in the file still hides it, and the
    // getter falls back to 0.
    EXPECT_EQ(defaults.integerForKey(kTimeout), 0);
}

TEST_F(UserDefaultsTest, ValuesWithoutAPropertyListFormAreRefused)
{
    UserDefaults defaults(file());
    // Stored first so that the check after the two refused calls can show that they left the old
    // value in place.
    defaults.setObject(QStringLiteral("kept"), kTimeout);
    EXPECT_THROW(defaults.setObject(QUrl(QStringLiteral("https://example.org")), kTimeout),
                 std::invalid_argument);
    // The URL is hidden inside a list here, so looking at the outer type alone would not be enough
    // to refuse it.
    EXPECT_THROW(defaults.setObject(QVariantList{QVariant::fromValue(QUrl())}, kTimeout),
                 std::invalid_argument);
    EXPECT_EQ(defaults.stringForKey(kTimeout), QStringLiteral("kept"));
    defaults.setObject(QVariant(), kTimeout);
    EXPECT_FALSE(defaults.objectForKey(kTimeout).isValid()) << "a null value removes the key";
}

TEST_F(UserDefaultsTest, EveryChangePostsTheKey)
{
    UserDefaults defaults(file());
    UserDefaults other(file() + QStringLiteral(".other"));
    QStringList changed;
    // The observer is limited to notifications sent by defaults, which is why the change made
    // through other must not appear in the list.
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        NSUserDefaultsDidChangeNotification, &defaults,
        [&](const Notification& n) { changed << n.userInfo().value(UserDefaultsChangedKey).toString(); });
    defaults.setBool(true, QStringLiteral("QKLocksOnSleep"));
    defaults.setDouble(2.5, QStringLiteral("QKRatio"));
    other.setBool(true, QStringLiteral("QKOtherSuite"));
    defaults.removeObjectForKey(QStringLiteral("QKRatio"));
    defaults.registerDefaults({{QStringLiteral("QKRegistered"), 1}});
    // The default center outlives this test and the callback holds a reference to changed, so it
    // has to be removed before the function returns.
    NotificationCenter::defaultCenter().removeObserver(token);
    // QKRatio appears twice, once for the set and once for the removal. Registering QKRegistered
    // posts nothing.
    EXPECT_EQ(changed, (QStringList{"QKLocksOnSleep", "QKRatio", "QKRatio"}));
}

TEST_F(UserDefaultsTest, DefaultsComeFromAPropertyListFileOrResource)
{
    UserDefaults defaults(file());
    Error error;
    ASSERT_TRUE(defaults.registerDefaultsFromPropertyList(
        QStringLiteral(":/test/fixtures/TestDefaults.plist"), &error))
        << error.fullText().toStdString();
    EXPECT_EQ(defaults.integerForKey(kTimeout), 300);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("QKShowsPasswordStrength")));
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("QKFavouriteColumns")).value(1).toString(),
              QStringLiteral("Username"));

    // This parses as a property list, but its root is an array, so there are no keys to register.
    writeFile("<plist version=\"1.0\"><array/></plist>");
    EXPECT_FALSE(defaults.registerDefaultsFromPropertyList(file(), &error));
    EXPECT_EQ(error.localizedFailureReason(), QStringLiteral("The defaults are not a dictionary."));
    // The key has no value. The line break after the plist tag puts the mistake on the second
    // line, which the reason text must report.
    writeFile("<plist version=\"1.0\">\n<dict><key>a</key></dict></plist>");
    EXPECT_FALSE(defaults.registerDefaultsFromPropertyList(file(), &error));
    EXPECT_TRUE(error.localizedFailureReason().startsWith(QStringLiteral("Line 2:")));
    EXPECT_FALSE(defaults.registerDefaultsFromPropertyList(QStringLiteral(":/test/missing.plist"), &error));
    EXPECT_EQ(error.code(), 260);
    EXPECT_EQ(defaults.integerForKey(kTimeout), 300) << "a failed load registers nothing";
}

TEST(SharedUserDefaults, FollowRurureruHomeAfterAReset)
{
    {
        test::TemporaryHome first;
        // The reset comes after the temporary home is in place, so that the shared instances pick
        // up paths inside it.
        UserDefaults::resetForTesting();
        EXPECT_EQ(UserDefaults::standardUserDefaults().file(), Paths::standardDefaultsFile());
        EXPECT_EQ(UserDefaults::groupDefaults().file(), Paths::groupDefaultsFile());
        // This value exists only in memory, so the last check of the test shows that a reset drops
        // registered values as well as changing the file.
        UserDefaults::standardUserDefaults().registerDefaults({{kTimeout, qint64(5)}});
        UserDefaults::groupDefaults().setObject(QStringLiteral("guid"),
                                                QStringLiteral("QKAnonymousStatisticsGUIDKey"));
        // The file is there straight after the call, with no separate step to save it.
        EXPECT_TRUE(QFile::exists(Paths::groupDefaultsFile()));
        EXPECT_FALSE(UserDefaults::standardUserDefaults()
                         .objectForKey(QStringLiteral("QKAnonymousStatisticsGUIDKey"))
                         .isValid());
    }
    test::TemporaryHome second;
    // The first home is gone by now; without this reset the shared instances would keep the file
    // paths and registered values from it.
    UserDefaults::resetForTesting();
    EXPECT_FALSE(
        UserDefaults::groupDefaults().objectForKey(QStringLiteral("QKAnonymousStatisticsGUIDKey")).isValid());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(kTimeout).isValid());
}

TEST_F(UserDefaultsTest, WritesFromManyThreadsAreAllKept)
{
    // Four tasks share this one object and write 25 keys each, none in common, so 100 entries must
    // be in the file at the end. A write that saved an outdated copy of the file would lose
    // entries made by another task.
    UserDefaults defaults(file());
    DispatchGroup group;
    for (int t = 0; t < 4; ++t)
        group.async(Dispatch::globalQueue(Priority::Default), [&defaults, t] {
            for (int i = 0; i < 25; ++i)
                defaults.setInteger(i, QStringLiteral("thread%1/key%2").arg(t).arg(i));
        });
    ASSERT_TRUE(group.wait(30000));
    UserDefaults reader(file());
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            ASSERT_EQ(reader.integerForKey(QStringLiteral("thread%1/key%2").arg(t).arg(i)), i);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeWrittenIsReported)
{
    QStringList log;
    setLogSink([&log](const QString& line) { log << line; });
    writeFile("");
    // The parent of this path is an ordinary file, so it can never be opened. Unlike taking away
    // permissions, this also fails for the root user.
    UserDefaults blocked(file() + QStringLiteral("/inside-a-file.conf"));
    blocked.setBool(true, QStringLiteral("QKLocksOnSleep"));
    // The sink holds a reference to the local log, so it is taken out before that list goes away.
    setLogSink(nullptr);
    // The failed save is reported by exactly one log line; setBool itself does not throw.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().startsWith(QStringLiteral("Unable to save the settings file")))
        << log.first().toStdString();
}
