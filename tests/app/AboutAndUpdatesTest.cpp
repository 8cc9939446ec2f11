/*
 * Checks the About panel and the software update flow through the application delegate, with user
 * defaults as the shared input: a test stores a feed, a key or a preference and then reads what
 * the code makes of it. Update tests start from a StartupFixture and, where the updater itself is
 * needed, call _initializeSoftwareUpdater before checkForUpdates. Results of a check arrive later,
 * so those tests wait for an alert instead of reading it at once. The signed release test serves
 * its own feed and signature from a loopback server, which makes the path from feed to opened
 * download run without an outside host.
 */
#include "app/QKAboutViewController.h"
#include "app/QKAboutWindowController.h"
#include "app/QKSoftwareUpdaterDelegate.h"
#include "app/QKUpdateKeys.h"
#include "frameworks/CoreRurureru/SoftwareUpdater.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "tests/app/StartupFixture.h"
#include "tests/frameworks/CoreRurureru/LoopbackHTTPServer.h"

#include <QDir>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>
#include <sodium.h>

namespace rr::test {
namespace {

TEST(About, ShowsVersionBuildDistributionAndCopyright)
{
    // The build goes in parentheses after the short version and is dropped when empty. Without a
    // short version the whole text is empty, even with build 512, so a lone build number is never
    // shown as a version.
    struct Case {
        QString shortVersion, build, expected;
    };
    for (const Case& c :
         {Case{"5.1", "512", "Version 5.1 (512)"}, Case{"5.1", "", "Version 5.1"}, Case{"", "512", ""}})
        EXPECT_EQ(QKAboutViewController::versionText(c.shortVersion, c.build), c.expected);

    QKAboutViewController about;
    about.setInfoDictionary({{"CFBundleName", "Rurureru"},
                             {"CFBundleShortVersionString", "5.1"},
                             {"CFBundleVersion", "512"},
                             {"NSHumanReadableCopyright", "Copyright © 2026"}});
    // The dictionary and the distribution name are both set before view() is called, and the
    // fields are read after it.
    about.setDistributionName("Beta Build");
    about.view();
    EXPECT_EQ(about.nameField()->text(), "Rurureru");
    EXPECT_EQ(about.versionField()->text(), "Version 5.1 (512)");
    EXPECT_EQ(about.distributionField()->text(), "Beta Build");
    EXPECT_EQ(about.copyrightField()->text(), "Copyright © 2026");

    // An empty dictionary separates two kinds of fallback: the name keeps the text of the layout,
    // while the version field ends up empty, as versionText gives for a missing short version.
    QKAboutViewController bare;
    bare.setInfoDictionary({});
    bare.view();
    EXPECT_EQ(bare.nameField()->text(), "Rurureru") << "missing keys leave the layout's text";
    EXPECT_TRUE(bare.versionField()->text().isEmpty());
}

TEST(About, TheApplicationsWindowShowsThisBuild)
{
    StartupFixture startup;
    startup.delegate->showAboutPanel();
    QKAboutWindowController& controller = QKAboutWindowController::sharedController();
    QWidget* window = controller.window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "About Rurureru");
    // Only the prefix is compared, because the number belongs to the build under test and changes
    // with it.
    EXPECT_TRUE(controller.contentViewController()->versionField()->text().startsWith("Version "));
    EXPECT_EQ(controller.contentViewController()->distributionField()->text(), "Beta Build");
    // QPixmap::save does not create missing directories, so the artifact directory has to exist
    // before the picture is written.
    QDir().mkpath(artifactDirectory());
    EXPECT_TRUE(window->grab().save(artifactDirectory() + "/about.png"));
    // The controller is shared, so its window is closed here and not left open for the tests that
    // follow.
    window->close();
}

TEST(SoftwareUpdates, TheFeedFollowsTheReleaseChannel)
{
    StartupFixture startup;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The same delegate is asked after each change of the defaults, so the test fails if the feed
    // address is remembered from an earlier call.
    const QKSoftwareUpdaterDelegate& updates = QKSoftwareUpdaterDelegate::sharedDelegate();
    EXPECT_FALSE(updates.feedURL().isValid()) << "no feed by default";

    defaults.setObject(QStringLiteral("https://updates.example.net/release.xml"), QKUpdaterReleaseFeedKey);
    defaults.setObject(QStringLiteral("https://updates.example.net/beta.xml"), QKUpdaterBetaFeedKey);
    EXPECT_EQ(updates.feedURL().path(), "/release.xml");
    defaults.setBool(true, QKPreferenceEnableBetaUpdatesKey);
    EXPECT_EQ(updates.feedURL().path(), "/beta.xml");
    // Switching back proves that the channel is read in both directions: release, beta, then
    // release again, with both feeds stored all the time.
    defaults.setBool(false, QKPreferenceEnableBetaUpdatesKey);
    EXPECT_EQ(updates.feedURL().path(), "/release.xml");

    EXPECT_TRUE(updates.mayPerformUpdateCheck(SoftwareUpdateCheckKind::UserInitiated));
    EXPECT_TRUE(updates.mayPerformUpdateCheck(SoftwareUpdateCheckKind::Scheduled))
        << "an ordinary launch checks in the background";
}

TEST(SoftwareUpdates, TheStartRemovesAStoredFeedOverride)
{
    StartupFixture startup;
    // The override is stored before the updater is initialized, since its removal is part of that
    // start. Stored afterwards, it would still be there at the check below.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("https://elsewhere.example.net/feed.xml"),
                                                   SoftwareUpdater::FeedURLOverrideKey);
    startup.delegate->_initializeSoftwareUpdater();
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().objectForKey(SoftwareUpdater::FeedURLOverrideKey).isValid());
    ASSERT_NE(startup.delegate->softwareUpdater(), nullptr);
    EXPECT_TRUE(startup.delegate->softwareUpdater()->isStarted());
}

TEST(SoftwareUpdates, CheckForUpdatesSaysWhenNothingIsConfigured)
{
    StartupFixture startup;
    startup.delegate->_initializeSoftwareUpdater();
    startup.delegate->checkForUpdates();
    // The answer is not expected by the time checkForUpdates returns, so the test waits until the
    // fixture's alert list has an entry before taking the first one.
    ASSERT_TRUE(waitUntil([&] { return !startup.alerts.shown().isEmpty(); }));
    EXPECT_EQ(startup.alerts.shown().first().messageText, "Software updates are not set up");
}

TEST(SoftwareUpdates, ANewerSignedReleaseIsOfferedForDownloadOrSkipped)
{
    // sodium_init returns 0 on the first call, 1 when the library is already initialized and -1 on
    // failure, so anything from 0 up is accepted.
    ASSERT_GE(sodium_init(), 0);
    // A fresh key pair for each run keeps key material out of the test. The buffers must have the
    // full libsodium sizes, because crypto_sign_keypair writes that many bytes without checking.
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    // The signature covers these exact bytes, and the same array is served below. Build 99999
    // makes the release newer than the running program, while 9.9.99 is the version shown to the
    // user.
    const QByteArray feed = "<rss version=\"2.0\"><channel><item><version>99999</version>"
                            "<shortVersionString>9.9.99</shortVersionString>"
                            "<enclosure url=\"https://downloads.example.net/rurureru_9.9.99_amd64.deb\"/>"
                            "</item></channel></rss>";
    // A detached signature has the fixed size crypto_sign_BYTES, so the length output can be null.
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(feed.constData()),
                         static_cast<unsigned long long>(feed.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    LoopbackHTTPServer server;
    server.setAnswer("/feed.xml", {200, feed, {}});
    server.setAnswer("/feed.xml.sig", {200, signature.toBase64(), {}});

    StartupFixture startup;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Feed and public key go into the defaults before the updater is initialized. The key is
    // stored as base64 text, like the signature the server hands out.
    defaults.setObject(server.url(QStringLiteral("/feed.xml")).toString(), QKUpdaterReleaseFeedKey);
    defaults.setObject(QString::fromLatin1(publicKey.toBase64()), SoftwareUpdater::PublicKeyKey);
    startup.delegate->_initializeSoftwareUpdater();
    // Records the addresses the program asks the desktop to open, so the offered download can be
    // checked.
    WorkspaceRecorder opened;

    // The answers are used in order: the first check gets Download, the second Skip This Version.
    AlertScript answers{ModalResponse::FirstButton, ModalResponse::SecondButton};
    startup.delegate->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return answers.shown().size() == 1; }));
    const ShownAlert offer = answers.shown().first();
    EXPECT_EQ(offer.messageText, "A new version of Rurureru is available!");
    EXPECT_TRUE(offer.informativeText.contains("9.9.99"));
    EXPECT_EQ(offer.buttonTitles, QStringList({"Download", "Skip This Version", "Remind Me Later"}));
    // Download opens the enclosure address of the feed item, which the recorder shows unchanged.
    EXPECT_EQ(opened.opened(), QList<QUrl>{QUrl("https://downloads.example.net/rurureru_9.9.99_amd64.deb")});

    startup.delegate->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return answers.shown().size() == 2; }));
    // The skipped version is stored as the build number, 99999, and not as the displayed 9.9.99. A
    // comparison with the short version would never match it.
    EXPECT_EQ(defaults.stringForKey(SoftwareUpdater::SkippedVersionKey), "99999");
    // Still the one address from the first check: skipping opens nothing.
    EXPECT_EQ(opened.opened().size(), 1);
}

TEST(SoftwareUpdates, ASkippedVersionIsCountedOnlyWithStatisticsOn)
{
    StartupFixture startup;
    // The messages are read from the messenger's own queue, so the test starts no server for them.
    auto messenger = QVStatisticsMessenger::create(QUrl("http://127.0.0.1:9/"), QStringLiteral("guid-1"));
    QVStatisticsMessenger::setSharedMessenger(messenger);
    const SoftwareUpdateItem item{QStringLiteral("9.9.99"), QStringLiteral("99999"), {}, {}};
    // The same item is skipped twice, first without setting the statistics preference and then
    // with it on. Exactly one queued message shows that the first call was not counted.
    QKSoftwareUpdaterDelegate::sharedDelegate().didSkipVersion(item);
    UserDefaults::standardUserDefaults().setBool(true, QKAnonymousStatisticsPreference);
    QKSoftwareUpdaterDelegate::sharedDelegate().didSkipVersion(item);
    ASSERT_TRUE(waitUntil([&] { return !messenger->queuedMessages().isEmpty(); }));
    const QList<QVariantMap> messages = messenger->queuedMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first().value("skipped_version").toString(), "9.9.99");
    EXPECT_EQ(messages.first().value("skipped_build").toString(), "99999");
    // The messenger is set globally, so it is taken out again before the next test can report to
    // it.
    QVStatisticsMessenger::setSharedMessenger(nullptr);
}

TEST(SoftwareUpdates, TheBetaQuestionSetsTheChannel)
{
    StartupFixture startup;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    AlertScript answers{ModalResponse::FirstButton, ModalResponse::SecondButton};
    startup.delegate->askUserToEnableBetaUpdates();
    // No wait is needed here: the question is asked and answered before askUserToEnableBetaUpdates
    // returns, so the preference can be read right away.
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown().first().messageText, "Enable Beta Updates?");
    EXPECT_TRUE(answers.shown().first().showsHelp);
    EXPECT_TRUE(defaults.boolForKey(QKPreferenceEnableBetaUpdatesKey));
    // The second button has to write false over the true left by the first answer, which shows
    // that declining also switches an enabled channel off.
    startup.delegate->askUserToEnableBetaUpdates();
    EXPECT_FALSE(defaults.boolForKey(QKPreferenceEnableBetaUpdatesKey));
}

} // namespace
} // namespace rr::test
