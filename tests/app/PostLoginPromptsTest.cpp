/*
 * Checks which question or notice a login brings up: removing obsolete backups, updating
 * Fetchling, release notes or beta updates. The fixture fills a backup folder with four files,
 * installs a clock that is moved by hand and records the completion notifications. login() plays
 * one login and returns whether something was offered, while scripted answers take the place of a
 * user at the alerts. What one login decides is kept in the user defaults and steers the next, so
 * the order of logins within a test matters. The last tests call single helpers directly.
 */
#include "app/AppKeys.h"
#include "app/QKPostLoginPrompts.h"
#include "app/QKUpdateKeys.h"
#include "hotkeypanel/QKHKRegistrationManager.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalResponse.h"
#include "tests/app/StartupFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Handed to the prompts in login(), so the release notes do not depend on the build under test.
constexpr qint64 kBuild = 10200;

// The file is closed when the function returns. A failed open ends only this helper, not the test
// that called it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class PostLoginPromptsTest : public ::testing::Test {
  protected:
    PostLoginPromptsTest()
    {
        // The clock is shared by the whole process, so the destructor takes it out again.
        Clock::install(clock);
        defaults().setObject(backups.path(), QKBackupPathPreferenceKey);
        // An old backup next to two of this version: one as the backups window names them,
        // one the user renamed (our vault format, however short).
        writeBytes(backups.filePath("Rurureru 3 Backup.db"), QByteArray("SQLite format 3\0", 16));
        writeBytes(backups.filePath("Rurureru 2026-12-01 10.00.00.db"), "RRVEILDB");
        writeBytes(backups.filePath("Before the trip.db"), QByteArray("RRVEILDB") + QByteArray(4096, '\0'));
        // Hidden, and without the format marker the two files above begin with. The clean-up must
        // leave it alone, which its test checks.
        writeBytes(backups.filePath(".hidden.db"), "old");
        // Records for each completed login whether it showed a prompt, as the notification carries
        // it.
        NotificationCenter::defaultCenter().addObserver(
            this, EWCPostLoginCompleteNotificationName, nullptr, [this](const Notification& notification) {
                posted.append(notification.userInfo().value(EWCPostLoginPromptShownKey).toBool());
            });
    }
    ~PostLoginPromptsTest() override
    {
        // The observer refers to this fixture, so it has to be gone before the fixture is.
        NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
        Clock::install(nullptr);
    }

    static UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

    // One login's prompts, with what they queued run too.
    bool login(EditWindowController* window = nullptr)
    {
        // A new object for each login, so that only what was stored can carry over from one to the
        // next.
        QKPostLoginPrompts prompts(window, startup.delegate.get());
        prompts.setBuildNumber(kBuild);
        prompts.setShowReleaseNotes([this] { ++releaseNotesShown; });
        const bool offered = prompts._postLoginInteractiveUpgrades();
        // Runs what the prompts queued while the object is still alive and before the caller looks
        // at the results.
        QCoreApplication::processEvents();
        return offered;
    }

    // Without the Hidden flag the listing would leave out ".hidden.db". The names come sorted, so
    // they can be compared with a fixed list.
    QStringList backupFiles() const { return QDir(backups.path()).entryList(QDir::Files | QDir::Hidden); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    StartupFixture startup;
    QTemporaryDir backups;
    QList<bool> posted;
    int releaseNotesShown = 0;
};

TEST_F(PostLoginPromptsTest, OneCandidatePerLoginInOrder)
{
    // An older build number makes the release notes due, and the feed address below makes the beta
    // question possible.
    defaults().setInteger(kBuild - 100, QKPostLoginPrompts::QKLastHighlightBuildNumberKey);
    defaults().setObject(QStringLiteral("https://updates.example.net/beta.xml"), QKUpdaterBetaFeedKey);
    // Three answers for four offers: two clean-up questions and the beta question take one each,
    // while the release notes are no alert.
    AlertScript answers{ModalResponse::SecondButton, ModalResponse::SecondButton,
                        ModalResponse::SecondButton};

    EXPECT_TRUE(login()) << "first the obsolete backups";
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown().at(0).messageText, "Rurureru Upgrade Cleanup");
    EXPECT_TRUE(answers.shown().at(0).showsSuppressionButton);
    EXPECT_EQ(releaseNotesShown, 0);
    EXPECT_EQ(defaults().objectForKey(QKPostLoginPrompts::QKRemoveOldBackupsReminderDateKey).toDateTime(),
              clock->now().addDays(14))
        << "Cancel asks again in 14 days";

    EXPECT_TRUE(login()) << "then the release notes of the new build";
    EXPECT_EQ(releaseNotesShown, 1);
    // Still one alert, so the clean-up question did not come back together with the release notes.
    EXPECT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(defaults().integerForKey(QKPostLoginPrompts::QKLastHighlightBuildNumberKey), kBuild);

    EXPECT_TRUE(login()) << "then the beta question, once";
    ASSERT_EQ(answers.shown().size(), 2);
    EXPECT_EQ(answers.shown().at(1).messageText, "Enable Beta Updates?");

    EXPECT_FALSE(login()) << "and then nothing";
    EXPECT_EQ(answers.shown().size(), 2);

    // Exactly the 14 days of the reminder, in milliseconds.
    clock->advance(qint64(14) * 24 * 3600 * 1000);
    EXPECT_TRUE(login()) << "the reminder is due";
    ASSERT_EQ(answers.shown().size(), 3);
    EXPECT_EQ(answers.shown().at(2).messageText, "Rurureru Upgrade Cleanup");

    // One entry for each of the five logins. The fourth had nothing to offer, yet it still
    // reported its completion.
    EXPECT_EQ(posted, QList<bool>({true, true, true, false, true}));
    EXPECT_EQ(backupFiles().size(), 4) << "cancelling removes nothing";
}

TEST_F(PostLoginPromptsTest, FetchlingSetUpByAnOlderVersionIsOfferedAnUpdateUntilDismissed)
{
    // Takes the clean-up out of the way, as it would otherwise use up the login's one offer.
    defaults().setBool(true, QKPostLoginPrompts::QKRemoveOldBackupsSuppressAlertKey);
    defaults().setBool(true, QKHKRegistrationManager::LaunchAtLoginKey);
    defaults().setInteger(2, QKHKRegistrationManager::AgentVersionNumberKey);
    AlertScript answers{ModalResponse::SecondButton};

    EXPECT_TRUE(login());
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown().at(0).messageText, "Fetchling Update");
    EXPECT_EQ(defaults().integerForKey(QKHKRegistrationManager::AgentVersionNumberKey),
              QKHKRegistrationManager::CurrentAgentVersion)
        << "Dismiss stores the current version";
    EXPECT_FALSE(login());
    EXPECT_EQ(answers.shown().size(), 1);

    // Makes the agent outdated again, so that the switch below is the one reason for the silence.
    defaults().setInteger(2, QKHKRegistrationManager::AgentVersionNumberKey);
    defaults().setBool(false, QKHKRegistrationManager::LaunchAtLoginKey);
    EXPECT_FALSE(login()) << "nothing to update while Fetchling is off";
}

TEST_F(PostLoginPromptsTest, AskedBeforeWithoutAReminderOnlySetsTheReminderAndGoesOn)
{
    // Marks the question as asked while no reminder date is stored. The login then stores a date
    // and moves on to the other candidates.
    defaults().setBool(true, QKPostLoginPrompts::QKUpgradePromptedToRemoveBackupsKey);
    AlertScript answers;
    EXPECT_FALSE(login());
    EXPECT_TRUE(answers.shown().isEmpty());
    EXPECT_TRUE(defaults().objectForKey(QKPostLoginPrompts::QKRemoveOldBackupsReminderDateKey).isValid());
    EXPECT_EQ(defaults().integerForKey(QKPostLoginPrompts::QKLastHighlightBuildNumberKey), kBuild)
        << "a first installation records its build and shows no release notes";
    EXPECT_EQ(releaseNotesShown, 0);
    EXPECT_FALSE(defaults().boolForKey(QKPreferencePromptedForBetaUpdatesKey))
        << "no beta question while there is no beta feed";
}

TEST_F(PostLoginPromptsTest, TheSuppressionCheckBoxStopsTheQuestion)
{
    AlertScript answers;
    answers.answerSuppressing(ModalResponse::SecondButton);
    EXPECT_TRUE(login());
    EXPECT_TRUE(defaults().boolForKey(QKPostLoginPrompts::QKRemoveOldBackupsSuppressAlertKey));
    // The product is 2,592,000,000, more than a 32-bit int can hold, so it starts from a qint64.
    // The time is well past the 14 days after which a plain Cancel would ask again.
    clock->advance(qint64(30) * 24 * 3600 * 1000);
    EXPECT_FALSE(login());
    EXPECT_EQ(answers.shown().size(), 1);
}

TEST_F(PostLoginPromptsTest, TheCleanUpRemovesOnlyObsoleteBackups)
{
    // The clean-up reports in a window, so this test needs an unlocked vault with a real one.
    startup.createAndUnlock();
    EditWindowController* window = startup.document()->editWindowController();
    AlertScript answers{ModalResponse::FirstButton};
    EXPECT_TRUE(login(window));
    // Only "Rurureru 3 Backup.db" is gone. The renamed backup stays because its content is
    // recognised, not its name.
    EXPECT_EQ(backupFiles(),
              QStringList({".hidden.db", "Before the trip.db", "Rurureru 2026-12-01 10.00.00.db"}));
    EXPECT_EQ(window->progressMessage()->text(), "Removed 1 obselete backups");
    EXPECT_EQ(defaults().stringForKey(QKBackupPathPreferenceKey), backups.path())
        << "the folder still holds this version's backups, so it stays the backup folder";
    window->dismissProgressSheet();
    // The hidden file is still in the folder and does not count as an old backup.
    EXPECT_FALSE(QKPostLoginPrompts::_oldBackupsPresent());
}

TEST_F(PostLoginPromptsTest, TheLegacyRollbackFileIsRemovedOnce)
{
    QTemporaryDir documents;
    const QString rollback = documents.filePath(QKPostLoginPrompts::LegacyRollbackFileName);
    writeBytes(rollback, "old");
    QKPostLoginPrompts::_deleteRollbackDatabaseInOldLocationIfPresent(documents.path());
    // The removal finishes later and sets the flag when it is done, so the file is looked for only
    // after that.
    ASSERT_TRUE(waitUntil(
        [&] { return defaults().boolForKey(QKPostLoginPrompts::QKDeletedLegacyRollbackDatabase); }));
    EXPECT_FALSE(QFile::exists(rollback));

    writeBytes(rollback, "made again");
    // The flag set by the first removal makes this call leave the new file alone.
    QKPostLoginPrompts::deleteLegacyRollbackFile(rollback);
    EXPECT_TRUE(QFile::exists(rollback)) << "once removed, it is never looked for again";
}

TEST(PostLoginPromptDates, DueTodayOrOncePassedNeverWhenMissing)
{
    // Starting at noon keeps a minute earlier and an hour later on the same day, 11:59 and 13:00.
    // The same time a day later is then the first that is not yet due.
    auto clock = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 27), QTime(12, 0)));
    Clock::install(clock);
    const QDateTime now = clock->now();
    EXPECT_FALSE(QKPostLoginPrompts::isDateDue(QVariant()));
    EXPECT_TRUE(QKPostLoginPrompts::isDateDue(now.addSecs(-60)));
    EXPECT_TRUE(QKPostLoginPrompts::isDateDue(now.addSecs(3600))) << "later today";
    EXPECT_FALSE(QKPostLoginPrompts::isDateDue(now.addDays(1)));
    Clock::install(nullptr);
}

} // namespace
} // namespace rr::test
