// A note as a user writes one: New Note, the text typed, and the note found by search after
// the program starts again.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <csignal>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kTitle = QStringLiteral("Locker combination");
const QString kBody = QStringLiteral("4 8 15 16");

class NoteEditing : public UserSession {
  protected:
    // A new vault with the note typed into it, still in edit mode.
    void startWithTypedNote()
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(createVault(kMasterPassword));
        const WindowId window = mainWindow();
        // New Note opens an empty note in edit mode, its text ready for typing.
        ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+shift+n")}));
        const QImage empty = look(window);
        type(kTitle);
        key(QStringLiteral("Return"));
        type(kBody);
        // The caret blinks while editing: the window never settles.
        ASSERT_TRUE(waitForChange(window, empty, 0.0001)) << "the typing did not show";
    }

    // The note as the vault holds it once the program has ended.
    void expectNoteSaved()
    {
        VaultReader vault(kMasterPassword);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        EXPECT_TRUE(vault.entryNames().contains(kTitle))
            << vault.entryNames().join(QLatin1Char('|')).toStdString();
        const QStringList values = vault.fieldValues(kTitle);
        EXPECT_TRUE(values.contains(kTitle + QLatin1Char('\n') + kBody))
            << values.join(QLatin1Char('|')).toStdString();
    }
};

TEST_F(NoteEditing, ATypedNoteIsSavedAndFoundBySearchAfterARestart)
{
    ASSERT_NO_FATAL_FAILURE(startWithTypedNote());
    screenshot(QStringLiteral("note-edit-mode"));
    // Ctrl+E ends editing; the text looks as it did (a read-only note keeps a caret for the keys).
    key(QStringLiteral("ctrl+e"));
    ASSERT_TRUE(quit());

    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    const WindowId again = mainWindow();
    const QImage before = look(again);
    key(QStringLiteral("ctrl+f"));
    type(QStringLiteral("locker"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(again, before, 0.0005)) << "the search showed nothing";
    ASSERT_TRUE(waitUntilSettled(again));
    screenshot(QStringLiteral("note-found-by-search"));
    ASSERT_TRUE(quit());

    expectNoteSaved();
}

// On a loaded machine the program reads Ctrl+E and Ctrl+Q in one go; here it is stopped while
// they are pressed, so that it does.
TEST_F(NoteEditing, QuittingRightAfterCtrlEEndsTheProgramWithTheNoteSaved)
{
    ASSERT_NO_FATAL_FAILURE(startWithTypedNote());
    const pid_t program = pid_t(programId());
    ASSERT_EQ(::kill(program, SIGSTOP), 0);
    key(QStringLiteral("ctrl+e"));
    key(QStringLiteral("ctrl+q"));
    ASSERT_EQ(::kill(program, SIGCONT), 0);
    const bool ended = waitForExit();
    if (!ended)
        screenshot(QStringLiteral("quit-after-ctrl-e"));
    ASSERT_TRUE(ended) << "Ctrl+Q right after Ctrl+E did not end the program";
    expectNoteSaved();
}

// Logout sends SIGTERM: the note still in edit mode is saved as Quit saves it, also what was
// typed since the last autosave.
TEST_F(NoteEditing, ANoteBeingTypedIsSavedWhenTheSessionEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(startWithTypedNote());
    ASSERT_EQ(::kill(pid_t(programId()), SIGTERM), 0);
    ASSERT_TRUE(waitForExit()) << "the program did not end cleanly";
    expectNoteSaved();
}

TEST_F(NoteEditing, ALinkTypedIntoANoteIsMarkedOnceEditingEndsWhenThePreferenceAsks)
{
    // The palette's link colour: the underline of a marked link is drawn in it.
    constexpr QRgb kLinkColour = 0xff0000ff;
    ASSERT_TRUE(start({QStringLiteral("QKPreferenceNoteDataDetectionKey=true")}));
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+shift+n")}));
    const QImage empty = look(window);
    type(QStringLiteral("Router"));
    key(QStringLiteral("Return"));
    type(QStringLiteral("admin at https://example.com/setup or javascript:alert(1)"));
    ASSERT_TRUE(waitForChange(window, empty, 0.0001)) << "the typing did not show";
    EXPECT_TRUE(areaOfColour(window, kLinkColour).isEmpty()) << "links are marked only in a read-only note";

    key(QStringLiteral("ctrl+e"));
    QRect link;
    ASSERT_TRUE(waitUntil([&] {
        link = areaOfColour(window, kLinkColour);
        return link.width() > 60;
    })) << "the link was not marked";
    screenshot(QStringLiteral("note-detected-link"));
    // One link: the javascript: text after it on the same line stays plain.
    EXPECT_LT(link.width(), 320);
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
