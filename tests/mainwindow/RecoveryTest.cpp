/*
 * Drives the recovery of a damaged vault, both through the login window and by calling
 * QKDatabaseRecovery directly, and compares the files on disk before and after. damageVault
 * prepares the vault, scripted answers reply to the alerts, and expectRecoveredVault reads the
 * rebuilt vault back. The parameterised test lets one of three file moves fail in turn to check
 * that the files are put back. The vault's bytes are captured before recovery starts, and after
 * any damage is done, so a difference found later comes from the recovery itself.
 */
#include "frameworks/RAViroDezad/DataModel.h"
#include "mainwindow/QKDatabaseRecovery.h"
#include "mainwindow/QKLoginView.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/ModalResponse.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Built on the first call and kept, so the returned reference stays valid for the rest of the test
// program.
const SecureString& vaultPassword()
{
    static const SecureString password = SecureString::fromUtf8(FakeVaultDocument::kPassword);
    return password;
}

// A file that cannot be opened reads as an empty array, just like an empty one. Where it matters
// that a path is absent, the tests ask QFileInfo::exists instead.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Damage as an older or half-migrated vault shows it: the entries table with its columns in
// another order, and a tracking table gone.
void damageVault(FakeVaultDocument& document)
{
    VeilDBManager& manager = document.manager;
    // A failed ASSERT returns from this helper only, and it compiles only in a function that
    // returns void.
    ASSERT_TRUE(manager.openRurureruDatabaseWithPassword(vaultPassword()));
    QStringList columns;
    // Each table_info row holds the column's name at 1 and its type at 2. Prepending reverses the
    // order, so columns a, b, c come out as c, b, a. Constraints and defaults are not carried
    // over.
    for (const SQLRow& row : manager.rowsFor(QStringLiteral("PRAGMA table_info(entries);")))
        columns.prepend(row.value(1).toString() + QLatin1Char(' ') + row.value(2).toString());
    QStringList names;
    for (const QString& column : columns)
        names.append(column.section(QLatin1Char(' '), 0, 0));
    // With foreign keys on, dropping entries would first delete its rows, which could cascade to
    // or be refused by the tables that refer to them.
    manager.execute(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    manager.execute(QStringLiteral("CREATE TABLE entries_reordered (%1);").arg(columns.join(", ")));
    // The one list of names fills both places, so each value follows its column by name although
    // the two tables order their columns differently.
    manager.execute(
        QStringLiteral("INSERT INTO entries_reordered (%1) SELECT %1 FROM entries;").arg(names.join(", ")));
    manager.execute(QStringLiteral("DROP TABLE entries;"));
    // The name entries is free only after the drop above.
    manager.execute(QStringLiteral("ALTER TABLE entries_reordered RENAME TO entries;"));
    manager.execute(QStringLiteral("DROP TABLE touch_history;"));
    manager.reallyCloseDatabase();
}

// Opens the vault with the old password, which shows that the rebuilt file still accepts it, and
// closes it again so that a further recovery starts from a closed vault.
void expectRecoveredVault(FakeVaultDocument& document)
{
    ASSERT_TRUE(document.manager.openRurureruDatabaseWithPassword(vaultPassword()));
    QStringList names;
    for (const DMEntryPtr& entry : DMEntry::getEntries()) {
        entry->loadAssociations();
        names.append(entry->name());
        ASSERT_EQ(entry->fields().size(), 2);
        EXPECT_EQ(entry->category()->name(), "Banking");
    }
    names.sort();
    EXPECT_EQ(names, QStringList({"Current account", "Savings"}));
    // One row means that the table dropped by damageVault exists again.
    EXPECT_TRUE(document.manager.getScalar("SELECT count(*) FROM sqlite_master WHERE name = 'touch_history';")
                    .toInt() == 1);
    document.manager.closeDatabase();
}

// Hands the modifiers to the login view without real key events. Shift is held as well, so further
// modifiers must not get in the way.
void pressCtrlAlt(EditWindowController& controller)
{
    controller.loginView()->flagsChanged(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
}

TEST(Recovery, RebuildsADamagedVaultInItsPlace)
{
    MainWindowUnderTest window;
    damageVault(window.document);
    // Used for its paths only; the window runs the recovery.
    const QKDatabaseRecovery recovery(window.document.manager);
    const QString vaultPath = window.document.databasePath();
    const QByteArray damaged = contentsOf(vaultPath);

    // Answers are used in order: the second button is "Continue" in the question, the first closes
    // the closing message.
    AlertScript script({ModalResponse::SecondButton, ModalResponse::FirstButton});
    window.controller->activeMasterPasswordField()->setText(QString::fromUtf8(FakeVaultDocument::kPassword));
    pressCtrlAlt(*window.controller);
    window.controller->recoverDb();
    ASSERT_TRUE(waitUntil([&] { return script.shown().size() == 2; }, 20000));
    EXPECT_EQ(script.shown()[0].messageText,
              "Recreate new database by attempting to recover corrupt database");
    EXPECT_EQ(script.shown()[0].buttonTitles, QStringList({"Cancel", "Continue"}));
    EXPECT_EQ(script.shown()[1].messageText, "Created new database from corrupt db");

    EXPECT_EQ(contentsOf(recovery.corruptDatabasePath()), damaged);
    EXPECT_FALSE(QFileInfo::exists(recovery.newDatabasePath()));
    EXPECT_TRUE(window.controller->isShowingLoginView());
    EXPECT_TRUE(window.document.isLocked);
    EXPECT_FALSE(window.document.manager.isDatabaseUnlocked());
    // Comes after the checks for a locked vault, because it opens the database itself.
    expectRecoveredVault(window.document);

    // A second recovery replaces the older damaged copy.
    const QByteArray rebuilt = contentsOf(vaultPath);
    // The password and the held keys are not set again for this run.
    AlertScript again({ModalResponse::SecondButton, ModalResponse::FirstButton});
    window.controller->recoverDb();
    ASSERT_TRUE(waitUntil([&] { return again.shown().size() == 2; }, 20000));
    EXPECT_EQ(contentsOf(recovery.corruptDatabasePath()), rebuilt);
    EXPECT_FALSE(QFileInfo::exists(recovery.corruptDatabasePath() + ".previous"));
}

TEST(Recovery, AsksFirstAndOnlyWithCtrlAndAltHeld)
{
    MainWindowUnderTest window;
    const QString vaultPath = window.document.databasePath();
    const QByteArray original = contentsOf(vaultPath);
    window.controller->activeMasterPasswordField()->setText(QString::fromUtf8(FakeVaultDocument::kPassword));

    AlertScript script({ModalResponse::FirstButton});
    // Ctrl alone must not raise an alert, so the script's single answer is still there for the
    // next attempt.
    window.controller->loginView()->flagsChanged(Qt::ControlModifier);
    window.controller->recoverDb();
    EXPECT_TRUE(script.shown().isEmpty());

    pressCtrlAlt(*window.controller);
    window.controller->recoverDb();
    ASSERT_TRUE(waitUntil([&] { return script.remainingAnswers() == 0; }));
    // The condition is never met, so this runs out its time limit and gives an unwanted second
    // alert the chance to appear.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(script.shown().size(), 1); // Cancel: nothing more
    EXPECT_EQ(contentsOf(vaultPath), original);
}

TEST(Recovery, WrongPasswordTouchesNoFile)
{
    MainWindowUnderTest window;
    const QKDatabaseRecovery recovery(window.document.manager);
    const QString vaultPath = window.document.databasePath();
    const QByteArray original = contentsOf(vaultPath);
    window.controller->activeMasterPasswordField()->setText("not the password");

    AlertScript script({ModalResponse::SecondButton, ModalResponse::FirstButton});
    pressCtrlAlt(*window.controller);
    window.controller->recoverDb();
    ASSERT_TRUE(waitUntil([&] { return script.shown().size() == 2; }, 20000));
    // The password is judged after the user has agreed to continue, so this is the second alert.
    EXPECT_EQ(script.shown()[1].messageText, "Incorrect Password");
    EXPECT_EQ(contentsOf(vaultPath), original);
    EXPECT_FALSE(QFileInfo::exists(recovery.newDatabasePath()));
    EXPECT_FALSE(QFileInfo::exists(recovery.corruptDatabasePath()));
}

// The parameter is the number of the move that fails, counted from 1.
class RecoveryWithFailingMove : public ::testing::TestWithParam<int> {};

// Whichever move fails, the vault is back under its own name as it was, the older damaged
// copy is kept, and the new database is gone.
TEST_P(RecoveryWithFailingMove, LeavesEveryFileAsItWas)
{
    FakeVaultDocument document;
    document.createVault();
    damageVault(document);
    QKDatabaseRecovery recovery(document.manager);
    const QString vaultPath = document.databasePath();
    {
        // Gives the first move something to set aside. The block ends the file's life, so its
        // bytes are written out before recovery starts.
        QFile older(recovery.corruptDatabasePath());
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older damaged copy");
    }
    const QByteArray original = contentsOf(vaultPath);

    int moves = 0;
    const int failingMove = GetParam();
    recovery.setMoveItem([&](const QString& from, const QString& to, QString* reason) {
        // Calls made to undo earlier moves are counted too, but only the chosen one fails. With 2,
        // the first call succeeds, the second fails, and whatever is moved back afterwards
        // succeeds.
        if (++moves == failingMove) {
            if (reason)
                *reason = "No space left on device";
            return false;
        }
        // QFile::rename refuses an existing target, so that is removed first. The comma drops the
        // result of remove, so a missing target is no failure.
        return QFile::remove(to), QFile::rename(from, to);
    });
    const QKDatabaseRecovery::Outcome outcome = recovery.run(vaultPassword());

    EXPECT_EQ(outcome.result, QKDatabaseRecovery::Result::FileSwapFailed);
    EXPECT_TRUE(outcome.informativeText.contains("No space left on device"));
    EXPECT_EQ(contentsOf(vaultPath), original);
    EXPECT_EQ(contentsOf(recovery.corruptDatabasePath()), "an older damaged copy");
    EXPECT_FALSE(QFileInfo::exists(recovery.newDatabasePath()));
    EXPECT_FALSE(document.manager.isDatabaseUnlocked());
    EXPECT_TRUE(document.manager.openRurureruDatabaseWithPassword(vaultPassword()));
}

// 1: setting the older copy aside, 2: the vault to skein-corrupt.db, 3: the new database in.
INSTANTIATE_TEST_SUITE_P(Moves, RecoveryWithFailingMove, ::testing::Values(1, 2, 3));

} // namespace
} // namespace rr::test
