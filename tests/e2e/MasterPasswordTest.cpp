// Changing the master password from the application menu, as a user does: afterwards only the
// new password opens the vault, also after the program has quit and started again.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kOldPassword = QStringLiteral("Old Master 1");
const QString kNewPassword = QStringLiteral("New Master 2");
const QString kSheetTitle = QStringLiteral("Change Master Password");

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

} // namespace
} // namespace rr::e2e
