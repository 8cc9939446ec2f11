/*
 * Runs the integrity checker, the corrector and the statistics over a real test vault of 60
 * entries, damaging it in a different way in each test. The checker reports through a recording
 * delegate, and runCheck waits for its final call before handing the results back. Damage is done
 * either to the closed file or by SQL through the vault's own manager, and the tests then look at
 * which named checks fail and at the problem counts.
 */
#include "frameworks/CoreRurureru/QVDMIntegrityChecker.h"
#include "frameworks/CoreRurureru/QVDMIntegrityCheckerDelegate.h"
#include "frameworks/CoreRurureru/QVDatabaseCorrector.h"
#include "frameworks/CoreRurureru/SkeinInfo.h"

#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace rr;

namespace {

// Keeps what the checker reports so that a test can look at it after the run. The finished flag is
// what runCheck waits on, and it is set after the results are stored.
struct RecordingDelegate : QVDMIntegrityCheckerDelegate {
    void integrityCheckDidStart(QVDMIntegrityChecker&) override { ++starts; }
    void integrityCheckerUpdatedStatus(QVDMIntegrityChecker&, const QString& status) override
    {
        statuses.append(status);
    }
    void integrityCheckerDidFinishFinding(QVDMIntegrityChecker&,
                                          const QList<QVDMIntegrityCheckResult>& found) override
    {
        results = found;
        finished = true;
    }
    int starts = 0;
    QStringList statuses;
    QList<QVDMIntegrityCheckResult> results;
    bool finished = false;
};

// The checker holds pointers to the vault's manager and to the delegate. It is declared after
// both, so it is destroyed before them.
class VaultChecksTest : public ::testing::Test {
  protected:
    VaultChecksTest()
    {
        checker.setCipherManager(&vault.manager);
        checker.setDelegate(&delegate);
        const DMCategoryPtr category = DMCategory::create(QStringLiteral("Personal"));
        category->save();
        // Each entry gets two fields, which gives the 120 fields the tests count on. The
        // 300-character notes add up to 18,000 characters, so the data does not fit in one
        // database page of the usual 4096 bytes.
        for (int i = 0; i < 60; ++i)
            entries.append(vault.addEntry(QStringLiteral("Entry %1").arg(i), category,
                                          {{QStringLiteral("Username"), QStringLiteral("user%1").arg(i)},
                                           {QStringLiteral("Note"), QString(300, QLatin1Char('n'))}}));
    }

    QList<QVDMIntegrityCheckResult> runCheck()
    {
        // Assigning a fresh value clears the counters and the finished flag in place. The object
        // keeps its address, so the pointer given to the checker stays valid and a second run in
        // one test does not see the first one's results.
        delegate = RecordingDelegate();
        checker.start();
        // The checker is still running when start returns, and the results come later through the
        // delegate.
        EXPECT_TRUE(checker.isRunning());
        EXPECT_TRUE(test::waitUntil([&] { return delegate.finished; }));
        EXPECT_FALSE(checker.isRunning());
        return delegate.results;
    }

    static QStringList failedNames(const QList<QVDMIntegrityCheckResult>& results)
    {
        QStringList names;
        for (const QVDMIntegrityCheckResult& result : results) {
            if (!result.passed())
                names.append(result.name());
        }
        return names;
    }

    test::TestVault vault;
    RecordingDelegate delegate;
    QVDMIntegrityChecker checker;
    QList<DMEntryPtr> entries;
};

} // namespace

TEST_F(VaultChecksTest, HealthyVaultPassesEveryCheck)
{
    const QList<QVDMIntegrityCheckResult> results = runCheck();
    // This fixes the number of checks, and other tests rely on their order too: the foreign key
    // check is read at index 1 and the field positions check as the last.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results.first().name(), kQVDMIntegrityCheckIntegrityCheck);
    EXPECT_TRUE(failedNames(results).isEmpty());
    EXPECT_EQ(delegate.starts, 1);
    // One status text per check, so progress can be shown for each of the four.
    EXPECT_EQ(delegate.statuses.size(), 4);

    const QVariantMap info = SkeinInfo::dictionaryForManager(vault.manager);
    EXPECT_EQ(info.value(SkeinInfo::SkeinInfoKeyEntryCount).toInt(), 60);
    // 60 entries with two fields each.
    EXPECT_EQ(info.value(SkeinInfo::SkeinInfoKeyFieldCount).toInt(), 120);
    EXPECT_EQ(info.value(SkeinInfo::SkeinInfoKeyImageCount).toInt(), 0);
    EXPECT_GT(info.value(SkeinInfo::SkeinInfoKeyCategoryCount).toInt(), 0);
    EXPECT_GT(info.value(SkeinInfo::SkeinInfoKeyDatabaseSize).toLongLong(), 0);
}

TEST_F(VaultChecksTest, AlteredPageFailsStructureAndAuthentication)
{
    // The file is changed behind the database's back, so the connection is closed first. Otherwise
    // pages already in its cache could hide the change.
    vault.manager.reallyCloseDatabase();
    QFile file(vault.path());
    // ReadWrite keeps the existing contents, where WriteOnly alone would truncate the file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 offset = file.size() - 2000; // inside the last page, away from page 1
    ASSERT_TRUE(file.seek(offset));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    // getChar moved the position one byte on, so it has to go back for putChar to hit the byte
    // just read.
    ASSERT_TRUE(file.seek(offset));
    // XOR with 0x40 flips one bit, so the new byte differs from the old one whatever it was: 0x00
    // becomes 0x40 and 0x41 becomes 0x01.
    ASSERT_TRUE(file.putChar(static_cast<char>(byte ^ 0x40)));
    file.close();
    // The vault still opens after the change, so the damage is left for the checks to find.
    ASSERT_TRUE(vault.manager.openRurureruDatabaseWithPassword(vault.password));

    const QList<QVDMIntegrityCheckResult> results = runCheck();
    const QStringList failed = failedNames(results);
    EXPECT_TRUE(failed.contains(kQVDMIntegrityCheckIntegrityCheck))
        << failed.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(failed.contains(kQVDMIntegrityCheckPageAuthentication))
        << failed.join(QLatin1Char(' ')).toStdString();
    for (const QVDMIntegrityCheckResult& result : results) {
        // The message is for the user and is filled in for failures, while the dictionary leaves
        // it out in passed and failed results alike.
        EXPECT_FALSE(result.dictionary().contains(QStringLiteral("message")))
            << "statistics get names and counts";
        if (!result.passed()) {
            EXPECT_FALSE(result.message().isEmpty());
        }
    }
}

TEST_F(VaultChecksTest, OrphansAreFoundThenRemovedByTheCorrector)
{
    QVDatabaseCorrector corrector;
    // On an intact vault the correction finds nothing to remove and returns 0.
    EXPECT_EQ(corrector.runCorrectionOfTypeIfNeeded(QVDatabaseCorrector::OrphanedRecords, vault.manager), 0);

    // As an older version or an interrupted sync could leave it: the entry gone, its fields not.
    vault.manager.execute(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    // With foreign keys off, SQLite neither refuses the delete nor cascades it, so the entry's
    // Username and Note rows stay behind as two orphans.
    vault.manager.execute(QStringLiteral("DELETE FROM entries WHERE id = ?;"), {entries.first()->key()});
    vault.manager.execute(QStringLiteral("PRAGMA foreign_keys = ON;"));

    QList<QVDMIntegrityCheckResult> results = runCheck();
    // Only this check fails: orphaned rows are well-formed data on authentic pages, so structure
    // and page authentication still pass.
    EXPECT_EQ(failedNames(results), QStringList{kQVDMIntegrityCheckForeignKeyCheck});
    EXPECT_EQ(results.at(1).problemCount(), 2);

    // The return value is the number of records removed. A second run returns 0, so repeating the
    // correction is harmless.
    EXPECT_EQ(corrector.runCorrectionOfTypeIfNeeded(QVDatabaseCorrector::OrphanedRecords, vault.manager), 2);
    EXPECT_EQ(corrector.runCorrectionOfTypeIfNeeded(QVDatabaseCorrector::OrphanedRecords, vault.manager), 0);
    EXPECT_EQ(corrector.runCorrectionOfTypeIfNeeded(99, vault.manager), 0)
        << "unknown corrections do nothing";
    // The whole check is run again, to show that the removal left no other damage.
    EXPECT_TRUE(failedNames(runCheck()).isEmpty());
    EXPECT_EQ(SkeinInfo::dictionaryForManager(vault.manager).value(SkeinInfo::SkeinInfoKeyFieldCount).toInt(),
              118)
        << "the other entries keep every field";
}

TEST_F(VaultChecksTest, TwoFieldsOfOneEntryInOnePositionAreFound)
{
    // As a field stored again under a new key beside its old row would leave it.
    for (const DMEntryPtr& entry : {entries.at(3), entries.at(7)})
        vault.manager.execute(QStringLiteral("UPDATE fields SET idx = 0 WHERE entry_id = ?;"),
                              {entry->key()});
    // Both fields of entries 3 and 7 now have idx 0. The count is of entries and not of rows, so
    // the result is 2 although four rows were updated.
    const QList<QVDMIntegrityCheckResult> results = runCheck();
    EXPECT_EQ(failedNames(results), QStringList{kQVDMIntegrityCheckFieldPositions});
    EXPECT_EQ(results.last().problemCount(), 2);
    EXPECT_EQ(results.last().message(), QStringLiteral("2 entries have two fields in one position."));
}

TEST_F(VaultChecksTest, EveryPictureCountsAsAnImage)
{
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC");
    entries.at(1)->loadAssociations();
    entries.at(1)->addAttachment(
        DMFileAttachment::create(QStringLiteral("dot.png"), png, QStringLiteral("image/png")));
    // The text attachment is the counterexample: two attachments are saved, but only the picture
    // raises the image count to 1.
    entries.at(1)->addAttachment(
        DMFileAttachment::create(QStringLiteral("notes.txt"), "text", QStringLiteral("text/plain")));
    entries.at(1)->save();
    EXPECT_EQ(SkeinInfo::dictionaryForManager(vault.manager).value(SkeinInfo::SkeinInfoKeyImageCount).toInt(),
              1)
        << "an image attached to an entry";
}

// With the database closed, the checker still runs to its end and reports all four checks as
// failed, so a caller waiting for the finish is not left hanging. The statistics leave the entry
// count out instead of giving 0, which would look like an empty vault.
TEST_F(VaultChecksTest, LockedVaultGivesFailedResultsNotSilence)
{
    vault.manager.reallyCloseDatabase();
    const QList<QVDMIntegrityCheckResult> results = runCheck();
    EXPECT_EQ(failedNames(results).size(), 4);
    EXPECT_FALSE(SkeinInfo::dictionaryForManager(vault.manager).contains(SkeinInfo::SkeinInfoKeyEntryCount));
}
