// The Edit menu's clipboard commands as a user reaches them: the toolbar's Paste ready at once
// after a copy, a record cut with Ctrl+X and pasted into another category, and Copy on text
// selected in a note copying that text.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Edit Menu Master 9");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kNoteTitle = QStringLiteral("Welcome to Rurureru!");

class EditMenu : public UserSession {
  protected:
    // The toolbar's Paste button, right of Copy: dark when enabled, grey when not.
    int darkPixelsOfPaste(WindowId window)
    {
        const std::optional<WindowGeometry> frame = m_display.geometry(window);
        if (!frame)
            return 0;
        const QImage button = look(window, QRect(frame->width * 60 / 100, 15, frame->width * 5 / 100, 55));
        int dark = 0;
        for (int y = 0; y < button.height(); ++y)
            for (int x = 0; x < button.width(); ++x)
                dark += qGray(button.pixel(x, y)) < 80;
        return dark;
    }
    // A new vault's main window with the sample entry selected and the entry list holding the
    // keyboard: Notes is selected first, Passwords below it holds the entry; Tab moves on.
    WindowId sampleEntryWithTheKeys()
    {
        if (!start() || !createVault(kMasterPassword))
            return 0;
        const WindowId window = mainWindow();
        if (!clickBeside(window, sourceList(window), 1) ||
            areaOfColour(window, kSelectedRowColour, entryList(window)).isEmpty())
            return 0;
        key(QStringLiteral("Tab"));
        return waitUntilSettled(window) ? window : 0;
    }
    // The row below (or above) the one selected in that area, clicked.
    bool clickBeside(WindowId window, const QRect& area, int rows)
    {
        const QRect selected = areaOfColour(window, kSelectedRowColour, area);
        if (selected.isEmpty())
            return false;
        const QImage before = look(window);
        click(window, selected.center().x(), selected.center().y() + rows * selected.height());
        return waitForChange(window, before, 0.001) && waitUntilSettled(window);
    }
};

// The first copy of the session from the keys, in the entry list: the toolbar's Paste is ready
// without another focus change.
TEST_F(EditMenu, PasteIsReadyAfterTheFirstCtrlCInTheEntryList)
{
    const WindowId window = sampleEntryWithTheKeys();
    ASSERT_NE(window, 0u) << "the sample entry was not selected";
    const int pasteDisabled = darkPixelsOfPaste(window);
    key(QStringLiteral("ctrl+c"));
    EXPECT_TRUE(waitUntil([&] { return darkPixelsOfPaste(window) > pasteDisabled + 20; }, 5000))
        << "the toolbar's Paste stayed disabled";
    screenshot(QStringLiteral("paste-ready-after-ctrl-c"));
    ASSERT_TRUE(quit());
}

TEST_F(EditMenu, CtrlXCutsARecordThatPasteMovesAndPasteIsReadyAtOnce)
{
    const WindowId window = sampleEntryWithTheKeys();
    ASSERT_NE(window, 0u) << "the sample entry was not selected";
    const int pasteDisabled = darkPixelsOfPaste(window);

    // The first copy, from the toolbar's Copy left of Paste, makes Paste ready at once.
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    ASSERT_TRUE(frame);
    click(window, frame->width * 574 / 1000, 40);
    EXPECT_TRUE(waitUntil([&] { return darkPixelsOfPaste(window) > pasteDisabled + 20; }, 5000))
        << "the toolbar's Paste stayed disabled";
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+x")})) << "Ctrl+X did nothing";
    EXPECT_TRUE(areaOfColour(window, kSelectedRowColour, entryList(window)).isEmpty())
        << "the cut entry is still listed";
    screenshot(QStringLiteral("entry-cut"));

    // Into Notes, above Passwords.
    ASSERT_TRUE(clickBeside(window, sourceList(window), -1));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+v")}));
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("entry-pasted"));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_EQ(vault.categoryNames(kSampleEntry), QStringList{QStringLiteral("Notes")})
        << vault.categoryNames(kSampleEntry).join(QLatin1Char('|')).toStdString();
}

TEST_F(EditMenu, CopyOnTextSelectedInANoteCopiesTheText)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();

    // Notes is selected with its welcome note; a click into the note's text (wherever a banner
    // above may have pushed it), then its first line, the title, selected from the keyboard.
    const QRect pane = detailPane(window);
    click(window, pane.left() + 20, pane.center().y());
    key(QStringLiteral("ctrl+Home"));
    const QImage before = look(window);
    key(QStringLiteral("shift+End"));
    ASSERT_TRUE(waitForChange(window, before, 0.0005)) << "no text was selected";
    screenshot(QStringLiteral("note-text-selected"));
    // Edit > Copy, the first item the menu can carry out (Undo, Redo and Cut are disabled).
    key(QStringLiteral("alt+e"));
    ASSERT_TRUE(waitUntilSettled(window));
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("edit-menu"));
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitForClipboard(kNoteTitle, 10000)) << "clipboard: " << clipboardText().toStdString();
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
