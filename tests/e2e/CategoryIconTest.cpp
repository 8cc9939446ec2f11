// A category made with an icon from the picker and then edited, by the keyboard of the real
// program: the source list shows the icon, the sheet's Undo takes an icon back, and the vault
// keeps what was confirmed.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <gmock/gmock.h>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Category Icon Master 7");
const QString kSheetTitle = QStringLiteral("Category");
// The bank of the bundled icons, the 23rd cell of the picker (third row of eight, seventh cell).
constexpr QRgb kBankColour = 0xff1b9aaa;

class CategoryIcon : public UserSession {
  protected:
    // Until the sheet's icon button shows the bank, or no longer does.
    bool pollUntilSheetShows(WindowId sheet, bool bank)
    {
        return waitUntil([&] { return areaOfColour(sheet, kBankColour).isEmpty() != bank; }) &&
               waitUntilSettled(sheet);
    }
};

TEST_F(CategoryIcon, ACategoryMadeWithAnIconShowsItInTheSourceList)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(areaOfColour(window, kBankColour, sourceList(window)).isEmpty());

    // File > New Category: the menu's third item.
    key(QStringLiteral("alt+f"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const WindowId sheet = waitForWindow(kSheetTitle);
    ASSERT_NE(sheet, 0u) << "no category sheet; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(sheet));
    type(QStringLiteral("Banking"));

    // The icon button is before the name; Space opens the picker over the sheet.
    QImage before = look(sheet);
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("space"));
    ASSERT_TRUE(waitForChange(sheet, before, 0.05)) << "no icon picker";
    ASSERT_TRUE(waitUntilSettled(sheet));
    screenshot(QStringLiteral("icon-picker"));
    for (const char* move : {"Down", "Down", "Right", "Right", "Right", "Right", "Right", "Right"})
        key(QString::fromLatin1(move));
    before = look(sheet);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(sheet, before, 0.05)) << "the picker did not close";
    ASSERT_TRUE(waitUntilSettled(sheet));
    EXPECT_FALSE(areaOfColour(sheet, kBankColour).isEmpty()) << "the icon button shows no bank";

    // Return is Create Category.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(kSheetTitle));
    ASSERT_TRUE(waitUntilSettled(window));

    // The new category is selected, its icon white on the highlight; with the row below selected
    // the bank shows in its own colour, on the row above the selection.
    const QRect selected = areaOfColour(window, kSelectedRowColour, sourceList(window));
    ASSERT_FALSE(selected.isEmpty());
    click(window, selected.center().x(), selected.bottom() + selected.height() / 2);
    ASSERT_TRUE(waitUntilSettled(window));
    const QRect bank = areaOfColour(window, kBankColour, sourceList(window));
    const QRect nowSelected = areaOfColour(window, kSelectedRowColour, sourceList(window));
    EXPECT_FALSE(bank.isEmpty()) << "the source list shows no bank icon";
    EXPECT_LT(bank.bottom(), nowSelected.top());
    EXPECT_GE(bank.top(), selected.top() - 2);
    screenshot(QStringLiteral("main-window-category-icons"));

    // Category > Edit Category…: another icon picked, taken back with the sheet's own Undo, and
    // the name changed.
    click(window, bank.center().x(), bank.center().y());
    ASSERT_TRUE(waitUntilSettled(window));
    key(QStringLiteral("alt+c"));
    key(QStringLiteral("Return"));
    const WindowId editSheet = waitForWindow(kSheetTitle);
    ASSERT_NE(editSheet, 0u) << "no category sheet; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(editSheet));
    ASSERT_FALSE(areaOfColour(editSheet, kBankColour).isEmpty());
    before = look(editSheet);
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("space"));
    ASSERT_TRUE(waitForChange(editSheet, before, 0.05)) << "no icon picker";
    ASSERT_TRUE(waitUntilSettled(editSheet));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(pollUntilSheetShows(editSheet, false)) << "the first cell's folder did not replace the bank";
    key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(pollUntilSheetShows(editSheet, true)) << "Undo did not put the bank back";
    key(QStringLiteral("ctrl+a"));
    type(QStringLiteral("Bank"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(kSheetTitle));

    ASSERT_TRUE(quit());
    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_THAT(vault.categoryIcons(), ::testing::Contains("Bank=icon_finance_bank.png"));
}

} // namespace
} // namespace rr::e2e
