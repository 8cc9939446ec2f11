// Deleting as a user does it: a category and then an entry, each with the Delete key of its list
// and the confirmation's Delete button; the lists and the detail pane let go of what is gone.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("Delete Master 7");

class Deleting : public UserSession {
  protected:
    // The list between the source list and the detail pane, short of the pane's own selected
    // field row.
    QRect entryList(WindowId window)
    {
        const std::optional<WindowGeometry> frame = m_display.geometry(window);
        return frame ? QRect(frame->width / 5, frame->height / 10, frame->width / 4, frame->height * 8 / 10)
                     : QRect();
    }

    // Delete in the focused list, then the confirmation's Delete button (Cancel is its default).
    // The confirmation is a sheet over the window: it is seen, not counted among the windows.
    void deleteConfirmed(WindowId window)
    {
        const QImage before = look(window);
        key(QStringLiteral("Delete"));
        ASSERT_TRUE(waitForChange(window, before, 0.005)) << "no confirmation";
        ASSERT_TRUE(waitUntilSettled(window));
        key(QStringLiteral("shift+Tab"));
        key(QStringLiteral("space"));
    }
};

TEST_F(Deleting, ACategoryAndThenAnEntryLeaveTheListsAndTheVault)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    const WindowId window = mainWindow();

    // A new vault shows "Notes" with its note; a click gives the source list the keyboard.
    ASSERT_TRUE(clickAreaOfColour(window, kSelectedRowColour, sourceList(window)));
    ASSERT_TRUE(waitUntilSettled(window));
    const QImage noteShown = look(window, detailPane(window));
    deleteConfirmed(window);
    // The next category is selected and its entry shown in place of the note.
    ASSERT_TRUE(waitUntil([&] { return difference(look(window, detailPane(window)), noteShown) > 0.05; }))
        << "the note is still shown";
    ASSERT_TRUE(waitUntilSettled(window));
    EXPECT_TRUE(showsVault(window));
    ASSERT_FALSE(areaOfColour(window, kSelectedRowColour, entryList(window)).isEmpty());

    // A click on the entry's selected row, and Delete there: its row goes and the detail pane
    // shows nothing.
    ASSERT_TRUE(clickAreaOfColour(window, kSelectedRowColour, entryList(window)));
    ASSERT_TRUE(waitUntilSettled(window));
    const QImage entryShown = look(window, detailPane(window));
    deleteConfirmed(window);
    ASSERT_TRUE(waitUntil([&] { return difference(look(window, detailPane(window)), entryShown) > 0.05; }))
        << "the entry is still shown";
    ASSERT_TRUE(waitUntilSettled(window));
    EXPECT_TRUE(areaOfColour(window, kSelectedRowColour, entryList(window)).isEmpty());
    ASSERT_TRUE(quit());

    VaultReader vault(kPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_TRUE(vault.entryNames().isEmpty()) << vault.entryNames().join(u", ").toStdString();
    const QStringList categories = vault.categoryIcons();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_TRUE(categories.first().startsWith(QStringLiteral("Passwords="))) << "the note's category is gone";
}

} // namespace
} // namespace rr::e2e
