// Where the keys go, as a user finds out: Return on the welcome screen presses Get Started (the
// lock screen under it never has the focus), and after a click in the source list the arrow keys
// move through the source list, which a ring marks as focused until Tab moves it on.
#include "tests/e2e/UserSession.h"

#include <QFile>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");

class KeyboardFocus : public UserSession {};

TEST_F(KeyboardFocus, ReturnOnTheWelcomeScreenPressesGetStarted)
{
    ASSERT_TRUE(start());
    const WindowId window = mainWindow();
    ASSERT_TRUE(waitUntilSettled(window));
    const QRect getStarted = areaOfColour(window, kDefaultButtonColour);
    ASSERT_FALSE(getStarted.isEmpty()) << "no Get Started button";
    screenshot(QStringLiteral("welcome"));

    const QImage welcome = look(window);
    key(QStringLiteral("Return"));
    // The master password step, its button disabled until both fields are typed.
    ASSERT_TRUE(waitForChange(window, welcome, 0.05)) << "Return did not press Get Started";
    ASSERT_TRUE(waitUntil([&] { return areaOfColour(window, kDefaultButtonColour) != getStarted; }))
        << "Return did not press Get Started";
    ASSERT_TRUE(waitUntilSettled(window));
    type(kMasterPassword);
    key(QStringLiteral("Tab"));
    type(kMasterPassword);
    key(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(vaultPath()); })) << "no vault was created";
}

TEST_F(KeyboardFocus, AfterAClickInTheSourceListTheArrowKeysMoveThere)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    const QRect sources = sourceList(window);
    const QRect selected = highlightedRow(window, sources);
    ASSERT_GE(selected.height(), 12) << "no category is selected";

    // A click on the selected category, then Down: the next one is selected.
    click(window, selected.center().x(), selected.center().y());
    ASSERT_TRUE(waitUntilSettled(window));
    key(QStringLiteral("Down"));
    EXPECT_TRUE(waitUntil([&] {
        m_display.movePointer(0, 1000);
        return highlightedRow(window, sources).top() > selected.bottom();
    })) << "Down did not move in the source list";
    waitUntilSettled(window);
    // The focused list is ringed: the ring lies around the source list and nowhere else.
    const QRect ring = areaOfColour(window, kFocusRingColour);
    EXPECT_FALSE(ring.isEmpty()) << "the focused source list shows no focus ring";
    EXPECT_LE(ring.right(), sources.right() + 8) << "a ring reaches beyond the source list";
    EXPECT_GE(ring.height(), sources.height() / 2);
    screenshot(QStringLiteral("source-list-focused"));

    // Tab: the entry list has the keys, and the ring follows.
    key(QStringLiteral("Tab"));
    EXPECT_TRUE(waitUntil([&] {
        const QRect moved = areaOfColour(window, kFocusRingColour);
        return !moved.isEmpty() && moved.left() > sources.right() - 8;
    })) << "the ring did not move to the entry list";
    waitUntilSettled(window);
    screenshot(QStringLiteral("entry-list-focused"));
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
