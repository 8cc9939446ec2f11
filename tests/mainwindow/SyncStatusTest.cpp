// What the main window's sync status button shows for each service.
#include "frameworks/CoreRurureru/LCSyncStatus.h"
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
