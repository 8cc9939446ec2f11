// What the main window's sync status button shows for each service.
#include "frameworks/CoreRurureru/LCSyncStatus.h"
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

} // namespace
