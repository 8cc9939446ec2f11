// Editing entries as a user does: a new entry named by typing, a value typed and taken back
// with Ctrl+Z, and both as they were left after the program starts again.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");
const QString kNewName = QStringLiteral("Bike Lock");

class EntryEditing : public UserSession {};

TEST_F(EntryEditing, ANewEntryNamedByTypingAndAnUndoneValueSurviveARestart)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    // A new entry opens in edit mode with its name ready to be typed over.
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+n")}));
    const QImage unnamed = look(window);
    type(kNewName);
    ASSERT_TRUE(waitForChange(window, unnamed, 0.0001)) << "the name did not show";
    screenshot(QStringLiteral("new-entry-named"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));

    // The sample entry in edit mode: Tab from the name to its first value, the e-mail address.
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    screenshot(QStringLiteral("entry-edit-mode"));
    key(QStringLiteral("Tab"));
    key(QStringLiteral("End"));
    const QImage beforeTyping = look(window);
    type(QStringLiteral(".uk"));
    ASSERT_TRUE(waitForChange(window, beforeTyping, 0.0001)) << "the typing did not show";
    // Tab ends the row: the value is the entry's, and Ctrl+Z takes it back.
    key(QStringLiteral("Tab"));
    ASSERT_TRUE(waitUntilSettled(window));
    const QImage typed = look(window);
    key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(waitForChange(window, typed, 0.0001)) << "Ctrl+Z changed nothing";
    screenshot(QStringLiteral("value-undone"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    screenshot(QStringLiteral("entry-view-mode"));
    ASSERT_TRUE(quit());

    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_TRUE(vault.entryNames().contains(kNewName))
        << vault.entryNames().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(vault.entryNames().contains(QStringLiteral("New Entry")));
    const QStringList values = vault.fieldValues(kSampleEntry);
    EXPECT_TRUE(values.contains(kSampleEmail)) << values.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(values.contains(kSampleEmail + QStringLiteral(".uk")));
}

} // namespace
} // namespace rr::e2e
