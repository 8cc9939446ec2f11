// The fields of an entry as a user sees and types them: shown in view mode, typed into in edit
// mode, Escape discarding what was typed, and the kept value in the vault after quitting.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");

class FieldsTable : public UserSession {
  protected:
    QRect fieldsArea(WindowId window)
    {
        const QRect pane = detailPane(window);
        const std::optional<WindowGeometry> frame = m_display.geometry(window);
        return frame ? pane.adjusted(0, frame->height * 9 / 40 - pane.top(), 0, 0) : QRect();
    }
};

TEST_F(FieldsTable, AValueTypedInEditModeIsKeptAndEscapeDiscardsTyping)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    // The sample entry found by search; Return gives its fields the keyboard, on the first one.
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_FALSE(areaOfColour(window, kSelectedRowColour, detailPane(window)).isEmpty())
        << "no field is selected";
    key(QStringLiteral("ctrl+c"));
    ASSERT_TRUE(waitForClipboard(kSampleEmail)) << "clipboard: " << clipboardText().toStdString();
    screenshot(QStringLiteral("fields-view"));

    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    screenshot(QStringLiteral("fields-edit"));
    // A click into the selected row's value, at its right end.
    // Below the name, whose focus frame in edit mode has the selection's colour.
    const QRect row = areaOfColour(window, kSelectedRowColour, fieldsArea(window));
    ASSERT_FALSE(row.isEmpty()) << "the field's row lost its selection in edit mode";
    click(window, row.right() - 20, row.center().y());
    key(QStringLiteral("End"));
    const QImage beforeTyping = look(window);
    type(QStringLiteral(".uk"));
    ASSERT_TRUE(waitForChange(window, beforeTyping, 0.0001)) << "the typing did not show";
    key(QStringLiteral("Return"));
    const QImage beforeDiscarded = look(window);
    type(QStringLiteral("zzz"));
    ASSERT_TRUE(waitForChange(window, beforeDiscarded, 0.0001));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return difference(look(window), beforeDiscarded) < 0.0001; }))
        << "Escape did not restore the value";
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    screenshot(QStringLiteral("fields-saved"));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    const QStringList values = vault.fieldValues(kSampleEntry);
    EXPECT_TRUE(values.contains(kSampleEmail + QStringLiteral(".uk")))
        << values.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(values.join(QString()).contains(QStringLiteral("zzz")));
}

} // namespace
} // namespace rr::e2e
