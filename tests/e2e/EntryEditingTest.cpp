// Editing entries as a user does: a new entry named by typing, a value typed and taken back
// with Ctrl+Z, and both as they were left after the program starts again; choosing another
// category while an entry is edited ends edit mode and keeps what was typed, and so does the
// session ending the program (SIGTERM at logout, SIGHUP).
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <csignal>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSampleEmail = QStringLiteral("me@example.com");
const QString kNewName = QStringLiteral("Bike Lock");

class EntryEditing : public UserSession {
  protected:
    // A new entry opens in edit mode with its name ready to be typed over.
    bool addEntryNamed(WindowId window, const QString& name)
    {
        if (!keysAndWait({QStringLiteral("ctrl+n")}))
            return false;
        const QImage unnamed = look(window);
        type(name);
        return waitForChange(window, unnamed, 0.0001);
    }

    // The vault keeps the typed name and no entry under the name it was made with.
    static void expectEntryRenamed(VaultReader& vault, const QString& name)
    {
        EXPECT_TRUE(vault.entryNames().contains(name))
            << vault.entryNames().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(vault.entryNames().contains(QStringLiteral("New Entry")));
    }
};

TEST_F(EntryEditing, ANewEntryNamedByTypingAndAnUndoneValueSurviveARestart)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    ASSERT_TRUE(addEntryNamed(window, kNewName)) << "the name did not show";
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
    expectEntryRenamed(vault, kNewName);
    const QStringList values = vault.fieldValues(kSampleEntry);
    EXPECT_TRUE(values.contains(kSampleEmail)) << values.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(values.contains(kSampleEmail + QStringLiteral(".uk")));
}

TEST_F(EntryEditing, ChoosingAnotherCategoryEndsEditModeAndKeepsTheTypedName)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    ASSERT_TRUE(addEntryNamed(window, kNewName)) << "the name did not show";
    ASSERT_TRUE(waitUntilSettled(window));

    // The category below the selected one, chosen with the mouse and not with Ctrl+E.
    const QRect selected = areaOfColour(window, kSelectedRowColour, sourceList(window));
    ASSERT_FALSE(selected.isEmpty());
    const QImage editing = look(window);
    click(window, selected.center().x(), selected.bottom() + selected.height() / 2);
    ASSERT_TRUE(waitUntil([&] {
        const QRect nowSelected = areaOfColour(window, kSelectedRowColour, sourceList(window));
        return !nowSelected.isEmpty() && nowSelected.top() > selected.bottom();
    })) << "the other category was not selected";
    ASSERT_TRUE(waitForChange(window, editing, 0.01)) << "the detail pane still shows the edited entry";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("other-category-chosen"));

    // The record shown is not in edit mode: its field labels are blue text, not buttons.
    EXPECT_TRUE(waitUntil([&] {
        return !areaOfColour(window, kDefaultButtonColour, detailPane(window)).isEmpty();
    })) << "the record shown after the choice is in edit mode";
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    expectEntryRenamed(vault, kNewName);
}

TEST_F(EntryEditing, AnEntryBeingEditedIsSavedWhenTheSessionEndsTheProgram)
{
    struct Ending {
        int signal;
        const char* name;
        QString entryName;
    };
    const Ending endings[] = {{SIGTERM, "SIGTERM", QStringLiteral("Bike Lock")},
                              {SIGHUP, "SIGHUP", QStringLiteral("Door Code")}};
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    for (const Ending& ending : endings) {
        if (!isRunning()) {
            ASSERT_TRUE(start());
            ASSERT_TRUE(unlock(kMasterPassword));
        }
        const WindowId window = mainWindow();
        // Still in edit mode: only leaving it saves the typed name.
        ASSERT_TRUE(addEntryNamed(window, ending.entryName)) << ending.name;
        screenshot(QStringLiteral("entry-edited-before-") + QLatin1String(ending.name));
        ASSERT_EQ(::kill(pid_t(programId()), ending.signal), 0) << ending.name;
        ASSERT_TRUE(waitForExit()) << ending.name << ": the program did not end cleanly";
    }

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    for (const Ending& ending : endings)
        EXPECT_TRUE(vault.entryNames().contains(ending.entryName))
            << ending.name << ": " << vault.entryNames().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(vault.entryNames().contains(QStringLiteral("New Entry")));
}

} // namespace
} // namespace rr::e2e
