/*
 * Checks how a document reads its package, opens or refuses a vault, repairs its preferences
 * table, fills in the sample data and reports database errors, and which Qt events count as user
 * activity. Most tests launch the program through a StartupFixture, create a vault with a known
 * password and then work on the document's VeilDBManager directly. A vault has to be closed before
 * opening it can be tested. Results that may come after the call returns are awaited with
 * waitUntil, not read at once.
 */
#include "tests/app/StartupFixture.h"

#include "app/AppKeys.h"
#include "app/QKApplication.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

namespace rr::test {
namespace {

// Makes the parent folders first, so a file inside a package that does not exist yet can be
// written. The assertion ends only this helper: the caller goes on with the failure recorded. The
// QFile closes on return, so the bytes are on disk before the caller reads them.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(QKDocument, PackagesThatCannotBeReadFailWithCodeOne)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        // Null accepts any text as long as it is not empty.
        const char* description;
    };
    const QList<Case> cases{
        {"not a folder", [](const QString& p) { writeFile(p, "plain file"); }, "Unable to read file"},
        {"no Properties", [](const QString& p) { writeFile(p + "/skein.db", "x"); }, "Unable to read file"},
        {"Properties not a property list",
         [](const QString& p) { writeFile(p + "/Properties", "<plist><dict>"); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own home, since the first one leaves Vault.skein as a plain file
        // where the second needs a folder of that name.
        StartupFixture startup;
        const QString package = startup.home.path() + "/Vault.skein";
        c.make(package);
        QKDocument document;
        Error error;
        EXPECT_FALSE(document.readFromURL(QUrl::fromLocalFile(package), QKDocument::DocumentType, &error));
        EXPECT_EQ(error.domain(), QKDocumentErrorDomain());
        EXPECT_EQ(error.code(), 1);
        if (c.description)
            EXPECT_EQ(error.localizedDescription(), c.description);
        else
            EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

TEST(QKDocument, ANameThatIsNotTextCountsAsMissing)
{
    StartupFixture startup;
    const QString package = startup.home.path() + "/Vault.skein";
    // The key is present but holds the integer 7, so the read succeeds and the name becomes the
    // default, not "7".
    writeFile(package + "/Properties", PropertyList::write(QVariantMap{{"DocumentName", 7}}));
    QKDocument document;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(package), QKDocument::DocumentType, nullptr));
    EXPECT_EQ(document.name(), "rurureru.skein");
}

TEST(QKDocument, UnlocksWithTheRightPasswordOnly)
{
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("correct horse");
    VeilDBManager& manager = startup.document()->veilDBManager();
    // Closed first, so that each open below has to get through with its password.
    manager.reallyCloseDatabase();
    // The count has to survive the close: a key derived with another number of iterations would
    // not open the vault even with the right password.
    EXPECT_EQ(manager.kdfIterations(), StartupFixture::kIterations);

    EXPECT_FALSE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("")));
    EXPECT_FALSE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("wrong horse")));
    EXPECT_TRUE(startup.delegate->isLocked());
    ASSERT_TRUE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("correct horse")));
    EXPECT_TRUE(waitUntil([&] { return !startup.delegate->isLocked(); }));
    EXPECT_EQ(manager.schemaVersion(), 31);
}

TEST(QKDocument, NewerSchemaIsRefusedAndLeftAsItWas)
{
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("pw");
    VeilDBManager& manager = startup.document()->veilDBManager();
    // One above 31, the version an ordinary vault reports in the test before this one.
    manager.setSchemaVersion(32);
    manager.reallyCloseDatabase();
    // The password is right, so only the version can be the reason for the refusal.
    EXPECT_FALSE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("pw")));
    // Opened again without the document's open handling, the vault still says 32.
    manager.setDelegate(nullptr);
    ASSERT_TRUE(manager.openRurureruDatabaseWithPassword(StartupFixture::secret("pw")));
    EXPECT_EQ(manager.schemaVersion(), 32);
    // The refusal ends the program after its alert, here and not in the next test.
    EXPECT_TRUE(waitUntil([&] { return startup.termination.requests == 1; }));
}

TEST(QKDocument, PreferencesRepairRunsOnceAndKeepsOneRowOfEachValue)
{
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("pw");
    VeilDBManager& manager = startup.document()->veilDBManager();
    const QString scope = VeilDBManager::applicationIdentifier();
    // Emptied so that the row count at the end depends on the eight rows inserted here and nothing
    // else.
    manager.execute("DELETE FROM preferences");
    const QString insert = "INSERT INTO preferences (id, scope, name, value) VALUES (?, ?, ?, ?)";
    // The empty QVariant is stored as NULL, the missing id that the repair has to fill in. The
    // next two rows repeat the same name and value under ids of their own, so three rows must
    // become one.
    manager.execute(insert, {QVariant(), scope, "Theme", "dark"});
    manager.execute(insert, {"z", scope, "Theme", "dark"});
    manager.execute(insert, {"y", scope, "Theme", "dark"});
    // Of the durations 1, 300 and 600 only 300 is to remain, and of the two enabled values below
    // only 0. With the one Theme row that makes three rows out of eight.
    manager.execute(insert, {"c", scope, QKAutolockTimerDurationPreferenceKey, "1"});
    manager.execute(insert, {"d", scope, QKAutolockTimerDurationPreferenceKey, "300"});
    manager.execute(insert, {"e", scope, QKAutolockTimerDurationPreferenceKey, "600"});
    manager.execute(insert, {"f", scope, QKAutolockEnabledPreferenceKey, "0"});
    manager.execute(insert, {"g", scope, QKAutolockEnabledPreferenceKey, "1"});
    // The repair is due only while this flag is false, and it sets the flag itself once it has
    // succeeded.
    UserDefaults::standardUserDefaults().setBool(false, QKPreferenceIDFixKey);

    startup.document()->_fixSecurePreferencesWithoutIds();

    // Sorting by name and value fixes the indexes used below: the enabled flag, then the duration,
    // then Theme.
    const SQLRows rows = manager.rowsFor("SELECT id, name, value FROM preferences ORDER BY name, value");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value(1).toString(), QKAutolockEnabledPreferenceKey);
    EXPECT_EQ(rows[0].value(2).toString(), "0");
    EXPECT_EQ(rows[1].value(2).toString(), "300");
    EXPECT_EQ(rows[2].value(1).toString(), "Theme");
    // The row without an id got 32 lower-case hex characters, which sort before "y" and "z".
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(rows[2].value(0).toString()).hasMatch());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QKPreferenceIDFixKey));
}

TEST(QKDocument, PreferencesRepairThatFailsLeavesTheTableAndRunsAgain)
{
    StartupFixture startup;
    startup.launch();
    startup.createDatabase("pw");
    VeilDBManager& manager = startup.document()->veilDBManager();
    const QString scope = VeilDBManager::applicationIdentifier();
    manager.execute("DELETE FROM preferences");
    manager.execute("INSERT INTO preferences (id, scope, name, value) VALUES (?, ?, ?, ?)",
                    {"x", scope, QKAutolockTimerDurationPreferenceKey, "1"});
    // The fourth statement fails on this trigger after the first one removed a row.
    manager.execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON preferences BEGIN SELECT RAISE(ABORT, 'no'); END;");
    // SQLite runs such a trigger once for each row about to be updated. This row without an id
    // gives the repair something to update, and without it the trigger would not fire.
    manager.execute("INSERT INTO preferences (id, scope, name, value) VALUES (NULL, ?, 'n', 'v')", {scope});
    UserDefaults::standardUserDefaults().setBool(false, QKPreferenceIDFixKey);

    EXPECT_THROW(startup.document()->_fixSecurePreferencesWithoutIds(), DatabaseException);
    // ABORT undoes only the statement that failed. Both rows are still there only if the row
    // removed by the earlier statement came back too, so the repair has to be one transaction.
    EXPECT_EQ(manager.getScalar("SELECT COUNT(*) FROM preferences").toInt(), 2);
    // The flag stays false, which makes the repair run again next time.
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QKPreferenceIDFixKey));
}

TEST(QKDocument, SampleDataTextsCannotChangeTheStatements)
{
    const QString sql = "INSERT INTO notes (title) VALUES ('###Welcome to Rurureru!###');";
    // The part before the first marker is kept as it is, the text between the markers goes in
    // without them, and the rest of the statement follows.
    EXPECT_EQ(QKDocument::translateRurureruInitialData(sql),
              sql.section("###", 0, 0) + "Welcome to Rurureru!');");
    // The quote in the text would end the SQL string early. Doubled, as in It''s, it stays part of
    // the title, and the DROP after it is only text.
    const QString hostile = "INSERT INTO notes (title) VALUES ('###It's'); DROP TABLE notes; --###');";
    EXPECT_TRUE(QKDocument::translateRurureruInitialData(hostile).contains("It''s''); DROP TABLE notes; --"));
}

TEST(QKDocument, DatabaseErrorFromAnotherThreadAlertsOnTheGuiThreadThenEnds)
{
    StartupFixture startup;
    QKDocument document;
    // The join blocks the GUI thread until the call returns. The call must therefore queue its
    // alert and go back: waiting for the GUI thread there would hang the test.
    std::thread([&] { document.didEncounterDatabaseError(Error("test", 1, "disk")); }).join();
    ASSERT_TRUE(waitUntil([&] { return startup.termination.requests == 1; }));
    ASSERT_EQ(startup.alerts.shown().size(), 1);
    const ShownAlert& alert = startup.alerts.shown().first();
    EXPECT_EQ(alert.style, Alert::Style::Critical);
    EXPECT_EQ(alert.messageText, "Rurureru encountered a database error and will close.");
    EXPECT_EQ(alert.buttonTitles, QStringList{"OK"});
    EXPECT_NE(startup.termination.lastExitCode, 0);
}

TEST(QKApplication, OnlyUserInputCountsAsActivity)
{
    int activity = 0;
    // Installed on the application, the filter sees the events of all objects in the GUI thread.
    // Qt takes it off again when it is destroyed at the end of the test.
    QKUserActivityFilter filter([&] { ++activity; });
    qApp->installEventFilter(&filter);
    QWidget widget;
    QKeyEvent madeByTheProgram(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // An event sent with sendEvent is not marked as spontaneous, which is how it differs from one
    // that the window system delivers.
    QCoreApplication::sendEvent(&widget, &madeByTheProgram);
    widget.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(activity, 0);
    QTest::keyClick(&widget, Qt::Key_A); // delivered as the window system delivers keys
    // One click is a press and a release, so the count may be above one.
    EXPECT_GT(activity, 0);
}

} // namespace
} // namespace rr::test
