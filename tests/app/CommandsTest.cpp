/*
 * Runs the application's commands against an unlocked vault: opened files and links, menu items,
 * help pages, error alerts, entry editing and the password generator. The fixture replaces the
 * sync key importer and the cloud sign-in with functions that write to lists, so a test sees what
 * would have been handed on. Several tests move between lock() and login(), because requests that
 * arrive while locked are held and carried out after the next login. Menu tests find an action by
 * its command, validate it through the router and trigger it as a user would.
 */
#include "tests/app/UnlockedVault.h"

#include "app/QKApplicationCommands.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QVPasswordGeneratorPanelController.h"
#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/EditWindowController.h"
#include "platform/linux/ExternalEvents.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "uikit/QKMaskToggleView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace rr::test {
namespace {

const QString kPassword = QStringLiteral("correct horse");
// The host that sign-in links have to name. Links built from it are accepted, and the table of
// links further down varies it.
const QString kCloudHost = QStringLiteral("cloud.rurureru.org");

// Shares one unlocked vault between the delegate, the window and the lists. The replaced functions
// capture the fixture, so the lists hold what arrived in the current test.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(vault.open(kPassword));
        // Records the local path in place of an import, so the key files in these tests need no
        // valid content.
        delegate().setSyncKeyFileImporter([this](const QUrl& file) { imported << file.toLocalFile(); });
        // The first function tells whether this device has asked for a sign-in, the second
        // receives the token. Changing awaitingSignIn during a test therefore takes effect on the
        // next link.
        delegate().setCloudSignIn(
            {[this] { return awaitingSignIn; }, [this](const QString& token) { tokens << token; }});
    }

    AppDelegate& delegate() { return *vault.startup.delegate; }
    EditWindowController* window() { return vault.document()->editWindowController(); }
    // Places files in the fixture's own home directory, apart from the user's files.
    QString path(const QString& name) const { return vault.startup.home.path() + QLatin1Char('/') + name; }
    QString writeFile(const QString& name)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("first line\nsecond line\n");
        return path(name);
    }
    // Locking is finished only when the delegate is locked and the database is closed, so both are
    // waited for. The assertion leaves only this helper on failure, which is why callers wrap it
    // in ASSERT_NO_FATAL_FAILURE.
    void lock()
    {
        delegate().lockApplication();
        ASSERT_TRUE(
            waitUntil([&] { return delegate().isLocked() && !vault.manager().isDatabaseUnlocked(); }));
    }
    // Logs in through the window's password field, as a user would, and needs a locked
    // application. The wait covers both the lock state and the running login, and the short settle
    // lets work queued behind the login run before the caller checks it.
    void login()
    {
        window()->activeMasterPasswordField()->setText(kPassword);
        window()->login();
        ASSERT_TRUE(waitUntil([&] { return !delegate().isLocked() && !window()->loggingIn(); }, 20000));
        settle(50);
    }
    // Searches by command and not by title, so a changed menu text does not break the tests.
    // findChildren goes through submenus too; the result is null when no action has the command,
    // and callers check it where that would be unclear.
    QAction* menuItem(const char* command)
    {
        auto* main = qobject_cast<QMainWindow*>(window()->window());
        for (QAction* action : main->menuBar()->findChildren<QAction*>())
            if (CommandRouter::commandOf(action) == QLatin1String(command))
                return action;
        return nullptr;
    }

    UnlockedVault vault;
    QStringList imported, tokens;
    // True by default, so a link signs in without a question unless a test says otherwise.
    bool awaitingSignIn = true;
};

TEST_F(Commands, SecondStartHandsAUrlASignInLinkAndASyncKeyFileToTheRunningOne)
{
    ExternalEvents events(QStringLiteral("Rurureru"));
    ASSERT_EQ(events.listen(), ExternalEvents::ListenOutcome::Listening);
    delegate().connectExternalEvents(events);
    QUrl answered;
    // expectURL returns the state that the answer has to carry. It goes into the address below,
    // which lets the session match the incoming address to this callback.
    const QString state = QVSession::sharedSession().sessionClient().expectURL(
        QStringLiteral("authorized"), [&](const QUrl& url) { answered = url; });
    const QString url = QStringLiteral("rurureru://authorized?state=%1&code=42").arg(state);
    // The token is given twice on purpose, to fix which of the two counts.
    const QString link = QStringLiteral("https://%1/magic-link/email?token=one&token=two").arg(kCloudHost);
    const QString key = writeFile("device.synckey");

    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The second process gets the same home as this one, so both belong to the same installation.
    // The offscreen platform lets it start without a display.
    environment.insert("RURURERU_HOME", vault.startup.home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    // One start carries three kinds of request, so the test also shows that each argument is
    // sorted to its own receiver.
    second.start(RURURERU_PROGRAM, {url, link, key});
    ASSERT_TRUE(second.waitForStarted());
    // The second start only hands over and ends, while the event loop here takes the requests.
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    // The process may have ended before its requests are handled here, so the arrivals are waited
    // for separately.
    ASSERT_TRUE(waitUntil([&] { return !answered.isEmpty() && !imported.isEmpty() && !tokens.isEmpty(); }));
    EXPECT_EQ(answered, QUrl(url));
    EXPECT_EQ(imported, QStringList{key});
    EXPECT_EQ(tokens, QStringList{"two"}) << "the last token of the link";
    // The vault is unlocked, so the requests are carried out at once and nothing may remain held
    // for a later login.
    EXPECT_TRUE(delegate().openFileRequestURL().isEmpty());
    EXPECT_TRUE(delegate().magicLinkToken().isEmpty());
}

TEST_F(Commands, OnlyRegularSyncKeyFilesAreAccepted)
{
    // The folder, the link and the pipe all carry the right suffix, so they can be refused only
    // for what they are and not for their names.
    QDir(vault.startup.home.path()).mkdir("folder.synckey");
    const QString regular = writeFile("device.synckey");
    // The link points to the very file that is accepted under its own path, which shows that the
    // link itself is refused and not followed.
    ASSERT_EQ(::symlink(QFile::encodeName(regular).constData(),
                        QFile::encodeName(path("link.synckey")).constData()),
              0);
    // Opening a FIFO for reading blocks until a writer appears. The file type therefore has to be
    // checked before any attempt to open it, or this case would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.synckey")).constData(), 0600), 0);
    const struct {
        QString path;
        bool accepted;
    } cases[] = {
        {writeFile("device.txt"), false}, {path("missing.synckey"), false}, {path("folder.synckey"), false},
        {path("link.synckey"), false},    {path("pipe.synckey"), false},    {regular, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Cleared for each case, so a refused path must leave the list empty and the accepted one
        // must appear exactly once.
        imported.clear();
        EXPECT_EQ(delegate().openFile(c.path), c.accepted);
        EXPECT_EQ(imported, c.accepted ? QStringList{c.path} : QStringList{});
    }
}

TEST_F(Commands, SyncKeyFileAndSignInLinkArrivingWhileLockedWaitForTheNextLogin)
{
    ASSERT_NO_FATAL_FAILURE(lock());
    const QString key = writeFile("later.synckey");
    // True means accepted, not imported: the file is held while the application is locked.
    EXPECT_TRUE(delegate().openFile(key));
    EXPECT_TRUE(
        delegate().continueUserActivity(QUrl("https://" + kCloudHost + "/magic-link/email?token=held")));
    // Gives a wrong early import or sign-in time to show up before the lists are checked.
    settle();
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_TRUE(tokens.isEmpty());
    ASSERT_NO_FATAL_FAILURE(login());
    EXPECT_EQ(imported, QStringList{key});
    EXPECT_EQ(tokens, QStringList{"held"});
    // Taken once.
    lock();
    // A second lock and login must not repeat the requests, so the counts stay at one.
    login();
    EXPECT_EQ(imported.size(), 1);
    EXPECT_EQ(tokens.size(), 1);
}

TEST_F(Commands, SignInLinksAreTakenOnlyFromTheCloudAndAnUnaskedOneNeedsTheUser)
{
    // Scheme, host and path must all match, with the host compared regardless of case. One host
    // merely begins with the right name and is refused. A link without a token is still accepted
    // as a sign-in link, but hands on no token.
    const struct {
        const char* url;
        bool accepted;
        QStringList tokens;
    } cases[] = {
        {"https://cloud.rurureru.org/magic-link/email?token=abc", true, {"abc"}},
        {"https://CLOUD.rurureru.org/magic-link/email?token=abc", true, {"abc"}},
        {"https://cloud.rurureru.org/magic-link/email", true, {}},
        {"http://cloud.rurureru.org/magic-link/email?token=abc", false, {}},
        {"https://cloud.rurureru.org.evil.example/magic-link/email?token=abc", false, {}},
        {"https://evil.example/magic-link/email?token=abc", false, {}},
        {"https://cloud.rurureru.org/magic-link/phone?token=abc", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        tokens.clear();
        EXPECT_EQ(delegate().continueUserActivity(QUrl(c.url)), c.accepted);
        EXPECT_EQ(tokens, c.tokens);
    }
    EXPECT_TRUE(vault.startup.alerts.shown().isEmpty()) << "a link this device asked for signs in silently";

    // From here on the device has not asked for a sign-in, so the same kind of link must first
    // bring up a question.
    awaitingSignIn = false;
    // The second button comes first and must hand on nothing; the first button then passes the
    // token x. The link counts as accepted both times, since refusing the sign-in does not make it
    // an unknown address.
    for (const int answer : {ModalResponse::SecondButton, ModalResponse::FirstButton}) {
        tokens.clear();
        AlertScript script{answer};
        EXPECT_TRUE(
            delegate().continueUserActivity(QUrl("https://" + kCloudHost + "/magic-link/email?token=x")));
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown().first().messageText, "Sign in to Rurureru Cloud?");
        EXPECT_EQ(tokens, answer == ModalResponse::FirstButton ? QStringList{"x"} : QStringList{});
    }
}

TEST_F(Commands, RulesOfTheApplicationMenu)
{
    using State = QKApplicationCommandState;
    // Each state sets only the flags it names and leaves the others at their defaults, so a case
    // shows the effect of those flags alone.
    const State idle;
    const State locked{.locked = true};
    const State syncing{.syncInProgress = true};
    const State blocked{.sessionBlocksDatabaseOperations = true};
    const State keyed{.hasSyncKey = true};
    const State lockedKeyed{.locked = true, .hasSyncKey = true};
    const State largeChangeset{.applyingLargeChangeset = true};
    const State blocking{.blockingOperation = true};
    // Enabled and hidden are separate answers. With a sync key, backupSyncKey is enabled and
    // setupSyncKey is hidden; without one, backupSyncKey stays visible but disabled. While locked,
    // setupSyncKey is hidden even though no key exists.
    const struct {
        const char* command;
        State state;
        bool enabled;
        bool hidden;
    } cases[] = {
        {"emailSupport", locked, true, false},
        {"showMainWindow", locked, true, false},
        {"dismissLoginSheetAndQuit", locked, true, false},
        {"toggleApplicationLock", idle, true, false},
        {"toggleApplicationLock", locked, false, false},
        {"changePassword", idle, true, false},
        {"changePassword", locked, false, false},
        {"backupSyncKey", idle, false, false},
        {"backupSyncKey", keyed, true, false},
        {"backupSyncKey", lockedKeyed, false, false},
        {"setupSyncKey", idle, true, false},
        {"setupSyncKey", keyed, false, true},
        {"setupSyncKey", locked, false, true},
        // During a sync only the help pages and a few windows stay; Lock and Quit only while the
        // session blocks database work.
        {"showRurureruDocumentation", syncing, true, false},
        {"dismissLoginSheetAndQuit", syncing, false, false},
        {"toggleApplicationLock", syncing, false, false},
        {"changePassword", syncing, false, false},
        {"dismissLoginSheetAndQuit", blocked, true, false},
        {"toggleApplicationLock", blocked, true, false},
        {"changePassword", blocked, false, false},
        {"emailSupport", largeChangeset, false, false},
        {"emailSupport", blocking, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command));
        // The rules depend only on the command and the given state, so they can be tested without
        // bringing the application into that state.
        const ValidationState answer = QKApplicationCommands::validateMenuItem(c.command, c.state);
        EXPECT_EQ(answer.enabled, c.enabled);
        EXPECT_EQ(answer.hidden, c.hidden);
    }
    // This check takes no command: one answer for the state covers user interface items in
    // general.
    EXPECT_TRUE(QKApplicationCommands::validateUserInterfaceItem(idle));
    EXPECT_FALSE(QKApplicationCommands::validateUserInterfaceItem(locked));
    EXPECT_FALSE(QKApplicationCommands::validateUserInterfaceItem(largeChangeset));
}

TEST_F(Commands, MenuItemsLockQuitAndChangeThePassword)
{
    // As when the user opens a menu of the main window.
    window()->window()->show();
    QApplication::setActiveWindow(window()->window());
    for (const char* command : {"changePassword", "toggleApplicationLock", "dismissLoginSheetAndQuit"}) {
        QAction* action = menuItem(command);
        ASSERT_TRUE(action) << command;
        // An action keeps its enabled state until it is validated again, so validation has to come
        // before the check and once more after the lock.
        CommandRouter::shared().validateAction(action);
        EXPECT_TRUE(action->isEnabled()) << command;
    }
    EXPECT_EQ(menuItem("dismissLoginSheetAndQuit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    menuItem("changePassword")->trigger();
    EXPECT_TRUE(vault.document()->passwordResetController()->sheet()->isVisible());
    // The password sheet is closed again before the next command, so the lock is tested without
    // it.
    vault.document()->passwordResetController()->cancel();

    menuItem("toggleApplicationLock")->trigger();
    ASSERT_TRUE(waitUntil([&] { return delegate().isLocked() && !vault.manager().isDatabaseUnlocked(); }));
    for (const char* command : {"changePassword", "toggleApplicationLock"}) {
        CommandRouter::shared().validateAction(menuItem(command));
        EXPECT_FALSE(menuItem(command)->isEnabled()) << command << " while locked";
    }

    // Quit goes through the termination request, which answers at once with nothing edited.
    menuItem("dismissLoginSheetAndQuit")->trigger();
    // The fixture counts the request and keeps the exit code, so the test process goes on running
    // and can check both.
    EXPECT_EQ(vault.startup.termination.requests, 1);
    EXPECT_EQ(vault.startup.termination.lastExitCode, 0);
}

TEST_F(Commands, HelpCommandsOpenTheirPagesAndSupportGetsANewEmail)
{
    // Has to exist before the first command is triggered, because it records what would otherwise
    // be opened on the desktop.
    WorkspaceRecorder recorder;
    // The order matters: the recorded addresses are compared by position with the six pages below,
    // and the support mail comes last as the seventh.
    for (const char* command :
         {"showRurureruDocumentation", "showGettingStarted", "joinMailingList", "showHelpKeyboardShortcts",
          "openCommunityForum", "openPrivacyPolicyURL", "emailSupport"}) {
        ASSERT_TRUE(menuItem(command)) << command;
        menuItem(command)->trigger();
    }
    ASSERT_EQ(recorder.opened().size(), 7);
    const QStringList pages{
        "https://rurureru.example/help/",       "https://rurureru.example/help/getting-started/",
        "https://rurureru.example/newsletter/", "https://rurureru.example/help/keyboard-shortcuts/",
        "https://rurureru.example/forum/",      "https://rurureru.example/privacy/"};
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(recorder.opened().at(i), QUrl(pages.at(i)));
    const QUrl mail = recorder.opened().last();
    EXPECT_EQ(mail.scheme(), "mailto");
    EXPECT_EQ(mail.path(), "support@rurureru.example");
    // FullyDecoded turns the percent codes of the mail address back into text, so the line breaks
    // and spaces of the body can be compared directly.
    const QList<QPair<QString, QString>> items = QUrlQuery(mail).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0), qMakePair(QString("subject"), QString("Rurureru for Linux Support")));
    EXPECT_EQ(items.at(1).first, "body");
    // The body begins with two line breaks, which leave room for the user's own words above the
    // version details.
    EXPECT_TRUE(items.at(1).second.startsWith("\n\nRurureru for Linux "));
    // The schema number is written out here, so this line has to change together with the number
    // in the mail.
    EXPECT_TRUE(items.at(1).second.endsWith(" schema 31"));
}

TEST_F(Commands, AlertForAnErrorFallsBackToTheSupportAddress)
{
    // The text comes from the description, then from the recovery suggestion if there is none, and
    // last from a fixed sentence with the support address. The title falls back on its own: the
    // third error has no title and gets the general one.
    const struct {
        Error error;
        const char* title;
        const char* text;
    } cases[] = {
        {Error("test", 4, "Sign-in failed", "The code has expired."), "Sign-in failed",
         "The code has expired."},
        {Error("test", 4, "Sign-in failed", {}, {{Alert::RecoverySuggestionKey, "Ask for a new code."}}),
         "Sign-in failed", "Ask for a new code."},
        {Error("test", 4, {}), "Rurureru Cloud Error",
         "No additional information provided, please contact support@rurureru.example"},
    };
    for (const auto& c : cases) {
        // A new script for each case, so exactly one alert is counted per error.
        AlertScript script;
        delegate().presentAlertForError(c.error);
        ASSERT_EQ(script.shown().size(), 1);
        EXPECT_EQ(script.shown().first().style, Alert::Style::Critical);
        EXPECT_EQ(script.shown().first().messageText, c.title);
        EXPECT_EQ(script.shown().first().informativeText, c.text);
    }
}

TEST_F(Commands, EditingAnEntryByItsKeyWaitsForTheLoginWhenLocked)
{
    const QString key = vault.addEntry("Bank");
    auto category = DMCategory::create(QStringLiteral("Banking"));
    category->save();
    DMEntryPtr entry = DMEntry::entryWithKey(key);
    entry->setCategory(category);
    entry->save();
    // The entry was changed through the model and not through the window, so the document has to
    // load its data again before the window can select it.
    vault.document()->loadData();
    ASSERT_NO_FATAL_FAILURE(lock());
    // While locked the key is only remembered in the document, and the window is brought up so
    // that the user can log in.
    delegate().editEntryWithGUID(key);
    EXPECT_EQ(vault.document()->editEntryAfterLogin(), key);
    EXPECT_TRUE(window()->window()->isVisible());
    ASSERT_NO_FATAL_FAILURE(login());
    ASSERT_TRUE(waitUntil([&] { return window()->isEditing(); }));
    ASSERT_TRUE(window()->selectedEntry());
    EXPECT_EQ(window()->selectedEntry()->key(), key);
    // The remembered key is cleared once it has been used, so a later login does not open the
    // entry again.
    EXPECT_TRUE(vault.document()->editEntryAfterLogin().isEmpty());
}

TEST_F(Commands, GeneratorCopiesWhenNothingIsEditedAndTheLockClosesIt)
{
    window()->window()->show();
    // The command is validated as for a menu of the active window, so the main window is shown and
    // made active first.
    QApplication::setActiveWindow(window()->window());
    QAction* action = menuItem("showPasswordGenerator");
    ASSERT_TRUE(action);
    CommandRouter::shared().validateAction(action);
    EXPECT_TRUE(action->isEnabled());
    action->trigger();

    QVPasswordGeneratorPanelController* panel = vault.document()->passwordGeneratorController();
    ASSERT_TRUE(panel->isWindowLoaded() && panel->window()->isVisible());
    EXPECT_EQ(panel->window()->windowTitle(), QStringLiteral("Password Generator"));
    // No field is being edited, so there is nothing to choose into, and the same button copies the
    // suggestion to the pasteboard.
    EXPECT_FALSE(panel->enableChooseSuggestion());
    panel->chooseButton()->click();
    EXPECT_TRUE(waitUntil([&] { return Pasteboard::general().string() == panel->suggestion(); }));
    // Copying leaves the panel open, unlike choosing into a field, which closes it.
    EXPECT_TRUE(panel->window()->isVisible());

    ASSERT_NO_FATAL_FAILURE(lock());
    EXPECT_TRUE(waitUntil([&] { return !panel->window()->isVisible(); }));
    // The lock hides the window but keeps the controller, so the same pointer must come back.
    EXPECT_EQ(vault.document()->passwordGeneratorController(), panel) << "kept with its settings";
}

TEST_F(Commands, GeneratorChoosesIntoTheFieldBeingEditedAndCloses)
{
    const QString key = vault.addEntry("Shop");
    auto category = DMCategory::create(QStringLiteral("Shopping"));
    category->save();
    DMEntryPtr entry = DMEntry::entryWithKey(key);
    entry->setCategory(category);
    entry->save();
    vault.document()->loadData();
    delegate().editEntryWithGUID(key);
    ASSERT_TRUE(waitUntil([&] { return window()->isEditing(); }));
    // The generator needs a target, so a field is selected before the panel is opened. The field
    // object is kept to read its value afterwards.
    window()->entryViewController()->fieldsView()->selectRow(0);
    const DMFieldPtr field = window()->entryViewController()->selectedField();
    ASSERT_TRUE(field);

    vault.document()->showPasswordGenerator();
    QVPasswordGeneratorPanelController* panel = vault.document()->passwordGeneratorController();
    // With a field being edited the button changes its title, which tells the user that the
    // password goes into the field.
    EXPECT_EQ(panel->chooseButton()->text(), QStringLiteral("Choose Suggestion"));
    // Read before the click, so the comparison does not depend on what the panel holds after it
    // has closed.
    const QString suggestion = panel->suggestion();
    ASSERT_FALSE(suggestion.isEmpty());
    panel->chooseButton()->click();
    // The value is checked without waiting, so the click has to write it into the field directly.
    EXPECT_EQ(field->value(), suggestion);
    EXPECT_FALSE(panel->window()->isVisible());
}

} // namespace
} // namespace rr::test
