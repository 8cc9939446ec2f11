// Undo and redo of an edit as a user does them: a typed value taken back with Ctrl+Z and given
// back with Ctrl+Shift+Z, and again with the Edit menu's Redo; the vault keeps the redone value.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");

class UndoRedo : public UserSession {};

TEST_F(UndoRedo, CtrlShiftZAndTheEditMenuRedoAnUndoneValue)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    // The sample entry in edit mode: Tab from the name to its first value, the e-mail address.
    ASSERT_TRUE(findEntry(kSampleEntry));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("End"));
    const QImage beforeTyping = look(window);
    type(QStringLiteral(".uk"));
    ASSERT_TRUE(waitForChange(window, beforeTyping, 0.0001)) << "the typing did not show";
    // Tab ends the row: the value is the entry's.
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntilSettled(window));
    const QImage typed = look(window);
    const auto showsTyped = [&] { return difference(look(window), typed) < 0.0005; };

    key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(waitForChange(window, typed, 0.0001)) << "Ctrl+Z changed nothing";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("value-undone"));
    key(QStringLiteral("ctrl+shift+z"));
    EXPECT_TRUE(waitUntil(showsTyped)) << "Ctrl+Shift+Z did not give the value back";
    screenshot(QStringLiteral("value-redone"));

    // The Edit menu opens on its first enabled item: with nothing left to undo, Redo.
    key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(waitForChange(window, typed, 0.0001)) << "Ctrl+Z changed nothing";
    ASSERT_TRUE(waitUntilSettled(window));
    key(QStringLiteral("alt+e"));
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() > 1; })) << "no Edit menu";
    screenshot(QStringLiteral("edit-menu-redo"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil(showsTyped)) << "the Edit menu's Redo did not give the value back";

    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    ASSERT_TRUE(quit());
    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    const QStringList values = vault.fieldValues(kSampleEntry);
    EXPECT_TRUE(values.contains(kSampleEmail + QStringLiteral(".uk")))
        << values.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace rr::e2e
