// Labels as a user manages them: the labels sheet opened from the Entry menu, the first label
// renamed in place, and the new name still there after a restart.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("Labels Master 5");
const QString kSheetTitle = QStringLiteral("Labels");
const QString kNewName = QStringLiteral("Customer ID");

class Labels : public UserSession {
  protected:
    // Entry > Edit Labels… through the menu's mnemonics.
    WindowId openLabels()
    {
        mainWindow();
        key(QStringLiteral("alt+n"));
        key(QStringLiteral("l"));
        const WindowId sheet = waitForWindow(kSheetTitle);
        if (sheet == 0u) {
            ADD_FAILURE() << "no labels sheet; windows: " << windowTitles().join(u", ").toStdString();
            return 0u;
        }
        m_display.focus(sheet);
        return waitUntilSettled(sheet) ? sheet : 0u;
    }

    QStringList labelNames()
    {
        VaultReader vault(kPassword);
        return vault.isOpen() ? vault.labelNames() : QStringList{QStringLiteral("(vault did not open)")};
    }
};

TEST_F(Labels, ALabelRenamedInTheSheetKeepsItsNameAfterARestart)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    ASSERT_TRUE(quit());
    const QStringList before = labelNames();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(before.contains(kNewName));

    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kPassword));
    const WindowId sheet = openLabels();
    ASSERT_NE(sheet, 0u);
    screenshot(QStringLiteral("labels-sheet"));
    // The list has the keyboard: Down makes the first row current, F2 edits its name.
    const QImage listed = look(sheet);
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitForChange(sheet, listed, 0.001));
    key(QStringLiteral("F2"));
    type(kNewName);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntilSettled(sheet));
    screenshot(QStringLiteral("labels-renamed"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(kSheetTitle)) << "the labels sheet stayed up";
    ASSERT_TRUE(quit());

    const QStringList renamed = labelNames();
    EXPECT_TRUE(renamed.contains(kNewName)) << renamed.join(u", ").toStdString();
    EXPECT_EQ(renamed.size(), before.size());

    // After a restart the sheet lists it again.
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kPassword));
    ASSERT_NE(openLabels(), 0u);
    screenshot(QStringLiteral("labels-after-restart"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(kSheetTitle));
    ASSERT_TRUE(quit());
    EXPECT_TRUE(labelNames().contains(kNewName));
}

} // namespace
} // namespace rr::e2e
