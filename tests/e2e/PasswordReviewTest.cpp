// A password's review from its field's context menu, as a user opens and closes it: the review
// shows below the field, Escape or a click elsewhere closes it, and then the desktop is the
// user's again (another program can take the pointer and keyboard) and Ctrl+L locks.
#include "tests/e2e/UserSession.h"

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");

class PasswordReview : public UserSession {
  protected:
    // The sample entry's second field, its password, selected with the keyboard.
    QRect selectSamplePassword(WindowId window)
    {
        if (!findEntry(kSampleEntry) || !keysAndWait({QStringLiteral("Return")}) ||
            !keysAndWait({QStringLiteral("Down")}))
            return {};
        return areaOfColour(window, kSelectedRowColour, fieldsArea(window));
    }

    // Right click on the row, then the menu's last item: Review Password.
    bool openReview(WindowId window, const QRect& row)
    {
        const QRect below(row.left(), row.bottom(), row.width(), 80);
        const QImage before = look(window, below);
        click(window, row.center().x(), row.top() + 6, 3);
        const QRect menuArea(row.center().x(), row.top() + 6, 160, 120);
        if (!waitUntil([&] { return difference(look(window, menuArea), before) > 0.05; }))
            return false;
        key(QStringLiteral("Up"));
        key(QStringLiteral("Return"));
        return true;
    }

    // The review is a small window of its own, over the row below the password.
    bool reviewShown() { return windowTitles().size() > 1; }

    // The lock screen replaces the lists and the entry: most of the window changes.
    bool locksWithCtrlL(WindowId window)
    {
        const QImage unlocked = look(window);
        key(QStringLiteral("ctrl+l"));
        return waitForChange(window, unlocked, 0.3) && waitUntilSettled(window);
    }
};

TEST_F(PasswordReview, EscapeOrAClickOutsideClosesItAndLeavesNoGrab)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    const QRect row = selectSamplePassword(window);
    ASSERT_FALSE(row.isEmpty()) << "the password's row is not selected";

    // The first time asks about the breach check: Escape answers Cancel.
    ASSERT_TRUE(openReview(window, row)) << "no context menu";
    ASSERT_TRUE(waitUntil([&] { return windowTitles().size() > 1; })) << "no breach question";
    waitUntilSettled(window);
    screenshot(QStringLiteral("breach-question"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return reviewShown(); })) << "no review shown";
    waitUntilSettled(window);
    screenshot(QStringLiteral("review-shown"));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !reviewShown(); })) << "Escape left the review open";
    EXPECT_TRUE(waitUntil([&] { return m_display.canGrabPointerAndKeyboard(); }, 5000))
        << "the program still holds the pointer or the keyboard";

    // Again, closed by a click on the source list.
    ASSERT_TRUE(openReview(window, row)) << "no context menu";
    ASSERT_TRUE(waitUntil([&] { return reviewShown(); })) << "no review shown";
    const QRect sources = sourceList(window);
    click(window, sources.center().x(), sources.bottom() - 40);
    EXPECT_TRUE(waitUntil([&] { return !reviewShown(); })) << "a click outside left the review open";
    EXPECT_TRUE(waitUntil([&] { return m_display.canGrabPointerAndKeyboard(); }, 5000))
        << "the program still holds the pointer or the keyboard";

    EXPECT_TRUE(locksWithCtrlL(window)) << "Ctrl+L did not lock";
    screenshot(QStringLiteral("locked-after-review"));
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
