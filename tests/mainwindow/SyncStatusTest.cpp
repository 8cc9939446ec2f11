// What the main window's sync status button shows for each service.
#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "mainwindow/MainWindowCommandState.h"
#include "mainwindow/MainWindowSyncStatus.h"

#include <gtest/gtest.h>

using namespace rr;

namespace {

TEST(SyncStatusTest, TheButtonNamesTheServiceAndHidesWithoutOne)
{
    struct Case {
        int serviceType;
        bool hidden;
        const char* image;
        const char* tooltip;
    };
    for (const Case& c :
         {Case{-1, true, "", ""}, Case{5, true, "", ""}, Case{1, false, "service.wifi", "Desktop WiFi Sync"},
          Case{2, false, "service.dropbox", "Dropbox Sync"},
          Case{3, false, "service.google", "Google Drive Sync"},
          Case{4, false, "service.folder", "Local Folder Sync"}}) {
        EXPECT_EQ(MainWindowSyncStatus::statusHiddenForServiceType(c.serviceType), c.hidden) << c.serviceType;
        const QString image = MainWindowSyncStatus::statusImageNameForServiceType(c.serviceType);
        EXPECT_EQ(image, QLatin1String(c.image)) << c.serviceType;
        if (!image.isEmpty()) {
            EXPECT_FALSE(LCSyncStatus::imagePath(image).isEmpty()) << "no image " << c.image;
        }
        EXPECT_EQ(MainWindowSyncStatus::statusTooltipForServiceType(c.serviceType), QLatin1String(c.tooltip));
    }
}

TEST(SyncStatusTest, TheSyncItemSaysWhyItIsDisabled)
{
    using MainWindowCommands::syncToolbarItemToolTip;
    EXPECT_EQ(syncToolbarItemToolTip(true, 4), QStringLiteral("Start sync"));
    EXPECT_EQ(syncToolbarItemToolTip(false, 0),
              QStringLiteral("Rurureru Cloud Sync is enabled, no need to trigger sync manually"));
    EXPECT_TRUE(syncToolbarItemToolTip(false, 1).startsWith(
        QStringLiteral("Start sync command is disabled for Desktop WiFi")));
    // Locked, or no service: the same text.
    for (int type : {-1, 4})
        EXPECT_EQ(syncToolbarItemToolTip(false, type),
                  QStringLiteral("Sync is currently disabled, open Preferences to enable"));
}

} // namespace

namespace {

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

TEST(SyncStatusTest, AnExpiredCloudSessionAsksForThePasswordAndAHaltingErrorIsKept)
{
    BannerHost host;
    MainWindowSyncStatus status(host);
    QVSession& session = QVSession::sharedSession();
    const LCSyncStatus failed =
        LCSyncStatus::statusWithState(LCSyncStatus::Error, QStringLiteral("Password Required"));

    session.setLastError(
        Error(QStringLiteral("QVSessionClientErrorDomain"), 401, QStringLiteral("Password Required")));
    host.locked = true;
    status.syncStateChanged(failed);
    EXPECT_FALSE(host.banner) << "no banner while locked";
    host.locked = false;
    status.syncStateChanged(failed);
    EXPECT_TRUE(host.banner);
    status.syncStateChanged(LCSyncStatus::statusReady());
    EXPECT_FALSE(host.banner) << "a sync that went well again takes the banner away";

    QVSyncConfiguration& configuration = RurureruSyncState::sharedState().syncConfiguration();
    const Error full(QStringLiteral("QVSessionClientErrorDomain"), 507,
                     QStringLiteral("Your Rurureru Cloud storage is full"));
    session.setLastError(full, true);
    status.syncStateChanged(failed);
    EXPECT_FALSE(host.banner);
    EXPECT_EQ(configuration.haltingError().localizedDescription(), full.localizedDescription());
    configuration.clearHaltingErrorAndRemoveFromUserDefaults();
    session.setLastError(Error());
}

} // namespace
