// Backups, compaction, the integrity check and the database information sheet, driven through
// the vault document as the menu commands drive them.
#include "tests/app/StartupFixture.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"

#include "app/AppKeys.h"
#include "app/BackupSheetController.h"
#include "app/GetInfoWindowController.h"
#include "app/QKCompactDatabaseWindowController.h"
#include "app/QKIntegrityCheckWindow.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/VeilDB/VeilTesting.h"
#include "mainwindow/EditWindowController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <mutex>

namespace rr::test {
namespace {

QStringList namesOf(const QList<QKBackupNode*>& nodes)
{
    QStringList names;
    for (const QKBackupNode* node : nodes)
        names << node->name();
    return names;
}

// Lists hidden entries and folders too, so a stray temporary file shows up in a comparison. The
// fixed name order lets two listings be compared directly.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The content is no real vault, which is enough where only the listing of names is tested. A
// failed assertion here leaves this helper but not the test that called it.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// The vault's entries as (key, name) rows, in key order.
QStringList entryRows(VeilDBManager& manager)
{
    QStringList rows;
    for (const SQLRow& row : manager.rowsFor(QStringLiteral("SELECT id, name FROM entries ORDER BY id")))
        rows << row.value(0).toString() + QLatin1Char('|') + row.value(1).toString();
    return rows;
}

// Reads a vault file through a connection of its own, so the result comes from that file and not
// from the document's open database. It uses EXPECT because ASSERT cannot return from a function
// with a result; a file that does not open gives an empty list along with the failure.
QStringList entryRowsOfFile(const QString& path, const QString& password)
{
    VeilDBManager reader{QUrl::fromLocalFile(path)};
    Error error;
    EXPECT_TRUE(reader.openRurureruDatabaseWithPassword(SecureString::fromQString(password), &error))
        << error.fullText().toStdString();
    QStringList rows = reader.isDatabaseUnlocked() ? entryRows(reader) : QStringList();
    reader.reallyCloseDatabase();
    return rows;
}

// An unlocked vault with its main window, and a backup folder of its own.
class MaintenanceTest : public ::testing::Test {
  protected:
    MaintenanceTest()
    {
        startup.createAndUnlock(kPassword);
        startup.document()->loadData();
        backupFolder = startup.home.path() + QStringLiteral("/My Backups");
        UserDefaults::standardUserDefaults().setObject(backupFolder, QKBackupPathPreferenceKey);
        startup.document()->editWindowController()->window()->resize(960, 640);
        startup.document()->editWindowController()->window()->show();
    }

    QKDocument& document() { return *startup.document(); }
    VeilDBManager& manager() { return document().veilDBManager(); }
    BackupSheetController& backups() { return *document().backupSheetController(); }
    QWidget* mainWindow() { return document().windowForSheet(); }

    // Saves an entry in the first category, so the document must have loaded at least one. The
    // note is optional and mostly serves to give a record a known bulk.
    DMEntryPtr addEntry(const QString& name, const QString& note = {})
    {
        auto entry = DMEntry::create();
        entry->setName(name);
        entry->setCategory(document().categories().first());
        entry->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Username")), name + "-user"));
        if (!note.isEmpty())
            entry->addFieldObject(DMField::create(DMType::typeWithName(QStringLiteral("Note")), note));
        entry->save();
        return entry;
    }

    // Sheets can appear after the call that asks for them, so this polls. It returns null when the
    // wait runs out, and callers have to check for that.
    QDialog* sheetOn(QWidget* window)
    {
        QDialog* sheet = nullptr;
        waitUntil([&] { return (sheet = SheetManager::shared().attachedSheet(window)) != nullptr; });
        return sheet;
    }

    // Answers the password prompt of a revert with the text given.
    void answerPasswordPrompt(const QString& password)
    {
        // The prompt hangs on the backup sheet, not on the main window, so that is the parent to
        // search. The object name tells it from the rename prompt, which is a QInputDialog as
        // well.
        auto* prompt = qobject_cast<QInputDialog*>(sheetOn(backups().sheet()));
        ASSERT_NE(prompt, nullptr);
        ASSERT_EQ(prompt->objectName(), QStringLiteral("backupPasswordSheet"));
        prompt->setTextValue(password);
        prompt->accept();
    }

    // The log line marks the end of the revert, so the capture must exist before the revert starts
    // or the line could be missed. Afterwards the vault has to be closed with no password kept,
    // which is why callers open it again by hand.
    void waitForRevertToFinish(LogCapture& log)
    {
        ASSERT_TRUE(
            waitUntil([&] { return log.contains(QStringLiteral("Database reverted to backup")); }, 10000));
        ASSERT_TRUE(startup.delegate->isLocked());
        EXPECT_FALSE(manager().isDatabaseUnlocked());
        EXPECT_FALSE(manager().hasCachedPassword());
    }

    static inline const QString kPassword = QStringLiteral("correct horse");
    StartupFixture startup;
    QString backupFolder;
};

TEST_F(MaintenanceTest, ListsOnlyVisibleDbFilesNewestNameFirstFromAPathOrBookmarkData)
{
    // Of the seven items made here three may be listed. The folder, the text file, the hidden file
    // and the one with the upper-case extension drop out, although three of those four look like
    // databases by name.
    ASSERT_TRUE(QDir().mkpath(backupFolder + "/folder.db"));
    for (const char* name : {"Rurureru 2026-01-02 10.00.00.db", "rurureru 2026-01-03 09.00.00.db", "UPPER.DB",
                             "notes.txt", ".hidden.db", "Rurureru 2026-01-01 23.59.59.db"})
        touch(backupFolder + "/" + name);
    const QStringList expected{"rurureru 2026-01-03 09.00.00.db", "Rurureru 2026-01-02 10.00.00.db",
                               "Rurureru 2026-01-01 23.59.59.db"};
    document().showBackups();
    EXPECT_EQ(namesOf(backups().backups()), expected);
    EXPECT_EQ(SheetManager::shared().attachedSheet(mainWindow()), backups().sheet());

    // The folder as bookmark data; the change of the setting alone rescans.
    UserDefaults::standardUserDefaults().setObject(42, QKBackupPathPreferenceKey);
    // 42 is neither a path nor bytes, so the list must empty. That also gives the next check its
    // value: the names can only come back through a new scan.
    EXPECT_TRUE(backups().backups().isEmpty());
    UserDefaults::standardUserDefaults().setObject(backupFolder.toUtf8(), QKBackupPathPreferenceKey);
    EXPECT_EQ(namesOf(backups().backups()), expected);

    Error error;
    ASSERT_TRUE(backups().backupDatabase(&error)) << error.fullText().toStdString();
    ASSERT_TRUE(
        backups().renameBackup(backups().backups().first(), QStringLiteral("Before the trip"), &error));
    // The name was given without an extension and the file still gets one. The check holds for
    // whichever backup happened to be first in the list.
    EXPECT_TRUE(namesOf(backups().backups()).contains(QStringLiteral("Before the trip.db")));
    EXPECT_TRUE(QFileInfo::exists(backupFolder + "/Before the trip.db"));
    backups().dismiss();
}

TEST_F(MaintenanceTest, BackupDuringAnotherConnectionsWriteHoldsTheCommittedState)
{
    addEntry(QStringLiteral("Committed"));
    const QStringList committed = entryRows(manager());

    // A second connection to the same file holds an open write transaction while the document
    // makes its backup. The order matters: the update comes before the backup and the commit after
    // it, so a copy that picked up pending pages would show 'uncommitted' names.
    VeilDBManager writer{QUrl::fromLocalFile(manager().databasePath())};
    ASSERT_TRUE(writer.openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));
    writer.beginTransaction();
    writer.execute(QStringLiteral("UPDATE entries SET name = 'uncommitted'"));

    Error error;
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("During a write"), &error))
        << error.fullText().toStdString();
    writer.commitTransaction();
    writer.reallyCloseDatabase();

    EXPECT_EQ(entryRowsOfFile(backupFolder + "/During a write.db", kPassword), committed);
    // Shows that the writer's update was real and reached the vault after the commit; otherwise
    // the comparison above would prove nothing.
    EXPECT_NE(entryRows(manager()), committed);
    // In Qt's permission flags 0x0070 are the group bits and 0x0007 those of others, so the mask
    // must come out as zero.
    EXPECT_EQ(QFileInfo(backupFolder + "/During a write.db").permissions() & 0x0077, 0)
        << "only the owner reads a backup";

    // A taken name fails; generated names of the same second stay distinct.
    EXPECT_FALSE(backups().backupDatabaseWithName(QStringLiteral("During a write"), &error));
    EXPECT_EQ(error.domain(), QStringLiteral("org.rurureru.Skein.osx.backup"));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unable to create backup"));
    const QDateTime now = QDateTime::currentDateTime();
    const QString first = BackupSheetController::generatedBackupName(backupFolder, now);
    ASSERT_TRUE(backups().backupDatabaseWithName(first, &error));
    // Both calls get the same time, but by now a file with the first name exists. The second name
    // must therefore differ, and also sort higher, because the list runs from the highest name
    // down.
    const QString second = BackupSheetController::generatedBackupName(backupFolder, now);
    EXPECT_GT(second, first) << "the later backup is listed first";
    EXPECT_TRUE(first.startsWith(QStringLiteral("Rurureru ")));
}

TEST_F(MaintenanceTest, BackupNamesStayInsideTheBackupFolder)
{
    Error error;
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Original"), &error));
    // The node stays in use across the renames below, and its name has to follow the file each
    // time.
    QKBackupNode* node = backups().backups().first();
    const QString parent = QFileInfo(backupFolder).absolutePath();
    // A name such as "../escape" would land in the parent folder, so that folder is compared as
    // well as the backup folder.
    const QStringList parentBefore = filesIn(parent);

    const QStringList refused{
        "../escape", "..",      "a/b",       "/tmp/abs",  ".hidden",
        "",          "  ",      "tab\tname", "new\nline", QStringLiteral("bell") + QChar(7),
        "..db",      "sub\\dir"};
    // Each name goes through both ways in, renaming and creating. The node's name is checked after
    // every refusal, because a failed rename must not leave the list showing a name the file does
    // not have.
    for (const QString& name : refused) {
        EXPECT_FALSE(backups().renameBackup(node, name, &error)) << name.toStdString();
        EXPECT_EQ(node->name(), QStringLiteral("Original.db")) << name.toStdString();
        EXPECT_FALSE(backups().backupDatabaseWithName(name, &error)) << name.toStdString();
    }
    EXPECT_EQ(filesIn(backupFolder), QStringList{"Original.db"});
    EXPECT_EQ(filesIn(parent), parentBefore);

    // Allowed names keep ".db", so the backup stays listed.
    ASSERT_TRUE(backups().renameBackup(node, QStringLiteral("Monthly"), &error));
    EXPECT_EQ(node->name(), QStringLiteral("Monthly.db"));
    // A typed ".db" is not doubled, while "Monthly" above had it added. Both forms end up with
    // exactly one extension.
    ASSERT_TRUE(backups().renameBackup(node, QStringLiteral("2026 – été.db"), &error));
    EXPECT_EQ(filesIn(backupFolder), QStringList{"2026 – été.db"});
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Other"), &error));
    // "Other.db" sorts above "2026 – été.db" and so is the first backup. The new name lacks the
    // extension, but with it added it meets the existing file, so the clash has to be looked for
    // on the completed name.
    EXPECT_FALSE(backups().renameBackup(backups().backups().first(), QStringLiteral("2026 – été"), &error))
        << "a rename never replaces another backup";

    // The Rename button's prompt: a refused name is reported and changes nothing.
    document().showBackups();
    backups().selectBackups({backups().backups().first()});
    AlertScript alerts;
    // The first name is refused and raises the alert, the second is accepted without one. That is
    // why exactly one alert is expected after two rounds, and why the prompt must open again after
    // a refusal.
    for (const QString& typed : {QStringLiteral("../../outside"), QStringLiteral("Typed")}) {
        backups().buttonRename()->click();
        auto* prompt = qobject_cast<QInputDialog*>(sheetOn(backups().sheet()));
        ASSERT_NE(prompt, nullptr);
        prompt->setTextValue(typed);
        prompt->accept();
    }
    ASSERT_TRUE(waitUntil([&] { return filesIn(backupFolder).contains(QStringLiteral("Typed.db")); }));
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown().first().messageText, QStringLiteral("Unable to rename backup"));
    EXPECT_EQ(filesIn(parent), parentBefore);
    backups().dismiss();
}

TEST_F(MaintenanceTest, SelectingTwoEnablesDeleteOnlyAndOneConfirmationDeletesBoth)
{
    Error error;
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("One"), &error));
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Two"), &error));
    document().showBackups();
    EXPECT_FALSE(backups().buttonRevert()->isEnabled());
    EXPECT_FALSE(backups().buttonDelete()->isEnabled());
    backups().selectBackups({backups().backups().first()});
    EXPECT_TRUE(backups().buttonRevert()->isEnabled());
    EXPECT_TRUE(backups().buttonDelete()->isEnabled());
    // Reverting needs exactly one backup, deleting at least one. With two selected only the delete
    // button stays enabled.
    backups().selectBackups(backups().backups());
    EXPECT_FALSE(backups().buttonRevert()->isEnabled());
    EXPECT_TRUE(backups().buttonDelete()->isEnabled());

    AlertScript alerts{ModalResponse::SecondButton, ModalResponse::FirstButton};
    backups().deleteSelected();
    // Nothing signals that a cancelled action is over, so the event loop runs briefly to give a
    // wrong deletion the time to show.
    QTest::qWait(50);
    EXPECT_EQ(filesIn(backupFolder).size(), 2) << "Cancel deletes nothing";
    backups().selectBackups(backups().backups());
    backups().deleteSelected();
    ASSERT_TRUE(waitUntil([&] { return filesIn(backupFolder).isEmpty(); }));
    EXPECT_TRUE(backups().backups().isEmpty());
    // Two calls to deleteSelected() gave two alerts, so the second asked once for both files and
    // not once for each.
    ASSERT_EQ(alerts.shown().size(), 2);
    EXPECT_EQ(alerts.shown().first().messageText, QStringLiteral("Permanently delete the selected file?"));
    EXPECT_FALSE(backups().buttonDelete()->isEnabled());
}

TEST_F(MaintenanceTest, RevertGivesBackExactlyTheBackupsRecordsThenLocks)
{
    addEntry(QStringLiteral("Bank"));
    const DMEntryPtr mail = addEntry(QStringLiteral("Mail"));
    const QStringList backedUp = entryRows(manager());
    Error error;
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Before"), &error));
    // One record goes and another is added after the backup. A revert must bring "Mail" back and
    // also drop "Added later"; merging the backup into the vault would fail the final comparison.
    mail->destroy();
    addEntry(QStringLiteral("Added later"));
    ASSERT_NE(entryRows(manager()), backedUp);

    document().showBackups();
    backups().selectBackups(backups().backups());
    {
        // The block ends this script before the next one is set up, so the "Cancel" answer cannot
        // reach the real revert.
        AlertScript cancel{ModalResponse::SecondButton};
        backups().revertToSelected();
        QTest::qWait(50);
        EXPECT_FALSE(startup.delegate->isLocked()) << "Cancel changes nothing";
        EXPECT_EQ(filesIn(backupFolder).size(), 1);
    }
    // Capture and answer are in place before the revert begins, since its confirmation and its log
    // lines follow from that call.
    LogCapture log;
    AlertScript confirm{ModalResponse::FirstButton};
    backups().revertToSelected();
    waitForRevertToFinish(log);
    EXPECT_EQ(confirm.shown().first().messageText, QStringLiteral("Revert database to backup?"));
    EXPECT_EQ(filesIn(backupFolder).size(), 2) << "the vault before the revert is backed up first";
    EXPECT_TRUE(log.contains(QStringLiteral("User has reverted to backup, locking application")));
    EXPECT_TRUE(document().editWindowController()->isShowingLoginView());
    EXPECT_EQ(SheetManager::shared().attachedSheet(mainWindow()), nullptr);

    // The revert left the vault locked without a cached password, so the rows can be read only
    // after this open.
    ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));
    EXPECT_EQ(entryRows(manager()), backedUp);
}

TEST_F(MaintenanceTest, RevertToABackupMadeUnderAnOlderPasswordAsksForThatPassword)
{
    const QStringList backedUp = entryRows(manager());
    Error error;
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Old password"), &error));
    // Only the vault gets the new password; the backup file keeps the one it was written with. The
    // current password therefore cannot open it, and the revert has to ask.
    ASSERT_TRUE(manager().rekeyDatabaseWithPassword(StartupFixture::secret("new password")));
    addEntry(QStringLiteral("After the change"));

    document().showBackups();
    backups().selectBackups({backups().backups().first()});
    LogCapture log;
    AlertScript confirm{ModalResponse::FirstButton};
    backups().revertToSelected();
    // Two answers fail, the vault's current password and a random one, and each brings the prompt
    // back. Only the third, the password from the time of the backup, lets the revert go on.
    answerPasswordPrompt(QStringLiteral("new password"));
    answerPasswordPrompt(QStringLiteral("wrong"));
    EXPECT_FALSE(startup.delegate->isLocked()) << "a wrong password asks again";
    answerPasswordPrompt(kPassword);
    waitForRevertToFinish(log);

    // The password comes back together with the records: after the revert the vault opens with the
    // old one and refuses the new one.
    EXPECT_FALSE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret("new password")));
    ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));
    EXPECT_EQ(entryRows(manager()), backedUp);
}

TEST_F(MaintenanceTest, RevertThatCannotGoAheadLeavesTheVaultAlone)
{
    Error error;
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Target"), &error));
    // Added after the backup, so a revert that went through in spite of the error would lose this
    // entry and show in the last comparison.
    addEntry(QStringLiteral("Kept"));
    const QStringList current = entryRows(manager());
    document().showBackups();
    backups().selectBackups(backups().backups());
    {
        // A transaction of this thread makes the preliminary copy refuse.
        AlertScript alerts{ModalResponse::FirstButton};
        manager().beginTransaction();
        backups().revertToSelected();
        // The first alert is the confirmation, the second the failure. The transaction must stay
        // open until both have appeared, because it is what causes the failure.
        ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 2; }));
        manager().rollbackTransaction();
        EXPECT_EQ(alerts.shown().at(1).messageText, QStringLiteral("Unable to create backup"));
        // The refused copy must not leave a partial file in the folder.
        EXPECT_EQ(filesIn(backupFolder), QStringList{"Target.db"});
    }
    {
        // A damaged backup is found out before the vault is locked for it.
        QFile file(backupFolder + "/Target.db");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Writes over a single byte 100 bytes before the end, so the size and the start of the
        // file stay as they were and only the content gives the damage away.
        ASSERT_TRUE(file.seek(file.size() - 100));
        ASSERT_TRUE(file.putChar('\x55'));
        file.close();
        AlertScript alerts{ModalResponse::FirstButton};
        backups().selectBackups(backups().backups());
        backups().revertToSelected();
        ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 2; }));
        EXPECT_EQ(alerts.shown().at(1).messageText, QStringLiteral("The backup could not be restored."));
        EXPECT_EQ(alerts.shown().at(1).informativeText, QStringLiteral("The backup file is damaged."));
    }
    QTest::qWait(50);
    EXPECT_FALSE(startup.delegate->isLocked());
    EXPECT_TRUE(manager().isDatabaseUnlocked());
    // Covers both failures at once: neither the refused copy nor the damaged backup may have
    // changed a record.
    EXPECT_EQ(entryRows(manager()), current);
}

// Works on result maps alone, so it needs no vault. The reduction is the saved part of the old
// size: (1000000 - 750000) / 1000000 gives 25.00%. An old size of zero must give 0.00% and not a
// division by zero, and an "error" key replaces both texts.
TEST(CompactionResult, ReportsTheReductionWithoutDividingByZero)
{
    const struct {
        QVariantMap result;
        const char* headline;
        const char* detail;
    } cases[] = {
        {{{"beforeSize", 1000000}, {"afterSize", 750000}},
         "Compact completed",
         "Database size has been reduced by 25.00%."},
        {{{"beforeSize", 8192}, {"afterSize", 8192}},
         "Compact completed",
         "Database size has been reduced by 0.00%."},
        {{{"beforeSize", 0}, {"afterSize", 0}},
         "Compact completed",
         "Database size has been reduced by 0.00%."},
        {{{"error", "disk full"}}, "An error occurred", "Details: disk full"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QKCompactDatabaseWindowController::headlineForResult(c.result),
                  QString::fromUtf8(c.headline));
        EXPECT_EQ(QKCompactDatabaseWindowController::detailForResult(c.result), QString::fromUtf8(c.detail));
    }
}

TEST_F(MaintenanceTest, CompactionShrinksTheVaultAndKeepsEveryRecord)
{
    QList<DMEntryPtr> added;
    // Forty notes of 3000 characters are about 120,000 characters. Deleting them leaves enough
    // unused space in the file for the shrinking to be measurable.
    for (int i = 0; i < 40; ++i)
        added << addEntry(QStringLiteral("Bulk %1").arg(i), QString(3000, QLatin1Char('n')));
    for (const DMEntryPtr& entry : added)
        entry->destroy();
    addEntry(QStringLiteral("Survivor"));
    const QStringList before = entryRows(manager());
    // Taken after the deletions, so a smaller size later on is owed to the compaction alone.
    const qint64 sizeBefore = manager().databaseSize();

    document().performCommand(QStringLiteral("compactDatabase"), nullptr);
    QKCompactDatabaseWindowController* sheet = document().compactDatabaseWindowController();
    ASSERT_EQ(sheetOn(mainWindow()), sheet->sheet());
    // The OK button is hidden while the work runs, so its appearance is the sign that the result
    // texts are final.
    ASSERT_TRUE(waitUntil([&] { return sheet->okButton()->isVisible(); }));
    EXPECT_EQ(sheet->infoTextField()->text(), QStringLiteral("Compact completed"));
    EXPECT_TRUE(
        sheet->moreInfoTextField()->text().startsWith(QStringLiteral("Database size has been reduced by ")));
    EXPECT_LT(manager().databaseSize(), sizeBefore);
    EXPECT_EQ(entryRows(manager()), before);

    sheet->okButton()->click();
    EXPECT_EQ(SheetManager::shared().attachedSheet(mainWindow()), nullptr);
    // Closing puts the sheet back to its starting state, so the next run does not open with the
    // old result.
    EXPECT_EQ(sheet->infoTextField()->text(), QStringLiteral("Compact in progress"));
    // With the sheet closed isVisible() would be false in any case. isVisibleTo() asks whether the
    // button itself is hidden within the sheet.
    EXPECT_FALSE(sheet->okButton()->isVisibleTo(sheet->sheet()));
}

TEST_F(MaintenanceTest, CompactionStoppedMidwayLeavesTheVaultIntact)
{
    addEntry(QStringLiteral("Must survive"));
    const QStringList before = entryRows(manager());
    // Listed before the run, so a temporary copy left beside the vault is noticed whatever it is
    // called.
    const QStringList packageFiles = filesIn(QFileInfo(manager().databasePath()).absolutePath());
    // As a crash after the copy was written: the rename never happens.
    veildb::testing::setRewriteStepHook([](veildb::testing::RewriteStep step) {
        // Throwing at this step puts the failure at the last moment before the original would be
        // replaced, with the new copy already complete on disk. The exception's text is what the
        // sheet shows after "Details: ".
        if (step == veildb::testing::RewriteStep::Synced)
            throw DatabaseException(QStringLiteral("stopped before the rename"));
    });
    document().performCommand(QStringLiteral("compactDatabase"), nullptr);
    QKCompactDatabaseWindowController* sheet = document().compactDatabaseWindowController();
    ASSERT_TRUE(waitUntil([&] { return sheet->okButton()->isVisibleTo(sheet->sheet()); }));
    // The hook is set through a free function and not on this vault, so it is emptied again to let
    // later rewrites run to their end.
    veildb::testing::setRewriteStepHook({});
    EXPECT_EQ(sheet->infoTextField()->text(), QStringLiteral("An error occurred"));
    EXPECT_EQ(sheet->moreInfoTextField()->text(), QStringLiteral("Details: stopped before the rename"));
    sheet->ok();

    EXPECT_EQ(entryRows(manager()), before);
    EXPECT_EQ(filesIn(QFileInfo(manager().databasePath()).absolutePath()), packageFiles)
        << "no copy left behind";
    // The rows above came through the connection that was already open. Closing and opening again
    // makes the file itself prove that it is intact.
    manager().reallyCloseDatabase();
    ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));
    EXPECT_EQ(manager().getScalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(entryRows(manager()), before);
}

TEST_F(MaintenanceTest, IntegrityCheckSheetReportsAPageDamagedOnPurpose)
{
    // Thirty notes of 400 characters give some 12,000 characters of content, so the file is well
    // over the 2000 bytes that the damage below counts back from its end.
    for (int i = 0; i < 30; ++i)
        addEntry(QStringLiteral("Entry %1").arg(i), QString(400, QLatin1Char('n')));

    // Runs the menu command and waits for its result. The window is kept between runs, so its
    // status is cleared first; otherwise the text of the previous check would end the wait at
    // once. On the first run there is no window yet, hence the null tests.
    auto runCheck = [&] {
        if (QKIntegrityCheckWindow* shown = document().integrityCheckWindow())
            shown->statusLabel()->clear();
        document().performCommand(QStringLiteral("integrityCheck"), nullptr);
        EXPECT_TRUE(waitUntil([&] {
            QKIntegrityCheckWindow* window = document().integrityCheckWindow();
            return window && window->dismissButton()->isEnabled() && !window->statusLabel()->text().isEmpty();
        }));
        return document().integrityCheckWindow();
    };
    QKIntegrityCheckWindow* window = runCheck();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SheetManager::shared().attachedSheet(mainWindow()), window);
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("Integrity Check is complete."));
    EXPECT_EQ(window->issuesTextView()->toPlainText(), QStringLiteral("No problems were identified."));
    EXPECT_FALSE(window->viewLogButton()->isVisibleTo(window));
    window->dismissButton()->click();
    EXPECT_EQ(SheetManager::shared().attachedSheet(mainWindow()), nullptr);
    // Kept to show after the second run that the same checker object was used again.
    QVDMIntegrityChecker* checker = document().integrityChecker();

    // The file is changed only while it is closed, so the open that follows has to read the
    // damaged bytes from disk and not from pages held in memory.
    manager().reallyCloseDatabase();
    {
        QFile file(manager().databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 offset = file.size() - 2000;
        ASSERT_TRUE(file.seek(offset));
        char byte = 0;
        ASSERT_TRUE(file.getChar(&byte));
        // Reading the byte moved the position on by one, so it is set back before writing.
        ASSERT_TRUE(file.seek(offset));
        // XOR with 0x40 flips one bit, which changes the byte whatever it held: 0x00 becomes 0x40
        // and 0x41 becomes 0x01.
        ASSERT_TRUE(file.putChar(char(byte ^ 0x40)));
    }
    // Opening must still succeed, so that the damage is reported by the check and not by the
    // login.
    ASSERT_TRUE(manager().openRurureruDatabaseWithPassword(StartupFixture::secret(kPassword)));

    EXPECT_EQ(runCheck(), window) << "the sheet is kept";
    EXPECT_EQ(document().integrityChecker(), checker) << "and so is the checker";
    EXPECT_EQ(window->statusLabel()->text(), QStringLiteral("The following issues were identified:"));
    EXPECT_TRUE(window->issuesTextView()->toPlainText().contains(QStringLiteral("structure")))
        << window->issuesTextView()->toPlainText().toStdString();
    EXPECT_TRUE(window->issuesTextView()->toPlainText().contains(QStringLiteral("failed authentication")));
    EXPECT_TRUE(window->viewLogButton()->isVisibleTo(window));
    QDir().mkpath(artifactDirectory());
    EXPECT_TRUE(mainWindow()->grab().save(artifactDirectory() + "/integrity-check-main-window.png"));
    EXPECT_TRUE(window->grab().save(artifactDirectory() + "/integrity-check-sheet.png"));
    window->dismissButton()->click();
}

TEST_F(MaintenanceTest, DatabaseInfoShowsTheVaultsFiguresAndIsRefusedWhileLocked)
{
    addEntry(QStringLiteral("Counted"));
    Error error;
    // Fixed names keep the pictured list the same from run to run. The backup of 12-27 sorts
    // first, so it is the one shown selected.
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Rurureru 2026-12-24 18.00.00"), &error));
    ASSERT_TRUE(backups().backupDatabaseWithName(QStringLiteral("Rurureru 2026-12-27 09.30.00"), &error));
    document().showBackups();
    backups().selectBackups({backups().backups().first()});
    QDir().mkpath(artifactDirectory());
    EXPECT_TRUE(backups().sheet()->grab().save(artifactDirectory() + "/backups-window.png"));
    backups().dismiss();

    document().performCommand(QStringLiteral("getInfo"), nullptr);
    GetInfoWindowController* info = document().getInfoWindowController();
    ASSERT_EQ(sheetOn(mainWindow()), info->sheet());
    // The count is read from the table and not assumed to be one, because a new vault may bring
    // entries of its own.
    const int entries = manager().getScalar(QStringLiteral("SELECT count(*) FROM entries")).toInt();
    EXPECT_EQ(info->schemaVersion()->text(), QStringLiteral("31"));
    EXPECT_EQ(info->entriesCount()->text(), QString::number(entries));
    EXPECT_TRUE(info->databaseSize()->text().contains(QStringLiteral("kB")) ||
                info->databaseSize()->text().contains(QStringLiteral("MB")));
    EXPECT_TRUE(info->VeilDBVersion()->text().contains(QStringLiteral("libsodium")));

    // A record saved while the sheet is up shows without asking.
    addEntry(QStringLiteral("One more"));
    // The sheet is not told to reload. The count has to rise by one on its own, and may do so a
    // little after the save.
    EXPECT_TRUE(waitUntil([&] { return info->entriesCount()->text() == QString::number(entries + 1); }));
    info->dismiss();

    startup.delegate->lockApplication();
    // Whether a command is enabled depends on the lock, so the database must be closed before the
    // four commands are asked.
    ASSERT_TRUE(waitUntil([&] { return !manager().isDatabaseUnlocked(); }));
    for (const char* command : {"showBackups", "compactDatabase", "integrityCheck", "getInfo"})
        EXPECT_FALSE(document()
                         .validateItem({QString::fromLatin1(command), ValidatedItem::Kind::MenuItem, {}}, {})
                         .enabled)
            << command;
}

} // namespace
} // namespace rr::test
