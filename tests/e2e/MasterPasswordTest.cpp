// Changing the master password from the application menu, as a user does: afterwards only the
// new password opens the vault, also after the program has quit and started again.
#include "tests/app/FingerprintKeyring.h"
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"

namespace rr::e2e {
namespace {

const QString kOldPassword = QStringLiteral("Old Master 1");
const QString kNewPassword = QStringLiteral("New Master 2");
const QString kSheetTitle = QStringLiteral("Change Master Password");
// The Security tab's Show Master Password… button, in the preferences window's coordinates.
const QPoint kShowPasswordButton(384, 180);

class MasterPassword : public UserSession {};

TEST_F(MasterPassword, AfterAChangeOnlyTheNewPasswordOpensTheVault)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kOldPassword));

    // The application menu opens with About active; Change Master Password… is two below it,
    // past Check for Updates… (arrows skip the separator).
    mainWindow();
    key(QStringLiteral("alt+r"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const WindowId sheet = waitForWindow(kSheetTitle);
    ASSERT_NE(sheet, 0u) << "no password sheet; windows: " << windowTitles().join(u", ").toStdString();
    m_display.focus(sheet);
    type(kOldPassword);
    key(QStringLiteral("Tab"));
    type(kNewPassword);
    key(QStringLiteral("Tab"));
    type(kNewPassword);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(kSheetTitle)) << "the sheet stayed open";
    ASSERT_TRUE(quit()) << "Quit did not end the program after the change";

    EXPECT_FALSE(VaultReader(kOldPassword).isOpen()) << "the old password still opens the vault";
    {
        VaultReader vault(kNewPassword);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        EXPECT_FALSE(vault.entryNames().isEmpty()) << "the records did not survive the change";
    }

    ASSERT_TRUE(start());
    EXPECT_FALSE(unlock(kOldPassword)) << "the lock screen took the old password";
    ASSERT_TRUE(unlock(kNewPassword));
    ASSERT_TRUE(quit());
}

// The way back for a forgotten password: with fingerprint unlock on, the Security tab's Show Master
// Password… asks for the finger only and offers the password to copy.
TEST_F(MasterPassword, ShowMasterPasswordTakesTheFingerprintAloneAndCopiesThePassword)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kOldPassword));
    ASSERT_TRUE(quit());

    // The keyring holds the master password, as fingerprint unlock keeps it; the reader matches.
    test::FingerprintKeyring keyring;
    keyring.store(kOldPassword);
    const QString bus = test::PrivateSessionBus::shared().address();
    setProgramEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    setProgramEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus);
    ASSERT_TRUE(start({test::FingerprintKeyring::EnabledKey + QStringLiteral("=true")}));
    const WindowId window = mainWindow();
    // The lock screen may ask for the finger at once, which unlocks; else the password does.
    if (!waitUntil([&] { return showsVault(window); }, 20000)) {
        ASSERT_TRUE(unlock(kOldPassword));
    }
    const int verifications = keyring.verifications();

    // The getting-started window a login may bring up over it is not where the user works.
    mainWindow();
    key(QStringLiteral("ctrl+comma"));
    const WindowId preferences = waitForWindow(QStringLiteral("Preferences"));
    ASSERT_NE(preferences, 0u) << "no preferences window";
    m_display.focus(preferences);
    ASSERT_TRUE(waitUntilSettled(preferences));
    // The Security tab, third along the top edge.
    QImage before = look(preferences);
    click(preferences, 165, 13);
    ASSERT_TRUE(waitForChange(preferences, before, 0.01) && waitUntilSettled(preferences));
    screenshot(QStringLiteral("security-tab"));
    const std::optional<WindowGeometry> frame = m_display.geometry(preferences);
    ASSERT_TRUE(frame);
    click(preferences, kShowPasswordButton.x(), kShowPasswordButton.y());

    const WindowId shown = waitForWindow(QStringLiteral("Rurureru"), kPatienceMs);
    ASSERT_TRUE(waitUntil([&] { return keyring.verifications() > verifications; }))
        << "the fingerprint was not asked for";
    ASSERT_TRUE(waitUntil([&] { return windowTitles().count(QStringLiteral("Rurureru")) >= 2; }))
        << "no password shown; windows: " << windowTitles().join(u", ").toStdString();
    (void)shown;
    screenshot(QStringLiteral("retrieved-password"));
    // Dismiss is the first button, Copy the second.
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    EXPECT_TRUE(waitForClipboard(kOldPassword)) << "Copy did not hand over the password";
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
