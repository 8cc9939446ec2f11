// The order of an entry's fields as a user changes it: a field removed and brought back with
// Ctrl+Z, then dragged above another; what the editor shows is what the vault stores.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kEntryName = QStringLiteral("Bike Shop");

class FieldOrder : public UserSession {
  protected:
    // The Add button under the fields, a label counted from the menu's end, then its value.
    bool addField(WindowId window, int fromTheEnd, const QString& value)
    {
        const std::optional<WindowGeometry> frame = m_display.geometry(window);
        if (!frame)
            return false;
        QImage before = look(window);
        click(window, frame->width / 2 - 3, frame->height - 27);
        if (!waitForChange(window, before, 0.001) || !waitUntilSettled(window))
            return false;
        for (int i = 0; i < fromTheEnd; ++i)
            key(QStringLiteral("Up"));
        before = look(window);
        key(QStringLiteral("Return"));
        if (!waitForChange(window, before, 0.001) || !waitUntilSettled(window))
            return false;
        before = look(window);
        type(value);
        return waitForChange(window, before, 0.0001);
    }
};

TEST_F(FieldOrder, AFieldBroughtBackAndMovedIsStoredOnceWhereItIsShown)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+n")}));
    type(kEntryName);
    // The labels end with Phone, PIN and Username.
    ASSERT_TRUE(addField(window, 1, QStringLiteral("aaa")));
    screenshot(QStringLiteral("1-username"));
    ASSERT_TRUE(addField(window, 3, QStringLiteral("bbb")));
    screenshot(QStringLiteral("2-phone"));
    // Entry > Remove Field or Attachment, four below Edit Entry.
    key(QStringLiteral("alt+n"));
    for (int i = 0; i < 4; ++i)
        key(QStringLiteral("Down"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    screenshot(QStringLiteral("3-removed"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+z")}));
    screenshot(QStringLiteral("4-undone"));

    // Phone's row, below Username's, dragged by its left end to the top edge of Username's.
    const QRect username = areaOfColour(window, kSelectedRowColour, fieldsArea(window));
    ASSERT_FALSE(username.isEmpty()) << "no field is selected";
    const QImage beforeDrag = look(window);
    drag(window, QPoint(username.left() + 12, username.bottom() + username.height() / 2),
         QPoint(username.left() + 12, username.top() + 1));
    ASSERT_TRUE(waitForChange(window, beforeDrag, 0.0001)) << "the drag moved nothing";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("5-dragged"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));

    // Another entry, then this one again, found by its name: its fields as the vault has them.
    const QRect shown = areaOfColour(window, kSelectedRowColour, entryList(window));
    ASSERT_FALSE(shown.isEmpty());
    QImage before = look(window);
    click(window, shown.center().x(), shown.bottom() + shown.height() / 2);
    ASSERT_TRUE(waitForChange(window, before, 0.001) && waitUntilSettled(window));
    key(QStringLiteral("ctrl+f"));
    type(kEntryName);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    screenshot(QStringLiteral("6-shown-again"));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    const QStringList values = vault.fieldValues(kEntryName);
    EXPECT_EQ(values, (QStringList{QStringLiteral("bbb"), QStringLiteral("aaa")}))
        << values.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace rr::e2e
