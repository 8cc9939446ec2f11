/*
 * Checks what a program start leaves behind: defaults, files, the document, alerts and termination
 * requests. Each test builds a StartupFixture, and where it needs earlier state it writes that
 * after the fixture exists and before the start-up step, since the constructor resets the
 * defaults. Some tests run the whole launch, others call a single delegate step. Failures are
 * observed through the scripted alerts and the recorded termination, so the test carries on after
 * a launch that asked to end.
 */
#include "tests/app/StartupFixture.h"

#include "app/AppKeys.h"
#include "frameworks/RAViroDezad/QVDatabaseLocation.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace rr::test {
namespace {

// Sorted by name, so the result can be compared with a fixed list; subfolders are left out, and a
// missing folder gives an empty list.
QStringList packageMembers(const QString& path)
{
    return QDir(path).entryList(QDir::Files, QDir::Name);
}

// Makes the parent folders too, so writing one file inside a package path also creates the
// package. An existing file is truncated, and the data is flushed when the QFile goes out of
// scope.
void writeFile(const QString& path, const QByteArray& contents)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// There is no launch() here: the fixture's constructor has already called setupDefaults(), and
// that alone must supply these values.
TEST(Startup, RegistersTheBundledDefaultsTheBackupPathAndTheHotKey)
{
    StartupFixture startup;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.integerForKey(QKCustomizeLabelsSortKey), 1);
    EXPECT_EQ(defaults.stringForKey(QKBackupPathPreferenceKey),
              Paths::applicationSupport() + "/Skein/Backups");
    const QVariantMap hotKey = defaults.dictionaryForKey(QKFetchlingHotKeyPreferenceKey);
    EXPECT_EQ(hotKey.value("keyCode").toInt(), 0x5c);  // backslash
    EXPECT_EQ(hotKey.value("modifiers").toInt(), 0x5); // Shift | Control
}

TEST(Startup, FreshMachineGetsANewVaultHoldingOnlyItsPropertiesUntilTheDatabaseExists)
{
    StartupFixture startup;
    startup.launch();
    EXPECT_EQ(startup.delegate->documentPath(), Paths::groupContainer() + "/Skein");
    ASSERT_NE(startup.document(), nullptr);
    EXPECT_EQ(packageMembers(startup.packagePath()), QStringList{"Properties"});
    // The outer parentheses keep the preprocessor from splitting the braced initializer at its
    // comma.
    EXPECT_EQ(PropertyList::readFromFile(startup.packagePath() + "/Properties").toMap(),
              (QVariantMap{{"DocumentName", "rurureru.skein"}}));
    EXPECT_TRUE(startup.delegate->isLocked());
    EXPECT_FALSE(startup.document()->hasUndoManager());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QKTouchIDAutoPromptKey));
    EXPECT_EQ(startup.termination.requests, 0);
    EXPECT_TRUE(startup.alerts.shown().isEmpty());

    startup.createDatabase("correct horse");
    EXPECT_EQ(packageMembers(startup.packagePath()), (QStringList{"Properties", "skein.db"}));
}

TEST(Startup, StatisticsStayOffUntilOptedInAndWithoutACollectionAddress)
{
    StartupFixture startup;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    startup.launch();
    EXPECT_FALSE(defaults.boolForKey(QKAnonymousStatisticsPreference));
    EXPECT_TRUE(QVStatisticsMessenger::sharedMessenger()->collectionURL().isEmpty());

    // Opting in records the choice; with no collection address configured nothing is set up.
    startup.delegate->enableStatistics();
    EXPECT_TRUE(defaults.boolForKey(QKAnonymousStatisticsPreference));
    EXPECT_TRUE(QVStatisticsMessenger::sharedMessenger()->collectionURL().isEmpty());
    EXPECT_FALSE(startup.delegate->shouldDeliverQueuedMessages()) << "locked: nothing is delivered";
}

TEST(Startup, FirstLaunchDateIsKeptAcrossLaunches)
{
    StartupFixture startup;
    // Thirty days back, so a launch that stored the current time instead would not compare equal.
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-30);
    UserDefaults::standardUserDefaults().setObject(first, QKFirstLaunchDateKey);
    startup.launch();
    EXPECT_EQ(UserDefaults::standardUserDefaults().objectForKey(QKFirstLaunchDateKey).toDateTime(), first);
}

TEST(Startup, DocumentsFolderMovesFromApplicationSupportOnlyWhenTheGroupHasNone)
{
    struct Case {
        const char* name;
        bool groupFolderExists;
        bool movedHere;
    };
    for (const Case& c : {Case{"only the old folder", false, true}, Case{"both folders", true, false}}) {
        SCOPED_TRACE(c.name);
        // Built inside the loop so that the folders left by one case cannot decide the next.
        StartupFixture startup;
        const QString old = AppDelegate::_oldDocumentsURL();
        const QString group = Paths::groupContainer() + "/Skein";
        writeFile(old + "/marker", "old");
        if (c.groupFolderExists) {
            ASSERT_TRUE(QDir().mkpath(group));
        }
        // Called directly rather than through launch(), so only the folder step acts on the
        // marker. With no group folder the marker turns up in the group and the old folder is
        // gone; with an empty group folder already there, both stay as they were.
        startup.delegate->_setupDocumentsDirectory();
        EXPECT_EQ(startup.delegate->documentPath(), group);
        EXPECT_EQ(QFileInfo::exists(group + "/marker"), c.movedHere);
        EXPECT_EQ(QFileInfo::exists(old), !c.movedHere);
        EXPECT_TRUE(startup.alerts.shown().isEmpty());
    }
}

TEST(Startup, ADocumentsFolderThatCannotBeMadeEndsTheLaunchAfterOneAlertNamingTheCause)
{
    StartupFixture startup;
    // The shared container is a file, so the folder inside it cannot be made.
    writeFile(Paths::groupContainer(), "not a folder");
    startup.launch();
    EXPECT_EQ(startup.document(), nullptr);
    // launch() runs both stages even when the folder could not be made, so a count of one covers
    // the two together.
    ASSERT_EQ(startup.alerts.shown().size(), 1) << "no second alert about a vault never attempted";
    EXPECT_EQ(startup.alerts.shown().first().messageText, "Unable to create database directory");
    // The expected ending is taken from strerror at run time because its wording depends on the
    // system and locale.
    EXPECT_TRUE(startup.alerts.shown().first().informativeText.endsWith(
        QString::fromLocal8Bit(std::strerror(ENOTDIR))))
        << startup.alerts.shown().first().informativeText.toStdString();
    EXPECT_EQ(startup.termination.requests, 1);
}

// Both rounds must end at the current file name. For a package stored under the legacy name this
// means the document's URL and database path already point to the renamed folder, and nothing
// remains at the old one.
TEST(Startup, ExistingPackageIsReopenedAndALegacyOneRenamedFirst)
{
    for (const QString& existingName :
         {QVDatabaseLocation::filename(), QVDatabaseLocation::legacyFilename()}) {
        SCOPED_TRACE(existingName.toStdString());
        StartupFixture startup;
        const QString package = Paths::groupContainer() + "/Skein/" + existingName;
        writeFile(package + "/Properties", PropertyList::write(QVariantMap{{"DocumentName", "Mine"}}));
        startup.launch();
        ASSERT_NE(startup.document(), nullptr);
        EXPECT_EQ(startup.document()->name(), "Mine");
        EXPECT_EQ(startup.document()->fileURL().toLocalFile(), startup.packagePath());
        EXPECT_EQ(startup.document()->veilDBManager().databasePath(), startup.packagePath() + "/skein.db");
        // The package was written with Properties alone, so it opens as a document while its
        // database stays locked.
        EXPECT_FALSE(startup.document()->veilDBManager().isDatabaseUnlocked());
        EXPECT_FALSE(
            QFileInfo::exists(Paths::groupContainer() + "/Skein/" + QVDatabaseLocation::legacyFilename()));
        EXPECT_EQ(startup.termination.requests, 0);
    }
}

TEST(Startup, UnreadablePackageEndsTheLaunchAfterAnAlert)
{
    StartupFixture startup;
    // The reverse of the reopening test: a database file is present but Properties is not, and the
    // launch ends without a document.
    writeFile(Paths::groupContainer() + "/Skein/" + QVDatabaseLocation::filename() + "/skein.db", "x");
    startup.launch();
    EXPECT_EQ(startup.document(), nullptr);
    ASSERT_EQ(startup.alerts.shown().size(), 1);
    EXPECT_EQ(startup.alerts.shown().first().messageText, "Unable to read file");
    EXPECT_EQ(startup.termination.requests, 1);
}

TEST(Startup, MarkerWithoutTheHelperAgentIsRemovedAndTheLaunchIsOrdinary)
{
    StartupFixture startup;
    const QString marker = Paths::groupContainer() + "/launchedViaHotKey";
    // An empty file is enough, as the test concerns the marker's presence and not its contents.
    writeFile(marker, "");
    startup.launch();
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_FALSE(startup.delegate->applicationLaunchedAgent());
    ASSERT_NE(startup.document(), nullptr);
    // A window controller shows that the launch went on to present the vault as usual.
    EXPECT_FALSE(startup.document()->windowControllers().isEmpty());
}

TEST(Startup, ApplicationPropertiesRoundTripAndMissingFileIsEmpty)
{
    StartupFixture startup;
    // Sets up the documents folder without a launch, so no properties have been stored when the
    // first read expects an empty map.
    startup.delegate->_setupDocumentsDirectory();
    EXPECT_TRUE(startup.delegate->applicationProperties().isEmpty());
    ASSERT_TRUE(startup.delegate->setApplicationProperties({{"a", 1}}));
    EXPECT_EQ(startup.delegate->applicationProperties().value("a").toInt(), 1);
}

} // namespace
} // namespace rr::test
