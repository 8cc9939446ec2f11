// An entry's icon changed as a user does it: in edit mode the icon button before the name opens
// the picker, Ctrl+Z takes the new icon back and Ctrl+Shift+Z brings it again, and the vault
// keeps the icon once edit mode ends.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <gmock/gmock.h>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Entry Icon Master 3");
const QString kSampleEntry = QStringLiteral("My Website");
// The bank of the bundled icons, the 23rd cell of the picker (third row of eight, seventh cell).
constexpr QRgb kBankColour = 0xff1b9aaa;
// The entry's icon button, left of its name at the top of the detail pane (window coordinates,
// the window at its first-start size under the getting-started banner).
const QPoint kIconButton(504, 164);

class EntryIcon : public UserSession {
  protected:
    bool detailPaneShowsBank(WindowId window, bool bank)
    {
        return waitUntil(
                   [&] { return areaOfColour(window, kBankColour, detailPane(window)).isEmpty() != bank; }) &&
               waitUntilSettled(window);
    }
};

TEST_F(EntryIcon, TheIconButtonChangesTheEntrysIconUndoablyAndTheVaultKeepsIt)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(showRecordNamed(kSampleEntry));
    ASSERT_TRUE(areaOfColour(window, kBankColour, detailPane(window)).isEmpty());

    // In edit mode a click on the icon before the name opens the picker.
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    QImage before = look(window);
    click(window, kIconButton.x(), kIconButton.y());
    ASSERT_TRUE(waitForChange(window, before, 0.02)) << "no icon picker";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("entry-icon-picker"));
    for (const char* move : {"Down", "Down", "Right", "Right", "Right", "Right", "Right", "Right"})
        key(QString::fromLatin1(move));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(detailPaneShowsBank(window, true)) << "the icon button shows no bank";
    screenshot(QStringLiteral("entry-icon-chosen"));

    key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(detailPaneShowsBank(window, false)) << "Ctrl+Z did not take the icon back";
    key(QStringLiteral("ctrl+shift+z"));
    ASSERT_TRUE(detailPaneShowsBank(window, true)) << "Ctrl+Shift+Z did not bring it again";
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    screenshot(QStringLiteral("entry-icon-saved"));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_THAT(vault.entryIcons(),
                ::testing::Contains(kSampleEntry + QStringLiteral("=icon_finance_bank.png")));
}

} // namespace
} // namespace rr::e2e
