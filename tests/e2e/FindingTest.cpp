// Finding things as a user does: a search marks where it matched in the shown entry for a moment,
// and Find in Note (Ctrl+Alt+F) opens a note's own search field, whose Return selects the match.
#include "tests/e2e/UserSession.h"

#include <QDir>
#include <QElapsedTimer>
#include <algorithm>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Finding Master 5");

class Finding : public UserSession {
  protected:
    // The longest horizontal run of the search mark's brand blue (or the mark while it fades
    // into the white behind it) in the window's part.
    int longestMarkRun(const QImage& image, const QRect& part)
    {
        int longest = 0;
        for (int y = part.top(); y <= part.bottom(); ++y) {
            int run = 0;
            for (int x = part.left(); x <= part.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                const bool blue = qBlue(pixel) > 200 && qBlue(pixel) - qRed(pixel) > 60 &&
                                  qBlue(pixel) - qGreen(pixel) > 30;
                run = blue ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    }
};

TEST_F(Finding, ASearchMarksTheMatchingFieldForAMomentAndFindInNoteSelectsTheText)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(waitUntilSettled(window));
    const QRect pane = detailPane(window);
    const QImage before = look(window);
    EXPECT_LT(longestMarkRun(before, pane), 60) << "a mark before any search";

    // The sample entry's e-mail address: its row is outlined, then the outline fades away.
    key(QStringLiteral("ctrl+f"));
    type(QStringLiteral("me@example"));
    QImage marked;
    QElapsedTimer watching;
    watching.start();
    bool seen = false;
    while (!seen && watching.elapsed() < 10000) {
        marked = look(window);
        seen = longestMarkRun(marked, pane) >= 60;
    }
    ASSERT_TRUE(seen) << "no mark where the search matched";
    // The frame that showed it, as the mark is gone before a screenshot of the screen.
    QDir().mkpath(test::artifactDirectory() + QStringLiteral("/e2e"));
    marked.save(test::artifactDirectory() + QStringLiteral("/e2e/Finding-search-mark.png"));
    ASSERT_TRUE(waitUntil([&] { return longestMarkRun(look(window), pane) < 60; }, 10000))
        << "the mark did not go";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("search-mark-gone"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntilSettled(window));

    // A note, its search field reached with Ctrl+Alt+F.
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+shift+n")}));
    const QImage empty = look(window);
    type(QStringLiteral("Groceries"));
    key(QStringLiteral("Return"));
    type(QStringLiteral("bread, butter and milk"));
    ASSERT_TRUE(waitForChange(window, empty, 0.0001)) << "the typing did not show";
    key(QStringLiteral("ctrl+e"));
    ASSERT_TRUE(waitUntilSettled(window));
    const QImage note = look(window);
    EXPECT_TRUE(areaOfColour(window, kSelectedRowColour, pane).isEmpty())
        << "text selected before the search";
    key(QStringLiteral("ctrl+alt+f"));
    ASSERT_TRUE(waitForChange(window, note, 0.001)) << "Find in Note showed no search field";
    type(QStringLiteral("butter"));
    key(QStringLiteral("Return"));
    QRect selection;
    ASSERT_TRUE(waitUntil([&] {
        selection = areaOfColour(window, kSelectedRowColour, pane);
        return selection.width() > 20;
    })) << "the match was not selected";
    screenshot(QStringLiteral("find-in-note"));
    EXPECT_LT(selection.width(), 120) << "more than the one word is selected";
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
