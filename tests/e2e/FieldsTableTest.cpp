// The fields of an entry as a user sees and types them: shown in view mode, typed into in edit
// mode, Escape discarding what was typed, and the kept value in the vault after quitting; and
// the commands of a field's context menu.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");

class FieldsTable : public UserSession {
  protected:
    // The sample entry found by search; Return gives its fields the keyboard, on the first one.
    bool focusSampleEntryFields()
    {
        key(QStringLiteral("ctrl+f"));
        type(kSampleEntry);
        return keysAndWait({QStringLiteral("Return")}) && keysAndWait({QStringLiteral("Return")});
    }
};

TEST_F(FieldsTable, AValueTypedInEditModeIsKeptAndEscapeDiscardsTyping)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    ASSERT_TRUE(focusSampleEntryFields());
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

// The field's context menu copies its value, which the clipboard holds until its interval passed.
TEST_F(FieldsTable, TheContextMenuCopiesAFieldUntilTheClipboardIsCleared)
{
    ASSERT_TRUE(start({QStringLiteral("QVEraseboardClearIntervalKey=3")}));
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    ASSERT_TRUE(focusSampleEntryFields());
    const QRect row = areaOfColour(window, kSelectedRowColour, fieldsArea(window));
    ASSERT_FALSE(row.isEmpty()) << "no field is selected";

    // Near the top of the highlight: the two-step code's ring below has its colour too.
    const QPoint at(row.center().x(), row.top() + 8);
    const QRect menuArea(at.x(), at.y(), 160, 120);
    const QImage before = look(window, menuArea);
    click(window, at.x(), at.y(), 3);
    ASSERT_TRUE(waitUntil([&] { return difference(look(window, menuArea), before) > 0.2; }))
        << "no context menu";
    waitUntilSettled(window);
    screenshot(QStringLiteral("field-context-menu"));
    // Its first item is Copy.
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForClipboard(kSampleEmail)) << "clipboard: " << clipboardText().toStdString();
    EXPECT_TRUE(clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")))
        << clipboardTargets().join(QLatin1Char(' ')).toStdString();

    // Three seconds later nobody holds it any more.
    EXPECT_TRUE(waitForClipboard(QString())) << "clipboard: " << clipboardText().toStdString();
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
