// The row a command acts on is the row the user clicked, and the highlight shows it: a click
// into a value in edit mode selects its row (Entry > Remove Field then removes that one), and a
// right click selects the row its menu is for, in the source list as in the fields table.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");
const QString kSampleWebsite = QStringLiteral("https://www.example.com");

class ClickedRow : public UserSession {
  protected:
    QRect selectedField(WindowId window) { return highlightedRow(window, fieldsArea(window)); }

    // Until the highlight lies on the row at height y (window coordinates) within the area.
    bool highlightMovesTo(WindowId window, const QRect& area, int y)
    {
        return waitUntil([&] {
            const QRect selected = highlightedRow(window, area);
            return !selected.isEmpty() && selected.top() <= y && selected.bottom() >= y;
        });
    }
};

TEST_F(ClickedRow, AClickIntoAValueInEditModeSelectsTheRowThatRemoveFieldRemoves)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(findEntry(kSampleEntry));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    // Tab from the name selects the first value, the e-mail address.
    ASSERT_TRUE(keysAndWait({QStringLiteral("Tab")}));
    const QRect email = selectedField(window);
    ASSERT_GE(email.height(), 12) << "no field row is selected";

    // The web site is the third row: a click at the right of its value.
    const int websiteY = email.center().y() + 2 * email.height();
    click(window, email.right() - 20, websiteY);
    EXPECT_TRUE(highlightMovesTo(window, fieldsArea(window), websiteY))
        << "the clicked row is not the selected one";
    waitUntilSettled(window);
    screenshot(QStringLiteral("clicked-value-selected"));

    // Entry > Remove Field: the fifth of the menu's items, all enabled here.
    key(QStringLiteral("alt+n"));
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() > 1; })) << "no Entry menu";
    for (int item = 0; item < 4; ++item)
        key(QStringLiteral("Down"));
    waitUntilSettled(window);
    screenshot(QStringLiteral("remove-field-menu"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() == 1; })) << "the menu stayed open";
    ASSERT_TRUE(waitUntilSettled(window));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    const QStringList values = vault.fieldValues(kSampleEntry);
    EXPECT_TRUE(values.contains(kSampleEmail)) << values.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(values.contains(kSampleWebsite)) << values.join(QLatin1Char('|')).toStdString();
}

TEST_F(ClickedRow, ARightClickSelectsTheRowItsMenuActsOn)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    // The source list: the category below the selected one.
    const QRect sources = sourceList(window);
    const QRect category = highlightedRow(window, sources);
    ASSERT_GE(category.height(), 12) << "no category is selected";
    const int belowY = category.bottom() + category.height() / 2;
    click(window, category.center().x(), belowY, 3);
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() > 1; })) << "no menu";
    waitUntilSettled(window);
    screenshot(QStringLiteral("category-menu"));
    // The menu covers the rows' right ends, where the highlight is looked for.
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() == 1; })) << "the menu stayed open";
    // The row under the pointer is drawn lighter.
    m_display.movePointer(0, 1000);
    EXPECT_TRUE(highlightMovesTo(window, sources, belowY)) << "the right-clicked category is not selected";

    // The fields table: the web site's row under the pointer, the e-mail's selected; its Copy.
    ASSERT_TRUE(findEntry(kSampleEntry));
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    const QRect email = selectedField(window);
    ASSERT_GE(email.height(), 12) << "no field row is selected";
    const int websiteY = email.center().y() + 2 * email.height();
    click(window, email.center().x(), websiteY, 3);
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() > 1; })) << "no menu";
    waitUntilSettled(window);
    screenshot(QStringLiteral("field-menu"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitForClipboard(kSampleWebsite)) << "clipboard: " << clipboardText().toStdString();
    m_display.movePointer(0, 1000);
    EXPECT_TRUE(highlightMovesTo(window, fieldsArea(window), websiteY))
        << "the right-clicked field is not selected";
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
