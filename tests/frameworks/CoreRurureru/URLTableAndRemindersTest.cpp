/*
 * Checks two resource-backed classes against shipped and deliberately bad data. The URL handler is
 * read through its shared instance, then through tables written to a temporary directory, with a
 * recorder standing in for the desktop so that opened addresses can be listed. The reminder
 * manager runs on a manual clock and a settings file in a temporary home, so whole days pass
 * without waiting and each test begins with fresh settings.
 */
#include "frameworks/CoreRurureru/PasswordReminderManager.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rr;

TEST(QVBundledURLHandler, EveryHelpKeyOfTheTableIsAnHTTPSPage)
{
    const QVBundledURLHandler& handler = QVBundledURLHandler::sharedHandler();
    ASSERT_TRUE(handler.loadError().isNull()) << handler.loadError().fullText().toStdString();
    for (const char* key :
         {"QKDocumentationURLKey", "QKIntegrityCheckHelpURLKey", "QKPasswordReviewHelpURLKey",
          "QKRemoveOldBackupsHelpURLKey", "QKSyncSetupHelpURLKey", "QKCreditsURLKey",
          "QKBetaUpdatesHelpURLKey", "QVAnonymousStatisticsDetailsURLKey"}) {
        const QUrl url = handler.URLforKey(QString::fromLatin1(key));
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << key;
    }
    // The support address is a plain string in the table rather than a page, so it is read with
    // stringForKey and not URLforKey.
    EXPECT_EQ(handler.stringForKey(QStringLiteral("QKSupportEmailAddressKey")),
              QStringLiteral("support@rurureru.example"));
    // An unknown key gives an invalid QUrl, which callers can test for.
    EXPECT_FALSE(handler.URLforKey(QStringLiteral("QKNoSuchKey")).isValid());
}

TEST(QVBundledURLHandler, OpensOnlyAddressesOfTheTable)
{
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("table.plist"));
    // One https entry stands beside three other schemes, so a refusal below comes from the scheme
    // and not from a missing key.
    ASSERT_TRUE(PropertyList::writeToFile(
        QVariantMap{{QStringLiteral("Help"), QStringLiteral("https://help.example/a")},
                    {QStringLiteral("Plain"), QStringLiteral("http://help.example/")},
                    {QStringLiteral("Script"), QStringLiteral("javascript:alert(1)")},
                    {QStringLiteral("File"), QStringLiteral("file:///etc/passwd")}},
        table));
    QVBundledURLHandler handler(table);
    WorkspaceRecorder workspace;
    EXPECT_TRUE(handler.openURLForKey(QStringLiteral("Help")));
    for (const char* key : {"Plain", "Script", "File", "Missing"})
        EXPECT_FALSE(handler.openURLForKey(QString::fromLatin1(key))) << key;
    // The exact list matters as well as the return values: a refused address that still reached
    // the workspace would show up here.
    EXPECT_EQ(workspace.opened(), QList<QUrl>{QUrl(QStringLiteral("https://help.example/a"))});

    // A table that cannot be read leaves the handler usable: it keeps the error and refuses every
    // key asked of it here, even one the other table had.
    QVBundledURLHandler broken(dir.filePath(QStringLiteral("missing.plist")));
    EXPECT_FALSE(broken.loadError().isNull());
    EXPECT_FALSE(broken.openURLForKey(QStringLiteral("Help")));
}

namespace {
// Members are built in declaration order: the settings file needs the home path and the manager
// needs the settings, so keep home before defaults and defaults before manager.
class PasswordReminderTest : public ::testing::Test {
  protected:
    PasswordReminderTest() { Clock::install(clock); }
    ~PasswordReminderTest() override { Clock::install(nullptr); }
    test::TemporaryHome home;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    UserDefaults defaults{home.path() + QStringLiteral("/reminders.conf")};
    PasswordReminderManager manager{defaults};
};
} // namespace

TEST_F(PasswordReminderTest, ChoicesComeFromTheResource)
{
    Error error;
    const auto reminders = manager.passwordReminders(&error);
    ASSERT_TRUE(reminders) << error.fullText().toStdString();
    ASSERT_EQ(reminders->size(), 5);
    EXPECT_TRUE(reminders->first().isNever());
    EXPECT_EQ(manager.currentReminder().interval(), PasswordReminderManager::kDefaultInterval);
    // 86400 seconds is 24 * 60 * 60, which must match the interval of the "Every Day" choice
    // exactly for its title to be found.
    manager.setInterval(86400);
    EXPECT_EQ(manager.currentReminder().title(), QStringLiteral("Every Day"));

    PasswordReminderManager broken(defaults, home.path() + QStringLiteral("/missing.plist"));
    EXPECT_FALSE(broken.passwordReminders(&error));
    EXPECT_FALSE(error.isNull());
}

TEST_F(PasswordReminderTest, DueOnceTheIntervalPassedSinceTheLastTypedLogin)
{
    manager.setInterval(86400);
    EXPECT_FALSE(manager.isReminderDatePassed()) << "the first check starts the period";
    // The clock counts milliseconds and the interval seconds: 86399 s is one second short of the
    // day, and the next 1000 ms reach 86400 s exactly, so the limit itself already counts as
    // passed.
    clock->advance(86399'000);
    EXPECT_FALSE(manager.isReminderDatePassed());
    clock->advance(1000);
    EXPECT_TRUE(manager.isReminderDatePassed());
    manager.updateReminderDate();
    EXPECT_FALSE(manager.isReminderDatePassed());

    manager.setInterval(0);
    // 400 days are 34,560,000,000 ms, too many for a 32-bit int, hence the LL on the first factor.
    clock->advance(400LL * 86400 * 1000);
    EXPECT_FALSE(manager.isReminderDatePassed()) << "never";
}
