// A halting sync error as a user meets it: the cloud sync stopped on an error that needs the
// user, remembered from the last run; the status button at the window's bottom left offers
// Show Sync Error, which shows the error with Dismiss, Resume Auto Sync and Email Support.
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVErrorDictionary.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/e2e/UserSession.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Sync Error Master 4");

class SyncError : public UserSession {
  protected:
    // The settings the program reads at its next start.
    void storeSettings(const std::function<void(UserDefaults&)>& change)
    {
        UserDefaults defaults(home() + QStringLiteral("/config/Rurureru/Rurureru.conf"));
        change(defaults);
    }
};

TEST_F(SyncError, TheStatusButtonShowsAHaltingErrorUntilAutoSyncIsResumed)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    ASSERT_TRUE(quit());
    const Error full(QStringLiteral("org.rurureru.cloud"), 7,
                     QStringLiteral("Your Rurureru Cloud storage is full"),
                     QStringLiteral("Remove large attachments to make room."));
    storeSettings([&](UserDefaults& defaults) {
        defaults.setObject(QStringLiteral("QKSyncTypeQuorvat"), QKSyncTypePreferenceKey);
        defaults.setObject(QVErrorDictionary::dictionaryForError(full), QKSessionHaltingErrorKey);
    });

    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(waitUntilSettled(window));
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    ASSERT_TRUE(frame);
    // The status button, in the status bar at the bottom left; its one item comes first.
    click(window, 14, frame->height - 12);
    ASSERT_TRUE(waitUntil([&] { return m_display.windowsOf(programId()).size() > 1; }))
        << "the status button offered nothing";
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const WindowId alert = alertOver(window);
    ASSERT_NE(alert, 0u) << "no alert; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(alert));
    screenshot(QStringLiteral("halting-error-alert"));

    // Resume Auto Sync, the second button: the error is forgotten.
    m_display.focus(alert);
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return !m_display.windowsOf(programId()).contains(alert); }));
    ASSERT_TRUE(quit());
    bool forgotten = false;
    storeSettings([&](UserDefaults& defaults) {
        forgotten = defaults.dictionaryForKey(QKSessionHaltingErrorKey).isEmpty();
    });
    EXPECT_TRUE(forgotten) << "Resume Auto Sync left the halting error stored";
}

} // namespace
} // namespace rr::e2e
