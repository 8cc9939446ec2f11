/*
 * Drives a real main window over a fake vault document and checks both what the window shows and
 * what it reported to the document. Each test builds its own MainWindowUnderTest, which starts
 * with a closed vault on disk and the login view showing, so no test depends on another. Passwords
 * go in through loginWith, which waits until the attempt has ended; the expectations after it can
 * therefore read the controller and the document directly.
 */
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "mainwindow/QKLoginView.h"
#include "tests/mainwindow/MainWindowFixture.h"
#include "uikit/QKButton.h"
#include "uikit/QKMaskToggleView.h"
#include "uikit/QKSpinner.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// One row of the login table. The name becomes the end of the test's name, so it must be unique
// and hold only letters, digits or underscores. An empty errorLine means that the label has no
// text and is also hidden.
struct LoginCase {
    const char* name;
    QString password;
    bool unlocks;
    QString errorLine;
};

class LoginWithPassword : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginWithPassword, UnlocksOnlyWithTheMasterPassword)
{
    const LoginCase& c = GetParam();
    MainWindowUnderTest window;
    EditWindowController& controller = *window.controller;
    ASSERT_TRUE(controller.isShowingLoginView());
    // The fake starts with isLocked false, so true here has to come from a setIsLocked call made
    // while the window was set up.
    EXPECT_TRUE(window.document.isLocked);

    window.loginWith(c.password);

    // One flag settles these four checks: "Right" expects an open database, one completion and no
    // login view, while "Wrong" and "Empty" expect a closed database, no completion and the login
    // view still up.
    EXPECT_EQ(window.document.manager.isDatabaseUnlocked(), c.unlocks);
    EXPECT_EQ(window.document.loginCompletions, c.unlocks ? 1 : 0);
    EXPECT_EQ(controller.isShowingLoginView(), !c.unlocks);
    EXPECT_EQ(window.document.isLocked, !c.unlocks);
    EXPECT_EQ(controller.loginErrorLabel()->text(), c.errorLine);
    // isVisibleTo ignores whether the login view itself is hidden, so an error line left behind
    // would be noticed even after a successful unlock.
    EXPECT_EQ(controller.loginErrorLabel()->isVisibleTo(controller.loginView()), !c.errorLine.isEmpty());
    // Whatever the outcome, the controls must be usable again and the spinner stopped once the
    // attempt is over.
    EXPECT_TRUE(controller.activeMasterPasswordField()->isEnabled());
    EXPECT_TRUE(controller.loginButton()->isEnabled());
    EXPECT_FALSE(controller.loginSpinner()->isAnimating());
    if (c.unlocks) {
        // Recorded inside loginComplete, so it proves that the database was already open when the
        // document was told, not merely by now.
        EXPECT_TRUE(window.document.unlockedAtLoginComplete);
        EXPECT_TRUE(controller.activeMasterPasswordField()->text().isEmpty());
    } else {
        // The user can try again at once.
        window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        EXPECT_FALSE(controller.isShowingLoginView());
    }
}

// The wrong password is the right one with "!" added, so a check that compared only the beginning
// would fail here.
INSTANTIATE_TEST_SUITE_P(Passwords, LoginWithPassword,
                         ::testing::Values(LoginCase{"Right", QString::fromUtf8(FakeVaultDocument::kPassword),
                                                     true, QString()},
                                           LoginCase{"Wrong", QStringLiteral("correct horse battery!"), false,
                                                     QStringLiteral("Invalid password, please try again")},
                                           // An empty field starts nothing and changes nothing on the screen.
                                           LoginCase{"Empty", QString(), false, QString()}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Login, AVaultThatCannotBeReadIsNotCalledAWrongPassword)
{
    MainWindowUnderTest window;
    // The file the engine reads is a folder now: reading it fails, as with no descriptors left.
    const QString path = window.document.databasePath();
    // The vault is moved aside, not deleted, because the same file has to open later. This must
    // precede mkdir, which cannot create a folder where a file has that name.
    ASSERT_TRUE(QFile::rename(path, path + QStringLiteral(".aside")));
    ASSERT_TRUE(QDir().mkdir(path));

    // The password is correct, so the error text can only be about the file.
    window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
    EXPECT_TRUE(window.controller->isShowingLoginView());
    EXPECT_EQ(window.controller->loginErrorLabel()->text(),
              QStringLiteral("The vault file could not be read or written."));

    // The folder has to go first, since QFile::rename does not overwrite an existing path. rmdir
    // removes only empty folders, so this also shows that the failed login left nothing inside.
    ASSERT_TRUE(QDir().rmdir(path));
    ASSERT_TRUE(QFile::rename(path + QStringLiteral(".aside"), path));
    window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
    EXPECT_FALSE(window.controller->isShowingLoginView());
}

TEST(Login, ShownInClearIsMaskedAgainFirst)
{
    MainWindowUnderTest window;
    // The assertion after the toggle makes sure the password really is in clear; otherwise the
    // final checks would pass without anything having been masked again.
    window.controller->togglePasswordMask();
    ASSERT_FALSE(window.controller->loginPasswordField()->isMasked());
    window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
    EXPECT_TRUE(window.controller->loginPasswordField()->isMasked());
    EXPECT_EQ(window.controller->activeMasterPasswordField()->echoMode(), QLineEdit::Password);
}

TEST(Login, NoFingerprintButtonWithoutAReader)
{
    MainWindowUnderTest window;
    EXPECT_FALSE(window.controller->biometryLoginButton()->isVisibleTo(window.controller->loginView()));
    EXPECT_FALSE(window.controller->biometryLoginButton()->isEnabled());
}

TEST(MainWindow, ShowsTheVaultAfterUnlockAndForgetsItOnLock)
{
    MainWindowUnderTest window;
    EditWindowController& controller = *window.controller;
    window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
    ASSERT_FALSE(controller.isShowingLoginView());

    // Fixed rows, the heading, then the categories by name.
    QAbstractItemModel* sources = controller.categoriesView()->model();
    // kFirstCategoryRow is both the index of the first category and the number of rows above it,
    // so one category makes the count one higher.
    ASSERT_EQ(sources->rowCount(), EditWindowController::kFirstCategoryRow + 1);
    EXPECT_EQ(sources->index(EditWindowController::kFirstCategoryRow, 0).data().toString(), "Banking");
    controller.selectCategory(EditWindowController::kFirstCategoryRow);
    // The fixture saves "Savings" before "Current account", so finding the latter in row 0 shows
    // that the list does not follow creation order. Selecting the category has also selected that
    // entry.
    ASSERT_EQ(controller.entriesView()->model()->rowCount(), 2);
    EXPECT_EQ(controller.entriesView()->model()->index(0, 0).data().toString(), "Current account");
    ASSERT_TRUE(controller.selectedEntry());
    EXPECT_EQ(controller.selectedEntry()->name(), "Current account");
    EXPECT_TRUE(controller.canEditEntry());

    // The detail pane shows the fields, the password masked.
    QKFieldsTableView* fields = controller.entryViewController()->fieldsView();
    ASSERT_EQ(fields->numberOfRows(), 2);
    EXPECT_EQ(fields->cellView(0, 1)->shownText(), "jo");
    // Only the plain text is ruled out, which leaves the look of the mask free to change.
    EXPECT_NE(fields->cellView(1, 1)->shownText(), "s3cret-two");

    controller.selectEntry(controller.entries().at(1));
    EXPECT_EQ(controller.selectedEntry()->name(), "Savings");

    // The database is closed before the window locks, so lockWindow has to clear its lists and
    // detail pane without an open vault to read from.
    window.document.manager.closeDatabase();
    controller.lockWindow();
    EXPECT_TRUE(controller.isShowingLoginView());
    EXPECT_TRUE(window.document.isLocked);
    EXPECT_TRUE(controller.categories().isEmpty());
    EXPECT_TRUE(controller.entries().isEmpty());
    EXPECT_FALSE(controller.selectedEntry());
    EXPECT_FALSE(controller.entryViewController()->entry());
    // Only the fixed rows are left.
    EXPECT_EQ(controller.categoriesView()->model()->rowCount(), EditWindowController::kFirstCategoryRow);
}

TEST(MainWindow, TitleIsAlwaysTheApplicationName)
{
    MainWindowUnderTest window;
    EXPECT_EQ(window.controller->window()->windowTitle(), "Rurureru");
    // The document's own name is passed in and must not show up in the title.
    EXPECT_EQ(EditWindowController::windowTitleForDocumentDisplayName("Other.skein"), "Rurureru");
}

TEST(MainWindow, ScreenshotsOfTheLockScreenAndTheUnlockedWindow)
{
    MainWindowUnderTest window;
    const QString folder = artifactDirectory() + QStringLiteral("/mainwindow");
    ASSERT_TRUE(QDir().mkpath(folder));
    QWidget* shown = window.controller->window();
    // The condition never holds, so this waits out its whole limit before the picture is taken.
    // The images are only saved, not compared with anything.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(shown->grab().save(folder + QStringLiteral("/lock-screen.png")));

    window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
    window.controller->selectCategory(EditWindowController::kFirstCategoryRow);
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(shown->grab().save(folder + QStringLiteral("/unlocked-window.png")));
}

} // namespace
} // namespace rr::test
