// No path of SQLite writes vault content around the shim: URIs naming another VFS, VACUUM INTO
// or ATTACH of a plain file, temporary files, WAL, memory-mapped I/O.
#include "VaultTestSupport.h"

#include "frameworks/VeilDB/VaultKeys.h"
#include "frameworks/VeilDB/VeilVfs.h"

#include <QDir>
#include <QDirIterator>

namespace rr::veildb::test {
namespace {

class Bypasses : public VaultTest {
  protected:
    void SetUp() override
    {
        vault = create("vault.db");
        exec(vault->handle(), "CREATE TABLE t(payload TEXT); INSERT INTO t VALUES ('zebrasecret_k9 one')");
    }

    QStringList filesWithPlaintext() const
    {
        QStringList found;
        QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (readAll(path).contains("zebrasecret_k9"))
                found << path;
        }
        return found;
    }

    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<Database> vault;
};

TEST_F(Bypasses, NoStatementCanWriteAPlainCopy)
{
    const std::string dir = m_dir.path().toStdString();
    const std::string statements[] = {
        "VACUUM INTO 'file:" + dir + "/uri.db?vfs=unix'",
        "ATTACH 'file:" + dir + "/uri2.db?vfs=unix' AS u",
        "ATTACH '" + dir + "/plain.db' AS p",
        "VACUUM INTO '" + dir + "/plain2.db'",
        // Temporary tables larger than their cache would spill to a file in the temporary folder.
        "PRAGMA temp_store=FILE; PRAGMA temp.cache_size=2; CREATE TEMP TABLE copy AS WITH RECURSIVE "
        "n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT payload, i FROM main.t, n",
    };
    for (const std::string& sql : statements)
        EXPECT_NE(tryExec(vault->handle(), sql), SQLITE_DONE) << sql;
    exec(vault->handle(), "PRAGMA temp_store=MEMORY");
    EXPECT_EQ(entries(), QStringList{QStringLiteral("vault.db")});
    EXPECT_EQ(QDir::current().entryList(QStringList{QStringLiteral("file:*")}, QDir::AllEntries),
              QStringList());
    EXPECT_EQ(filesWithPlaintext(), QStringList());
    EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM t"), "1");
}

TEST_F(Bypasses, WalIsRefusedAndMemoryMappingIsOff)
{
    sqlite3* db = vault->handle();
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode=WAL"), "delete");
    EXPECT_EQ(scalar(db, "PRAGMA mmap_size=268435456"), "0");
    // With an exclusive lock SQLite would run WAL without shared memory.
    exec(db, "PRAGMA locking_mode=EXCLUSIVE");
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode=WAL"), "delete");
    EXPECT_EQ(scalar(db, "PRAGMA main.journal_mode = 'wal'"), "delete");
    exec(db, "INSERT INTO t VALUES ('zebrasecret_k9 exclusive')");
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "delete");
    exec(db, "PRAGMA locking_mode=NORMAL");
    exec(db, "INSERT INTO t VALUES ('zebrasecret_k9 two')");
    vault.reset();
    EXPECT_FALSE(QFileInfo::exists(file("vault.db-wal")));
    EXPECT_EQ(filesWithPlaintext(), QStringList());
    auto reopened = open("vault.db");
    EXPECT_EQ(scalar(reopened->handle(), "SELECT count(*) FROM t"), "3");
    EXPECT_EQ(scalar(reopened->handle(), "PRAGMA integrity_check"), "ok");
}

TEST_F(Bypasses, AStrayWalFileNeitherBlocksNorChangesTheVault)
{
    vault.reset();
    QByteArray wal = QByteArray::fromHex("377f0682002de218000010000000000000000000");
    wal.append(QByteArray(8192, 'w'));
    writeAll(file("vault.db-wal"), wal);
    auto reopened = open("vault.db");
    exec(reopened->handle(), "INSERT INTO t VALUES ('three')");
    EXPECT_EQ(scalar(reopened->handle(), "SELECT count(*) FROM t"), "2");
    EXPECT_EQ(readAll(file("vault.db-wal")), wal);
}

TEST_F(Bypasses, AFirstPageWithoutTheReservedBytesIsNeverWritten)
{
    // A key registered for a new file, attached without setting the reserve: nonce and tag
    // would overwrite the end of every page, so the shim refuses the write.
    auto keys = VaultKeys::derive(password(), VaultHeader::fresh(kTestIterations));
    const QString path = file("bare.db");
    writeAll(path, QByteArray(reinterpret_cast<const char*>(keys->headerBytes().data()), 4096));
    const std::string canonical = vfs::canonicalPath(path.toStdString());
    {
        vfs::KeyRegistration registration(canonical, keys);
        exec(vault->handle(), "ATTACH '" + canonical + "' AS bare");
    }
    EXPECT_EQ(tryExec(vault->handle(), "CREATE TABLE bare.x(a)"), SQLITE_IOERR);
    exec(vault->handle(), "DETACH bare");
    EXPECT_EQ(QFileInfo(path).size(), 4096);
}

} // namespace
} // namespace rr::veildb::test
