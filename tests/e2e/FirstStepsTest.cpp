// What a user does first: set up a vault, copy a password, copy and paste a record, change its
// favourite mark and move it to another category, search, move between panes, lock, unlock and quit; through
// the keyboard of the real program.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
// The sample records of a new vault: a note (shown first) and an entry in "Passwords" whose
// second field is its password.
const QString kSampleEntry = QStringLiteral("My Website");
const QString kSamplePassword = QStringLiteral("correct-horse-battery-staple");
const QString kSampleNote = QStringLiteral("Welcome to Rurureru!");

class FirstSteps : public UserSession {
  protected:
    // A new vault, its main window unlocked and focused.
    void startWithNewVault(const QStringList& settings = {})
    {
        ASSERT_TRUE(start(settings));
        ASSERT_TRUE(createVault(kMasterPassword)) << "first-run setup did not reach the main window";
    }

    // Does what the keys do and waits until the window shows it.
    void act(const QStringList& keys)
    {
        ASSERT_TRUE(keysAndWait(keys)) << keys.join(QLatin1Char(' ')).toStdString();
    }

    // Ctrl+F, the text, Return: the results list has the keyboard.
    void search(const QString& text)
    {
        const WindowId window = mainWindow();
        const QImage before = look(window);
        key(QStringLiteral("ctrl+f"));
        // Typed as a user does, once the field shows it has the keyboard.
        ASSERT_TRUE(waitForChange(window, before, 0.00001)) << "Ctrl+F focused nothing";
        const QImage focused = look(window);
        type(text);
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitForChange(window, focused, 0.0005)) << "searching for " << text.toStdString();
        ASSERT_TRUE(waitUntilSettled(window));
    }

    // A click on the category selected in the source list.
    void clickSelectedCategory()
    {
        const WindowId window = mainWindow();
        ASSERT_TRUE(clickAreaOfColour(window, kSelectedRowColour, sourceList(window)))
            << "no category is selected";
        ASSERT_TRUE(waitUntilSettled(window));
    }

    // The right half below the toolbar: what the detail pane shows of the selected record.
    QRect detailPane(WindowId window)
    {
        const std::optional<WindowGeometry> frame = m_display.geometry(window);
        return frame ? QRect(frame->width / 2, frame->height / 5, frame->width / 2, frame->height * 4 / 5)
                     : QRect();
    }

    // From the source list (the new vault shows "Notes"), Down to "Passwords", Tab to its entry.
    void tabToSampleEntry()
    {
        clickSelectedCategory();
        act({QStringLiteral("Down")});
        key(QStringLiteral("Tab"));
    }

    // The sample password on the clipboard: the entry found by search, Return to its fields,
    // the second one copied.
    void copySamplePassword()
    {
        search(kSampleEntry);
        key(QStringLiteral("Return"));
        key(QStringLiteral("Down"));
        key(QStringLiteral("ctrl+c"));
        ASSERT_TRUE(waitForClipboard(kSamplePassword)) << "clipboard: " << clipboardText().toStdString();
    }
};

TEST_F(FirstSteps, SetupCreatesAVaultThatOpensAgainAfterQuit)
{
    startWithNewVault();
    ASSERT_TRUE(quit()) << "Quit did not end the program with status 0";

    {
        VaultReader vault(kMasterPassword);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        EXPECT_EQ(vault.entryNames(), (QStringList{kSampleEntry, kSampleNote}));
        EXPECT_TRUE(vault.fieldValues(kSampleEntry).contains(kSamplePassword));
    }
    EXPECT_FALSE(VaultReader(QStringLiteral("not the password")).isOpen());

    // The second start asks for the password instead of setting up again.
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    ASSERT_TRUE(quit());

    // Quit works from the lock screen too.
    ASSERT_TRUE(start());
    const WindowId window = mainWindow();
    ASSERT_TRUE(waitUntil([&] { return !areaOfColour(window, kDefaultButtonColour).isEmpty(); }))
        << "no lock screen";
    ASSERT_TRUE(quit());
}

TEST_F(FirstSteps, CopiedPasswordIsMarkedSecretAndClearedAfterItsInterval)
{
    startWithNewVault({QStringLiteral("QVEraseboardClearIntervalKey=3")});
    copySamplePassword();
    EXPECT_TRUE(clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")));
    EXPECT_TRUE(waitForClipboard(QString(), 30000)) << "the password stayed on the clipboard";
    ASSERT_TRUE(quit());
}

TEST_F(FirstSteps, LockClearsTheClipboardAndUnlockNeedsTheRightPassword)
{
    startWithNewVault();
    copySamplePassword();

    const WindowId window = mainWindow();
    const QImage unlocked = look(window);
    key(QStringLiteral("ctrl+l"));
    ASSERT_TRUE(waitForChange(window, unlocked, 0.05)) << "Lock did not show the lock screen";
    EXPECT_TRUE(waitForClipboard(QString(), 10000)) << "the password stayed on the clipboard after Lock";
    EXPECT_FALSE(showsVault(window)) << "the vault is still shown";

    EXPECT_FALSE(unlock(QStringLiteral("wrong password")));
    ASSERT_TRUE(unlock(kMasterPassword));
    copySamplePassword();
    ASSERT_TRUE(quit());
}

TEST_F(FirstSteps, TabMovesFromPaneToPane)
{
    startWithNewVault();
    tabToSampleEntry();
    // Tab on to the entry's fields, Down to the password.
    key(QStringLiteral("Tab"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("ctrl+c"));
    EXPECT_TRUE(waitForClipboard(kSamplePassword)) << "clipboard: " << clipboardText().toStdString();
    ASSERT_TRUE(quit());
}

TEST_F(FirstSteps, EscapeEndsASearch)
{
    startWithNewVault();
    const WindowId window = mainWindow();
    const QImage unfiltered = look(window, detailPane(window));
    search(kSampleEntry);
    EXPECT_GT(difference(look(window, detailPane(window)), unfiltered), 0.001) << "the search found nothing";
    act({QStringLiteral("Escape")});
    // The selected category's entry again, as before the search.
    EXPECT_LT(difference(look(window, detailPane(window)), unfiltered), 0.001);
    ASSERT_TRUE(quit());
}

// Each key narrows the results of the one before: the sample entry, found by its name and a
// value at "we", is still found when the text goes on past its name ("web si" is in its notes).
TEST_F(FirstSteps, TypingOnPastTheNameFindsTheEntryByItsValue)
{
    startWithNewVault();
    const WindowId window = mainWindow();
    // The shown record's name and category only: its two-step code changes with the clock.
    QRect heading = detailPane(window);
    heading.setHeight(heading.height() / 5);
    search(kSampleEntry);
    const QImage found = look(window, heading);
    act({QStringLiteral("Escape")});
    const QImage unfiltered = look(window, heading);
    ASSERT_GT(difference(found, unfiltered), 0.001) << "the search found nothing";
    search(QStringLiteral("web si"));
    screenshot(QStringLiteral("search-typed-past-the-name"));
    EXPECT_LT(difference(look(window, heading), found), 0.001) << "the sample entry is not shown";
    ASSERT_TRUE(quit());
}

TEST_F(FirstSteps, CopiedEntryPastesAsACopyThatIsStillThereAfterRestart)
{
    startWithNewVault();
    tabToSampleEntry();
    key(QStringLiteral("ctrl+c"));
    act({QStringLiteral("ctrl+v")});
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_EQ(vault.entryNames(), (QStringList{kSampleEntry, kSampleEntry, kSampleNote}));
    EXPECT_EQ(vault.fieldValues(kSampleEntry).count(kSamplePassword), 2);
}

TEST_F(FirstSteps, AnEntryUnmarkedAndMovedFromTheEntryMenuStaysSoAfterRestart)
{
    startWithNewVault();
    tabToSampleEntry();
    const WindowId window = mainWindow();
    // The Entry menu opens on its first item, Edit Entry; Favorite and Move to Category… follow.
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntilSettled(window));
    key(QStringLiteral("alt+n"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const WindowId prompt = waitForWindow(QStringLiteral("Choose Category"));
    ASSERT_NE(prompt, 0u) << "no category prompt; windows: "
                          << windowTitles().join(QStringLiteral(", ")).toStdString();
    // The prompt offers the other categories; OK takes the first.
    m_display.focus(prompt);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Choose Category")));
    mainWindow();
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    // The sample entry comes marked as a favourite: Favorite took the mark off.
    EXPECT_FALSE(vault.favoriteNames().contains(kSampleEntry));
    const QStringList categories = vault.categoryNames(kSampleEntry);
    ASSERT_EQ(categories.size(), 1);
    EXPECT_NE(categories.first(), QStringLiteral("Passwords"));
}

TEST_F(FirstSteps, LargeTypeOpensFromTheEntryMenuAndEscapeOrAClickClosesIt)
{
    startWithNewVault();
    search(kSampleEntry);
    // Return takes the keyboard to the entry's first field, its e-mail address.
    key(QStringLiteral("Return"));
    for (const QString& closing : {QStringLiteral("Escape"), QStringLiteral("click")}) {
        // Magnify is the Entry menu's last item but one.
        key(QStringLiteral("alt+n"));
        key(QStringLiteral("Up"));
        key(QStringLiteral("Up"));
        key(QStringLiteral("Return"));
        const WindowId largeType = waitForWindow(QStringLiteral("Email"));
        ASSERT_NE(largeType, 0u) << "no large-type window; windows: "
                                 << windowTitles().join(QStringLiteral(", ")).toStdString();
        m_display.focus(largeType);
        if (closing == QLatin1String("Escape")) {
            key(closing);
        } else {
            const std::optional<WindowGeometry> frame = m_display.geometry(largeType);
            ASSERT_TRUE(frame.has_value());
            click(largeType, frame->width / 2, frame->height / 2);
        }
        EXPECT_TRUE(waitForNoWindow(QStringLiteral("Email"))) << closing.toStdString() << " did not close it";
        mainWindow();
    }
    ASSERT_TRUE(quit());
}

TEST_F(FirstSteps, BothListsOfferAMenuOnTheirRows)
{
    startWithNewVault();
    const WindowId window = mainWindow();
    const std::optional<WindowGeometry> frame = m_display.geometry(window);
    ASSERT_TRUE(frame.has_value());
    const QRect entryList(frame->width / 5, 0, frame->width * 3 / 10, frame->height);
    for (const QRect& list : {sourceList(window), entryList}) {
        const QRect row = areaOfColour(window, kSelectedRowColour, list);
        ASSERT_FALSE(row.isEmpty());
        const qsizetype windowsBefore = windowTitles().size();
        click(window, row.center().x(), row.center().y(), 3);
        EXPECT_TRUE(waitUntil([&] { return windowTitles().size() > windowsBefore; })) << "no menu opened";
        key(QStringLiteral("Escape"));
        EXPECT_TRUE(waitUntil([&] { return windowTitles().size() == windowsBefore; }))
            << "the menu stayed open";
    }
    ASSERT_TRUE(quit());
}

TEST_F(FirstSteps, PrintsNoDeveloperMessagesOnSetupAndUnlock)
{
    startWithNewVault();
    ASSERT_TRUE(quit());
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    ASSERT_TRUE(quit());
    const QString printed = standardError();
    for (const char* text : {"Post-login step skipped", "does not take incoming change sets",
                             "Out of bounds index", "Cannot create children for a parent"})
        EXPECT_FALSE(printed.contains(QLatin1String(text))) << text;
}

} // namespace
} // namespace rr::e2e
