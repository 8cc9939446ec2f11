// What the main window's sync status button shows for each service, and the alert of a halting
// sync error.
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "mainwindow/MainWindowCommandState.h"
#include "mainwindow/MainWindowSyncStatus.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace rr;

namespace {

TEST(SyncStatusTest, TheButtonNamesTheServiceAndHidesWithoutOne)
{
    // A hidden case expects an empty image name and an empty tooltip as well, so a type without a
    // button must not fall back to some default text.
    struct Case {
        int serviceType;
        bool hidden;
        const char* image;
        const char* tooltip;
    };
    // Types -1 and 5 lie on either side of the known services and both hide the button. Type 0 is
    // not in this table.
    for (const Case& c :
         {Case{-1, true, "", ""}, Case{5, true, "", ""}, Case{1, false, "service.wifi", "Desktop WiFi Sync"},
          Case{2, false, "service.dropbox", "Dropbox Sync"},
          Case{3, false, "service.google", "Google Drive Sync"},
          Case{4, false, "service.folder", "Local Folder Sync"}}) {
        EXPECT_EQ(MainWindowSyncStatus::statusHiddenForServiceType(c.serviceType), c.hidden) << c.serviceType;
        const QString image = MainWindowSyncStatus::statusImageNameForServiceType(c.serviceType);
        EXPECT_EQ(image, QLatin1String(c.image)) << c.serviceType;
        // Hidden types have no image name to look up, so the lookup runs only for the visible
        // ones. It catches a name that is spelled as expected here but has no image behind it.
        if (!image.isEmpty()) {
            EXPECT_FALSE(LCSyncStatus::imagePath(image).isEmpty()) << "no image " << c.image;
        }
        EXPECT_EQ(MainWindowSyncStatus::statusTooltipForServiceType(c.serviceType), QLatin1String(c.tooltip));
    }
}

TEST(SyncStatusTest, TheSyncItemSaysWhyItIsDisabled)
{
    using MainWindowCommands::syncToolbarItemToolTip;
    // When the command is enabled the text is the plain one. The service type picks the wording
    // only when the first argument is false, as the calls below show.
    EXPECT_EQ(syncToolbarItemToolTip(true, 4), QStringLiteral("Start sync"));
    EXPECT_EQ(syncToolbarItemToolTip(false, 0),
              QStringLiteral("Rurureru Cloud Sync is enabled, no need to trigger sync manually"));
    // Only the beginning is compared, so the rest of this longer text can change without touching
    // the test.
    EXPECT_TRUE(syncToolbarItemToolTip(false, 1).startsWith(
        QStringLiteral("Start sync command is disabled for Desktop WiFi")));
    // Locked, or no service: the same text.
    for (int type : {-1, 4})
        EXPECT_EQ(syncToolbarItemToolTip(false, type),
                  QStringLiteral("Sync is currently disabled, open Preferences to enable"));
}

// The fixture is its own host: status gets a reference to it and asks it for the window and the
// lock state. The session, the sync state and the configuration are shared by the whole process,
// so whatever a test changes there has to be undone in the destructor.
class HaltingErrorTest : public ::testing::Test, public MainWindowSyncStatus::Host {
  protected:
    HaltingErrorTest()
    {
        configuration().setSyncServiceType(QVSyncConfiguration::ServiceCloud);
        status.install();
    }
    ~HaltingErrorTest() override
    {
        // The destructor body runs before the members are destroyed, so home is still in place
        // when the stored error is removed and status is still alive when the last status change
        // goes out.
        configuration().clearHaltingErrorAndRemoveFromUserDefaults();
        configuration().setSyncServiceType(QVSyncConfiguration::ServiceNone);
        QVSession::sharedSession().setLastError(Error());
        RurureruSyncState::sharedState().setRurureruCloudStatus(LCSyncStatus::statusReady());
    }
    // The notification's work and the alert both wait on the event loop, one turn after another.
    static void drainQueuedCalls()
    {
        // A fixed number of turns suits checks that nothing happened, where there is no condition
        // to wait for. Where something is expected, the tests use waitUntil instead.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::sendPostedEvents();
    }
    static QVSyncConfiguration& configuration()
    {
        return RurureruSyncState::sharedState().syncConfiguration();
    }
    // What the cloud service reports when a sync stops on an error that needs the user.
    static void haltOn(const Error& error)
    {
        // The error is stored before the status changes, so whoever reacts to the status finds it
        // already there. The second argument is what sets this apart from the plain error at the
        // end of the alert test, which must not alert.
        QVSession::sharedSession().setLastError(error, true);
        RurureruSyncState::sharedState().setRurureruCloudStatus(
            LCSyncStatus::statusWithState(LCSyncStatus::Error, error.localizedDescription()));
    }

    QMainWindow* syncStatusWindow() const override { return &window; }
    QKEntryViewController* syncEntryEditor() const override { return nullptr; }
    bool syncStatusLocked() const override { return false; }
    bool editingRecord() const override { return false; }
    void reloadAfterBackgroundSync() override {}
    void markDataNeedsReload() override {}
    void setApplyingLargeChangeset(bool) override {}
    bool performSyncCommand(const QString&) override { return false; }
    void showSyncPreferences() override {}

    test::TemporaryHome home;
    // Mutable because syncStatusWindow() is const in the interface but hands out a non-const
    // pointer to this window.
    mutable QMainWindow window;
    // Declared last, so it is built after home and window and destroyed before them.
    MainWindowSyncStatus status{*this};
};

TEST_F(HaltingErrorTest, EachHaltingErrorIsAlertedOnceAndResumingForgetsIt)
{
    const Error full(QStringLiteral("Test"), 7, QStringLiteral("Your cloud storage is full"),
                     QStringLiteral("Remove attachments or upgrade."));
    // The answers are used in order: the first alert gets the first button, Dismiss, and the
    // second alert gets the second one, Resume Auto Sync.
    AlertScript script{ModalResponse::FirstButton, ModalResponse::SecondButton};
    haltOn(full);
    // The alert comes through the event loop, so the test has to wait for it. The assertion also
    // guards the access to element 0 below.
    ASSERT_TRUE(test::waitUntil([&] { return script.shown().size() == 1; }));
    const ShownAlert& shown = script.shown()[0];
    EXPECT_EQ(shown.messageText, QStringLiteral("Your cloud storage is full"));
    // The error's own suggestion comes first, then a blank line and the sentence about the pause.
    EXPECT_EQ(shown.informativeText,
              QStringLiteral("Remove attachments or upgrade.\n\nRurureru Cloud Auto Sync will remain paused "
                             "until you choose to resume."));
    EXPECT_EQ(shown.buttonTitles, (QStringList{QStringLiteral("Dismiss"), QStringLiteral("Resume Auto Sync"),
                                               QStringLiteral("Email Support")}));
    // Dismissing the alert does not settle the error, so there is still a remedy to offer.
    EXPECT_EQ(status.remedyTitle(), QStringLiteral("Show Sync Error"));

    // The same error again, also after a relaunch (the configuration forgot it): no second alert.
    configuration().setHaltingError(Error());
    haltOn(full);
    drainQueuedCalls();
    // The count stays at 1 although the configuration had been cleared, so a repeat has to be
    // recognised without the halting error stored there.
    EXPECT_EQ(script.shown().size(), 1);
    // The repeated error is recorded again even though it is not shown, which keeps sync halted.
    EXPECT_FALSE(configuration().haltingError().isNull());

    // Another error alerts again; Resume forgets it and the cloud is ready.
    haltOn(Error(QStringLiteral("Test"), 8, QStringLiteral("The vault on the server is damaged")));
    ASSERT_TRUE(test::waitUntil([&] { return script.shown().size() == 2; }));
    // Forgetting the error follows the answer to the alert, so it gets a wait of its own after the
    // alert has been counted.
    ASSERT_TRUE(test::waitUntil([&] { return configuration().haltingError().isNull(); }));
    // The saved copy has to go along with the one in memory.
    EXPECT_TRUE(UserDefaults::standardUserDefaults().dictionaryForKey(QKSessionHaltingErrorKey).isEmpty());
    EXPECT_EQ(RurureruSyncState::sharedState().rurureruCloudStatus().state(), LCSyncStatus::Ready);

    // An error that is not halting alerts nothing.
    QVSession::sharedSession().setLastError(Error(QStringLiteral("Test"), 9, QStringLiteral("Offline")));
    RurureruSyncState::sharedState().setRurureruCloudStatus(
        LCSyncStatus::statusWithState(LCSyncStatus::Error, QStringLiteral("Offline")));
    drainQueuedCalls();
    // Still the two alerts from the two halting errors. The script holds no third answer either.
    EXPECT_EQ(script.shown().size(), 2);
}

TEST(HaltingErrorSupport, TheSupportMessageNamesTheErrorAndThisBuild)
{
    const QUrl url = MainWindowSyncStatus::haltingErrorSupportURL(
        Error(QStringLiteral("Test"), 7, QStringLiteral("Your cloud storage is full"),
              QStringLiteral("Remove attachments or upgrade.")));
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("support@rurureru.example"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject")), QStringLiteral("Auto Sync Error"));
    // The default decoding of queryItemValue leaves some characters percent-encoded, line breaks
    // among them, so the body is asked for fully decoded before it is compared with text holding
    // \n.
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.startsWith(QStringLiteral("I received an auto sync error when running Rurureru.")));
    // The schema line closes the block about the build, and a blank line parts it from the error.
    // The number is written out, so this check must change whenever the reported schema does.
    EXPECT_TRUE(body.contains(QStringLiteral("\nschema: 31\n\n"))) << body.toStdString();
    // Here the description and the suggestion are joined by a single line break.
    EXPECT_TRUE(body.endsWith(QStringLiteral("Your cloud storage is full\nRemove attachments or upgrade.")))
        << body.toStdString();
}

TEST_F(HaltingErrorTest, TheCloudImageTurnsWhileSyncingAndTakesTheStateColour)
{
    const QPalette palette = status.statusButton()->palette();
    // The colour of the ready state serves as the reference, so the test does not depend on which
    // palette role it comes from.
    const QColor control =
        MainWindowSyncStatus::statusTintForCloudServiceState(RurureruSyncState::CloudReady, palette);
    for (int state : {RurureruSyncState::CloudAutoSyncOff, RurureruSyncState::CloudOffline})
        EXPECT_EQ(MainWindowSyncStatus::statusTintForCloudServiceState(state, palette),
                  palette.color(QPalette::PlaceholderText));
    for (int state : {RurureruSyncState::CloudSyncing, RurureruSyncState::CloudNoSyncKey,
                      RurureruSyncState::CloudSignedOut, RurureruSyncState::CloudInitializing})
        EXPECT_EQ(MainWindowSyncStatus::statusTintForCloudServiceState(state, palette), control);
    const QColor red =
        MainWindowSyncStatus::statusTintForCloudServiceState(RurureruSyncState::CloudError, palette);
    // The exact red is left open; it only has to differ from the normal colour, or the pixel
    // search below would prove nothing.
    EXPECT_NE(red, control);

    // Signed out and no sync key are cloud states of their own, so an account and a key are set
    // before the status is expected to show as syncing.
    QVSession::sharedSession().sessionClient().setAuthorizedAccount(QStringLiteral("lin@example.org"));
    configuration().setHasSyncKey(true);
    RurureruSyncState& state = RurureruSyncState::sharedState();
    state.setRurureruCloudStatus(
        LCSyncStatus::statusWithState(LCSyncStatus::Syncing, QStringLiteral("Syncing")));
    drainQueuedCalls();
    EXPECT_TRUE(status.isStatusImageSpinning());
    state.setRurureruCloudStatus(LCSyncStatus::statusReady());
    drainQueuedCalls();
    EXPECT_FALSE(status.isStatusImageSpinning()) << "the image stops once the sync is over";

    // A failed sync draws the image in the error colour.
    state.setRurureruCloudStatus(
        LCSyncStatus::statusWithState(LCSyncStatus::Error, QStringLiteral("Failed")));
    drainQueuedCalls();
    const QImage image = status.statusButton()->icon().pixmap(QSize(18, 18)).toImage();
    bool drawnRed = false;
    // One fully opaque pixel of exactly the error colour is enough, and the search stops there.
    // Pixels at the edge of the shape may be partly transparent, so they are not counted.
    for (int y = 0; y < image.height() && !drawnRed; ++y)
        for (int x = 0; x < image.width() && !drawnRed; ++x)
            drawnRed = qAlpha(image.pixel(x, y)) == 255 && QColor(image.pixel(x, y)).rgb() == red.rgb();
    EXPECT_TRUE(drawnRed);
    // The fixture's destructor does not sign out, and the session is shared, so the account set
    // above is dropped here.
    QVSession::sharedSession().sessionClient().discardAuthorization();
}

} // namespace

namespace {

// A host without a window that only remembers whether the banner is up. The two flags are open to
// the test, which sets locked and reads banner.
struct BannerHost : MainWindowSyncStatus::Host {
    QMainWindow* syncStatusWindow() const override { return nullptr; }
    QKEntryViewController* syncEntryEditor() const override { return nullptr; }
    bool syncStatusLocked() const override { return locked; }
    bool editingRecord() const override { return false; }
    void reloadAfterBackgroundSync() override {}
    void markDataNeedsReload() override {}
    void setApplyingLargeChangeset(bool) override {}
    bool performSyncCommand(const QString&) override { return true; }
    void showSyncPreferences() override {}
    void presentCloudSignInBanner() override { banner = true; }
    void dismissCloudSignInBanner() override { banner = false; }
    bool locked = false;
    bool banner = false;
};

TEST(SyncStatusTest, AnExpiredCloudSessionAsksForThePasswordAgain)
{
    BannerHost host;
    MainWindowSyncStatus status(host);
    QVSession& session = QVSession::sharedSession();
    const LCSyncStatus failed =
        LCSyncStatus::statusWithState(LCSyncStatus::Error, QStringLiteral("Password Required"));

    // The status passed below carries just a state and a text. The domain and the code 401 are
    // found only in the session's last error, so it must be set before the status is reported.
    session.setLastError(
        Error(QStringLiteral("QVSessionClientErrorDomain"), 401, QStringLiteral("Password Required")));
    host.locked = true;
    // The change is handed over directly instead of through the shared sync state, so neither
    // install() nor the event loop is needed.
    status.syncStateChanged(failed);
    EXPECT_FALSE(host.banner) << "no banner while locked";
    host.locked = false;
    // The same failure is reported again after unlocking: being ignored while locked must not use
    // it up.
    status.syncStateChanged(failed);
    EXPECT_TRUE(host.banner);
    status.syncStateChanged(LCSyncStatus::statusReady());
    EXPECT_FALSE(host.banner) << "a sync that went well again takes the banner away";

    // The session outlives this test, so its error is cleared for the tests that follow.
    session.setLastError(Error());
}

} // namespace
