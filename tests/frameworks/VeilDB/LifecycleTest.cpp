// Re-keying, compaction, backups, restoring and attached vaults.
#include "VaultTestSupport.h"

#include "frameworks/VeilDB/VaultFiles.h"

#include <QDir>
#include <QFile>

namespace rr::veildb::test {
namespace {

class Lifecycle : public VaultTest {
  protected:
    // Files whose names start with a dot, which a finished rewrite or restore must not leave
    // behind. QDir omits such names unless Hidden is given.
    QStringList leftovers() const
    {
        return QDir(m_dir.path()).entryList(QStringList{QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(Lifecycle, RekeyMovesTheVaultToTheNewPasswordWithAFreshSalt)
{
    createSampleVault("vault.db");
    const QByteArray before = readAll(file("vault.db"));
    auto vault = open("vault.db");
    // The attached vault has its own password, so the re-key of the main one must bring it back
    // under that password and leave its content alone.
    vault->attach(file("staged.db"), QStringLiteral("staged"), password("staged password"), true);
    exec(vault->handle(), "CREATE TABLE staged.s(x); INSERT INTO staged.s VALUES (1)");
    vault->rekey(password("new password"), 2000);

    EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM t"), "200");
    EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM staged.s"), "1"); // still attached
    exec(vault->handle(), "INSERT INTO t(payload) VALUES ('after')");
    EXPECT_EQ(vault->kdfIterations(), 2000u);
    // The connection is closed first, so the bytes read next are the final state of the file.
    vault.reset();

    const QByteArray after = readAll(file("vault.db"));
    EXPECT_NE(after.mid(28, 16), before.mid(28, 16)); // salt
    // The old password must fail, not merely the new one work.
    EXPECT_EQ(openFailure("vault.db"), OpenFailure::WrongPassword);
    auto reopened = open("vault.db", "new password");
    // The 200 sample rows and the one inserted through the same connection after the re-key.
    EXPECT_EQ(scalar(reopened->handle(), "SELECT count(*) FROM t"), "201");
    EXPECT_EQ(scalar(reopened->handle(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(Lifecycle, RekeyCompletesWhenAnAttachedVaultCannotComeBack)
{
    createSampleVault("vault.db");
    auto vault = open("vault.db");
    vault->attach(file("staged.db"), QStringLiteral("staged"), password("staged password"), true);
    // On Unix a removed file stays usable through descriptors already open, so the loss shows only
    // when the re-key attaches it again by path.
    ASSERT_TRUE(QFile::remove(file("staged.db")));
    // The exception reports the attached vault alone. The main vault has its new password by then,
    // so a caller must not take the throw to mean that the old one still applies.
    EXPECT_THROW(vault->rekey(password("new password"), kTestIterations), DatabaseException);
    // The handle must stay usable after the exception, and the row must land in the re-keyed file,
    // as the reopening below checks.
    exec(vault->handle(), "INSERT INTO t(payload) VALUES ('after')");
    vault.reset();
    EXPECT_EQ(scalar(open("vault.db", "new password")->handle(), "SELECT count(*) FROM t"), "201");
}

// Without the tests' allowance a vault is never made with a cheap key derivation; an attached
// vault made for an older, cheaper one gets the floor.
TEST_F(Lifecycle, CreatingAndRekeyingBelowTheIterationFloorAreRefused)
{
    // The sample is made while cheap derivation is still allowed, since the calls after the switch
    // are held to the floor.
    createSampleVault("vault.db");
    auto vault = open("vault.db");
    testing::allowCheapKeyDerivation(false);
    // One below the floor is the highest count that must be refused, and the refusal has to come
    // before a file is made.
    EXPECT_THROW(Database::create(file("new.db"), password(), kMinimumKdfIterations - 1), DatabaseException);
    EXPECT_FALSE(QFileInfo::exists(file("new.db")));
    EXPECT_THROW(vault->rekey(password("new password"), kTestIterations), DatabaseException);
    vault->attach(file("staged.db"), QStringLiteral("staged"), password("staged password"), true);
    testing::allowCheapKeyDerivation();

    // The count is read from the file's own header, so it shows what was stored and not what was
    // asked for.
    EXPECT_EQ(readHeader(file("staged.db")).header.kdfIterations, kMinimumKdfIterations);
    exec(vault->handle(), "INSERT INTO t(payload) VALUES ('after')");
    vault.reset();
    // Opening with the default password shows that the refused re-key changed nothing.
    EXPECT_EQ(scalar(open("vault.db")->handle(), "SELECT count(*) FROM t"), "201");
}

TEST_F(Lifecycle, CompactionDropsFreePagesAndKeepsThePassword)
{
    createSampleVault("vault.db", 2000);
    {
        auto vault = open("vault.db");
        exec(vault->handle(), "DELETE FROM t WHERE id > 100");
    }
    // Measured after the delete, so that the shrinking checked below comes from compaction alone.
    const qint64 before = QFileInfo(file("vault.db")).size();
    {
        auto vault = open("vault.db");
        vault->compact();
        EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM t"), "100");
        EXPECT_EQ(scalar(vault->handle(), "PRAGMA freelist_count"), "0");
    }
    // 100 of 2000 rows remain, about 5 percent, so a quarter of the old size leaves ample room for
    // fixed overhead.
    EXPECT_LT(QFileInfo(file("vault.db")).size(), before / 4);
    EXPECT_EQ(scalar(open("vault.db")->handle(), "SELECT count(*) FROM t"), "100");
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(Lifecycle, RewritingDuringATransactionIsRefused)
{
    createSampleVault("vault.db");
    auto vault = open("vault.db");
    // A plain BEGIN takes no file lock yet, so the refusals must come from the connection's open
    // transaction and not from a lock conflict.
    exec(vault->handle(), "BEGIN");
    EXPECT_THROW(vault->compact(), DatabaseException);
    EXPECT_THROW(vault->rekey(password("x"), kTestIterations), DatabaseException);
    EXPECT_THROW(vault->backupTo(file("b.db")), DatabaseException);
    exec(vault->handle(), "COMMIT");
    // The default password still opens the vault, so the refused re-key to "x" left no trace.
    EXPECT_EQ(scalar(open("vault.db")->handle(), "SELECT count(*) FROM t"), "200");
}

TEST_F(Lifecycle, BackupIsAConsistentCopyThatIgnoresUncommittedWork)
{
    createSampleVault("vault.db");
    auto vault = open("vault.db");
    auto writer = open("vault.db");
    // BEGIN IMMEDIATE takes the write lock at once, but in rollback-journal mode others can still
    // read, so the backup can run beside it.
    exec(writer->handle(), "BEGIN IMMEDIATE; INSERT INTO t(payload) VALUES ('uncommitted')");
    vault->backupTo(file("backup.db"));
    exec(writer->handle(), "COMMIT");
    // A backup onto the vault's own file would overwrite its source, so it must be refused.
    EXPECT_THROW(vault->backupTo(file("vault.db")), DatabaseException);

    auto backup = open("backup.db");
    EXPECT_EQ(scalar(backup->handle(), "SELECT count(*) FROM t"), "200");
    EXPECT_EQ(scalar(backup->handle(), "PRAGMA integrity_check"), "ok");
    // The vault sees the row committed after the backup, 201, while the backup stays at 200.
    EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM t"), "201");
}

TEST_F(Lifecycle, RestoreReplacesTheVaultOnlyWithABackupThatOpens)
{
    createSampleVault("vault.db", 50);
    open("vault.db")->backupTo(file("backup.db"));
    {
        auto vault = open("vault.db");
        exec(vault->handle(), "DELETE FROM t");
    }
    // The emptied vault is kept byte for byte: a failed restore must leave exactly these bytes,
    // and a successful one is told apart by its 50 rows.
    const QByteArray emptied = readAll(file("vault.db"));

    // A wrong password and a missing backup must both be noticed before the vault is replaced.
    EXPECT_THROW(restoreFromBackup(file("backup.db"), file("vault.db"), password("wrong")), VeilDBException);
    EXPECT_THROW(restoreFromBackup(file("missing.db"), file("vault.db"), password()), VeilDBException);
    EXPECT_EQ(readAll(file("vault.db")), emptied);

    restoreFromBackup(file("backup.db"), file("vault.db"), password());
    auto vault = open("vault.db");
    EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM t"), "50");
    EXPECT_EQ(scalar(vault->handle(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(Lifecycle, AttachedVaultHasItsOwnKeyAndCommitsWithTheMainOne)
{
    {
        auto vault = create("vault.db");
        vault->attach(file("staged.db"), QStringLiteral("staged"), password("staged password"), true);
        exec(vault->handle(), "CREATE TABLE t(x); CREATE TABLE staged.staged_fields(value TEXT)");
        // One transaction writes to both files, each sealed under its own key. The markers let the
        // raw files be searched once the connection is closed.
        exec(vault->handle(), "BEGIN; INSERT INTO t VALUES ('zebramain_p3'); "
                              "INSERT INTO staged.staged_fields VALUES ('zebrastaged_p3'); COMMIT");
        vault->detach(QStringLiteral("staged"));
        EXPECT_NE(tryExec(vault->handle(), "SELECT * FROM staged.staged_fields"), SQLITE_DONE);
    }
    EXPECT_FALSE(readAll(file("staged.db")).contains("zebrastaged_p3"));
    EXPECT_FALSE(readAll(file("vault.db")).contains("zebramain_p3"));
    EXPECT_EQ(openFailure("staged.db"), OpenFailure::WrongPassword);

    auto vault = open("vault.db");
    try {
        // The last argument tells whether a missing file may be created. With false, a wrong
        // password and an absent file are reported as different failures.
        vault->attach(file("staged.db"), QStringLiteral("staged"), password(), false);
        FAIL() << "attached under the main vault's password";
    } catch (const VeilDBException& e) {
        EXPECT_EQ(e.failure(), OpenFailure::WrongPassword);
    }
    try {
        vault->attach(file("absent.db"), QStringLiteral("absent"), password(), false);
        FAIL() << "attached a missing file";
    } catch (const VeilDBException& e) {
        EXPECT_EQ(e.failure(), OpenFailure::FileMissing);
    }
    // Names that SQLite reserves, in any letter case, and names that are no plain identifier are
    // refused, because a schema name becomes part of SQL text.
    for (const char* bad : {"main", "TEMP", "", "x; DROP TABLE t", "1st", "na\"me"})
        EXPECT_THROW(vault->attach(file("other.db"), QString::fromUtf8(bad), password(), true),
                     DatabaseException)
            << bad;
    // Creation was allowed in these calls, so the missing file shows that the name is checked
    // before anything touches the disk.
    EXPECT_FALSE(QFileInfo::exists(file("other.db")));

    // After all the refused attempts the same connection can still attach the vault with its right
    // password.
    vault->attach(file("staged.db"), QStringLiteral("staged"), password("staged password"), false);
    EXPECT_EQ(scalar(vault->handle(), "SELECT value FROM staged.staged_fields"), "zebrastaged_p3");
    EXPECT_EQ(scalar(vault->handle(), "SELECT x FROM t"), "zebramain_p3");
}

} // namespace
} // namespace rr::veildb::test
