// The Fetchling panel over a real vault: search as the user types, the keys, copying, the
// views and their heights, unlocking in the panel and closing on lock.
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "hotkeypanel/QKHKPanelSearch.h"
#include "hotkeypanel/QKHKPanelViews.h"
#include "hotkeypanel/QKHotKeyPanelController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"
#include "uikit/QKSpinner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

namespace rr {
namespace {

using test::TestVault;
using test::waitUntil;

// Keeps the event loop running for the full time, where waitUntil() returns as soon as its
// condition holds. It serves checks that nothing more happens, such as a late answer or a second
// slide.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

const QString kTOTPSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Logging in clears locked, so the panel finds an unlocked vault from then on. The flag is
// independent of the database: a test that needs the database closed has to close it as well.
class FakeDocument : public QKHotKeyPanelControllerDelegate {
  public:
    void loginFromHotKeyPanelController(QKHotKeyPanelController&) override
    {
        ++logins;
        locked = false;
    }
    bool isVaultLocked() const override { return locked; }
    void editEntryFromHotKeyPanel(const QString& guid) override { edited.append(guid); }

    bool locked = false;
    int logins = 0;
    QStringList edited;
};

class HotKeyPanelTest : public ::testing::Test {
  protected:
    // All three entries match "alp", and the favourite has the name that sorts last, so its first
    // place can only come from being a favourite. The tests count rows and key presses by these
    // entries and their fields, so adding one here shifts them.
    void SetUp() override
    {
        const DMCategoryPtr work = DMCategory::create(QStringLiteral("Work"));
        work->save();
        vault.addEntry(QStringLiteral("Alpha Mail"), work,
                       {{QStringLiteral("Email"), QStringLiteral("alpha@example.com")},
                        {QStringLiteral("Password"), QStringLiteral("alpha-secret")}});
        vault.addEntry(QStringLiteral("alpine club"), nullptr,
                       {{QStringLiteral("Username"), QStringLiteral("climber")},
                        {QStringLiteral("2-Step Code"), kTOTPSecret}});
        vault.addEntry(QStringLiteral("Zeta Alp"), nullptr,
                       {{QStringLiteral("Website"), QStringLiteral("example.org")}}, true);
        panel.setDelegate(&document);
    }

    // The flag is set by hand after showWindow(); hiding the panel clears it, which the Escape
    // test checks. Visibility is polled before any key is sent.
    void show()
    {
        panel.showWindow();
        panel.setShowWindowCalled(true);
        ASSERT_TRUE(waitUntil([&] { return panel.window()->isVisible(); }));
    }

    // Typed as a user types: every character an edit of its own.
    void type(const QString& text)
    {
        // toLatin1() gives 0 for a character outside Latin-1, so texts passed here have to stay
        // within it.
        for (QChar c : text)
            QTest::keyClick(panel.searchField(), c.toLatin1());
    }

    QStringList shownNames() const
    {
        QStringList names;
        for (const DMEntrySummary& entry : panel.searchResults())
            names.append(entry.name);
        return names;
    }

    // Polls until the height is reached and returns false when the time runs out, so callers
    // assert on it.
    bool settledAt(int height)
    {
        return waitUntil([&] { return panel.window()->height() == height; });
    }

    // Waits until the results belong to the whole text, not just until there are some. While
    // "alpha" is being typed, the answer for "a" lists all three entries with Zeta Alp on top, and
    // Return would open that one instead.
    void openDetailsOf(const QString& text)
    {
        type(text);
        ASSERT_TRUE(
            waitUntil([&] { return !panel.searchResults().isEmpty() && panel.searchString() == text; }));
        QTest::keyClick(panel.searchField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return panel.currentView() == QKHotKeyPanelController::View::Details; }));
    }

    // Destroyed in reverse order: the panel goes first, while its delegate and the vault it
    // searches still exist.
    TestVault vault;
    FakeDocument document;
    QKHotKeyPanelController panel;
};

TEST_F(HotKeyPanelTest, TypingFindsEntriesFavouritesFirstAndTheWindowGrowsDownwards)
{
    show();
    ASSERT_TRUE(settledAt(QKHotKeyPanelController::kHeightWithoutResults));
    // Read only once the first height is settled, so that the later comparisons see growth at the
    // bottom edge alone.
    const int top = panel.window()->geometry().top();

    type(QStringLiteral("alp"));
    ASSERT_TRUE(waitUntil([&] { return panel.searchResults().size() == 3; }));
    // The favourite first, then by name whatever the letter case.
    EXPECT_EQ(shownNames(), (QStringList{"Zeta Alp", "Alpha Mail", "alpine club"}));
    ASSERT_TRUE(settledAt(QKHotKeyPanelController::kHeightWithResults));
    EXPECT_EQ(panel.window()->geometry().top(), top);
    EXPECT_TRUE(panel.entriesTableView()->isVisible());

    // A text that finds nothing, then none at all: the window shrinks back to the field.
    type(QStringLiteral("zz"));
    // type() adds to what is there, so the field now holds "alpzz", which matches no entry.
    ASSERT_TRUE(settledAt(QKHotKeyPanelController::kHeightWithoutResults));
    EXPECT_TRUE(panel.searchResults().isEmpty());
    EXPECT_EQ(panel.window()->geometry().top(), top);
    EXPECT_FALSE(panel.entriesTableView()->isVisible());
}

TEST_F(HotKeyPanelTest, OnlyTheAnswerForTheLatestTextIsShown)
{
    show();
    // Searches queued behind a slow one on the database queue: typed further meanwhile.
    vault.manager.inQueueAsync([] { QThread::msleep(150); });
    type(QStringLiteral("alpha"));
    // Four Backspaces turn "alpha" into "a", so the last text finds more entries than the longer
    // ones before it.
    QTest::keyClick(panel.searchField(), Qt::Key_Backspace);
    QTest::keyClick(panel.searchField(), Qt::Key_Backspace);
    QTest::keyClick(panel.searchField(), Qt::Key_Backspace);
    QTest::keyClick(panel.searchField(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([&] { return panel.searchResults().size() == 3; }));
    // Gives answers that are still on their way time to arrive; one for "alpha" would now replace
    // the three entries.
    settle(300);
    EXPECT_EQ(panel.searchString(), QStringLiteral("a"));
    EXPECT_EQ(panel.searchResults().size(), 3) << shownNames().join(u',').toStdString();

    // An answer that comes after the text changed is dropped.
    QKHKPanelSearch search;
    QStringList answered;
    search.search(QStringLiteral("alpha"),
                  [&](const QKHKPanelSearch::Answer& a) { answered.append(a.text); });
    // No events are processed between the two calls, so the first answer has no chance to be
    // delivered before the second search begins.
    search.search(QStringLiteral("zeta"), [&](const QKHKPanelSearch::Answer& a) { answered.append(a.text); });
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty(); }));
    // Without this pause an "alpha" answer arriving after "zeta" would go unnoticed.
    settle(100);
    EXPECT_EQ(answered, QStringList{QStringLiteral("zeta")});
}

TEST_F(HotKeyPanelTest, ArrowsReturnAndTypingMoveBetweenTheResultsAndTheFields)
{
    show();
    type(QStringLiteral("alp"));
    ASSERT_TRUE(waitUntil([&] { return panel.searchResults().size() == 3; }));
    // The first row is selected without a key press, so two Downs reach the third row.
    EXPECT_EQ(panel.selectedResult()->name, QStringLiteral("Zeta Alp"));
    QTest::keyClick(panel.searchField(), Qt::Key_Down);
    QTest::keyClick(panel.searchField(), Qt::Key_Down);
    EXPECT_EQ(panel.selectedResult()->name, QStringLiteral("alpine club"));
    QTest::keyClick(panel.searchField(), Qt::Key_Down); // the last row: a beep, nothing moves
    EXPECT_EQ(panel.selectedResult()->name, QStringLiteral("alpine club"));
    QTest::keyClick(panel.searchField(), Qt::Key_Up);
    EXPECT_EQ(panel.selectedResult()->name, QStringLiteral("Alpha Mail"));

    QTest::keyClick(panel.searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return panel.currentView() == QKHotKeyPanelController::View::Details; }));
    // currentView() names the new view while the slide may still be running, so its end is checked
    // separately: the details at the origin and the results hidden.
    ASSERT_TRUE(waitUntil(
        [&] { return panel.detailsView()->pos() == QPoint(0, 0) && !panel.resultsView()->isVisible(); }));
    // One view left in the placeholder, row 0 selected, the keyboard in the fields.
    EXPECT_TRUE(panel.fieldsTableView()->hasFocus() || !QApplication::activeWindow());
    EXPECT_EQ(panel.selectedField()->value(), QStringLiteral("alpha@example.com"));
    EXPECT_EQ(panel.fieldsTableView()->numberOfRows(), 2);

    // A letter goes back to the search, with that letter and the caret after it.
    panel.fieldsTableView()->setFocus();
    QTest::keyClick(panel.fieldsTableView(), 'q');
    ASSERT_TRUE(waitUntil([&] { return panel.currentView() == QKHotKeyPanelController::View::Results; }));
    // The letter replaces the earlier "alp" and is not added to it.
    EXPECT_EQ(panel.searchField()->text(), QStringLiteral("q"));
    EXPECT_EQ(panel.searchField()->cursorPosition(), 1);
}

TEST_F(HotKeyPanelTest, CopyWorksOnASelectedFieldAndATwoStepFieldCopiesItsCodeNow)
{
    show();
    type(QStringLiteral("alp"));
    ASSERT_TRUE(waitUntil([&] { return panel.searchResults().size() == 3; }));
    // Entries are listed, but no field is selected yet, so there is nothing to copy.
    EXPECT_FALSE(panel.validateUserInterfaceItem(QStringLiteral("copy:")));

    QTest::keyClick(panel.searchField(), Qt::Key_Down);
    QTest::keyClick(panel.searchField(), Qt::Key_Down);
    QTest::keyClick(panel.searchField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return panel.currentView() == QKHotKeyPanelController::View::Details; }));
    panel.fieldsTableView()->setFocus();
    // The entry is alpine club, third in the list; its row 0 is the user name and row 1 the
    // two-step code.
    panel.fieldsTableView()->selectRow(1);
    ASSERT_TRUE(panel.validateUserInterfaceItem(QStringLiteral("copy:")));
    QTest::keySequence(panel.fieldsTableView(), QKeySequence::Copy);
    const QString code = currentTOTPCode(kTOTPSecret);
    // Only the length is compared while waiting, because the code itself changes with time.
    ASSERT_TRUE(waitUntil([&] { return Pasteboard::general().string().size() == code.size(); }));
    EXPECT_NE(Pasteboard::general().string(), kTOTPSecret);
    // If a new code begins after the one above was computed but before the copy lands, the
    // pasteboard holds the code computed now instead.
    EXPECT_TRUE(Pasteboard::general().string() == code ||
                Pasteboard::general().string() == currentTOTPCode(kTOTPSecret));

    // Backspace and the left arrow go back to the results.
    QTest::keyClick(panel.fieldsTableView(), Qt::Key_Left);
    EXPECT_TRUE(waitUntil([&] { return panel.currentView() == QKHotKeyPanelController::View::Results; }));
}

TEST_F(HotKeyPanelTest, PasswordsShowAsBulletsAndOnlyTheSelectedRowShowsItsHint)
{
    show();
    openDetailsOf(QStringLiteral("alpha"));
    // Made row by row: the e-mail address, then the password.
    const QList<QKHKFieldValueCellView*> cells =
        panel.fieldsTableView()->findChildren<QKHKFieldValueCellView*>();
    ASSERT_EQ(cells.size(), 2);
    ASSERT_TRUE(cells.at(1)->objectValue()->isPassword());
    EXPECT_FALSE(cells.at(1)->shownText().contains(QStringLiteral("alpha-secret")));
    EXPECT_EQ(cells.at(0)->shownText(), QStringLiteral("alpha@example.com"));

    panel.fieldsTableView()->setFocus();
    panel.fieldsTableView()->selectRow(0);
    // isHidden() tells the label's own state, whether or not the widgets around it are visible.
    ASSERT_TRUE(waitUntil([&] { return !cells.at(0)->commandLabel()->isHidden(); }));
    EXPECT_TRUE(cells.at(1)->commandLabel()->isHidden());
    panel.fieldsTableView()->selectRow(1);
    ASSERT_TRUE(waitUntil([&] { return !cells.at(1)->commandLabel()->isHidden(); }));
    EXPECT_TRUE(cells.at(0)->commandLabel()->isHidden());
}

TEST_F(HotKeyPanelTest, ReturnOnAWebAddressHidesThePanelAndOpensIt)
{
    // Has to exist before Return is pressed, since it keeps the list of what is opened.
    WorkspaceRecorder workspace;
    show();
    openDetailsOf(QStringLiteral("zeta"));
    panel.fieldsTableView()->setFocus();
    // The entry has a single field, and row 0 is selected when the details open, so no row is
    // chosen here.
    QTest::keyClick(panel.fieldsTableView(), Qt::Key_Return);
    // Not polled: the panel has to be hidden by the time the key press returns.
    EXPECT_FALSE(panel.window()->isVisible());
    ASSERT_EQ(workspace.opened().size(), 1);
    // A value without a scheme opens as the main window opens it.
    EXPECT_EQ(workspace.opened().first(),
              QKFieldWebsiteCellView::urlForAddress(QStringLiteral("example.org")));
}

TEST_F(HotKeyPanelTest, EditHandsTheSelectedEntryToTheMainWindow)
{
    show();
    openDetailsOf(QStringLiteral("zeta"));
    panel.fieldsTableView()->setFocus();
    QTest::keyClick(panel.fieldsTableView(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(document.edited.size(), 1);
    // The key of a search result is the same identifier that the delegate receives for editing.
    EXPECT_EQ(document.edited.first(), panel.selectedResult()->key);
}

TEST_F(HotKeyPanelTest, ALockDropsEverythingShownAndClosesThePanel)
{
    show();
    openDetailsOf(QStringLiteral("alpha"));
    // Set before the notification, so a panel that asks its delegate while handling it already
    // hears "locked".
    document.locked = true;
    // Nothing waits after this, so the panel has to be closed and emptied by the time post()
    // returns.
    NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_EQ(panel.currentView(), QKHotKeyPanelController::View::Login);
    EXPECT_TRUE(panel.searchResults().isEmpty());
    EXPECT_EQ(panel.fieldsTableView()->numberOfRows(), 0);
    EXPECT_TRUE(panel.searchField()->text().isEmpty());
}

TEST_F(HotKeyPanelTest, EscapeLosingTheKeyboardAndClosingHideThePanelAndRearmTheNextShow)
{
    show();
    QTest::keyClick(panel.searchField(), Qt::Key_Escape);
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_FALSE(panel.showWindowCalled());

    show();
    // Sent directly to the window, so the test does not depend on another window taking the
    // keyboard.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(panel.window(), &deactivate);
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_FALSE(panel.showWindowCalled());

    // Closed by a lock before it ever became the key window.
    show();
    panel.close();
    EXPECT_FALSE(panel.window()->isVisible());
    EXPECT_FALSE(panel.showWindowCalled());
}

TEST_F(HotKeyPanelTest, ALockedVaultUnlocksInThePanelAfterAWrongPasswordShakes)
{
    // Both halves of a locked vault: the closed database, which the password must really open, and
    // the delegate's flag, which decides the view.
    vault.manager.closeDatabase();
    document.locked = true;
    show();
    EXPECT_EQ(panel.currentView(), QKHotKeyPanelController::View::Login);
    ASSERT_TRUE(settledAt(QKHotKeyPanelController::kLoginHeight));

    // An empty password does nothing.
    QTest::keyClick(panel.passwordField(), Qt::Key_Return);
    // No spinner means that no attempt to unlock was started.
    EXPECT_FALSE(panel.progressSpinner()->isVisible());

    // A shake is seen as the window leaving this position and then returning to exactly the same
    // one.
    const QPoint origin = panel.window()->pos();
    QTest::keyClicks(panel.passwordField(), QStringLiteral("wrong"));
    QTest::keyClick(panel.passwordField(), Qt::Key_Return);
    // The longer limit leaves room for checking the password, which comes before the shake.
    ASSERT_TRUE(waitUntil([&] { return panel.window()->pos() != origin; }, 10000)) << "no shake";
    ASSERT_TRUE(waitUntil([&] { return panel.window()->pos() == origin; }));
    // The wrong password stays in the field so the user can correct it, which is why the test
    // clears it before typing the right one.
    EXPECT_EQ(panel.passwordField()->text(), QStringLiteral("wrong"));
    EXPECT_EQ(document.logins, 0);

    panel.passwordField()->clear();
    QTest::keyClicks(panel.passwordField(), QString::fromUtf8(vault.password.utf8()));
    QTest::keyClick(panel.passwordField(), Qt::Key_Return);
    // The delegate is told only after the right password; the failed attempt above left the count
    // at 0.
    ASSERT_TRUE(waitUntil([&] { return document.logins == 1; }, 10000));
    EXPECT_TRUE(vault.manager.isDatabaseUnlocked());
    EXPECT_EQ(panel.currentView(), QKHotKeyPanelController::View::Results);
    EXPECT_TRUE(panel.passwordField()->text().isEmpty());
    ASSERT_TRUE(settledAt(QKHotKeyPanelController::kHeightWithoutResults));
    // Shows that the search works on the database just opened, not only that the view changed.
    type(QStringLiteral("zeta"));
    EXPECT_TRUE(waitUntil([&] { return panel.searchResults().size() == 1; }));
}

TEST_F(HotKeyPanelTest, ASlideLeavesOnlyTheNewViewAndSwappingToTheCurrentViewChangesNothing)
{
    show();
    openDetailsOf(QStringLiteral("alpha"));
    // The old view is hidden when the slide is over, so the geometry below is the final one.
    ASSERT_TRUE(waitUntil([&] { return panel.resultsView()->isHidden(); }));
    EXPECT_TRUE(panel.detailsView()->isVisible());
    EXPECT_EQ(panel.detailsView()->geometry(), panel.placeholderView()->rect());
    EXPECT_TRUE(panel.loginView()->isHidden());

    panel.goBackToResults();
    ASSERT_TRUE(waitUntil([&] { return panel.detailsView()->isHidden(); }));
    EXPECT_EQ(panel.resultsView()->geometry(), panel.placeholderView()->rect());
    panel.goBackToResults(); // already there
    // Time for a slide that should not start: if one did, it would move the results view or bring
    // the details back.
    settle(300);
    EXPECT_TRUE(panel.detailsView()->isHidden());
    EXPECT_EQ(panel.resultsView()->geometry(), panel.placeholderView()->rect());
}

} // namespace
} // namespace rr
