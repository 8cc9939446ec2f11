// Opening and creating vaults: each reason a vault cannot be opened is its own error.
#include "VaultTestSupport.h"

#include <QDir>
#include <QFile>
#include <sodium.h>

namespace rr::veildb::test {
namespace {

class OpenErrors : public VaultTest {};

TEST_F(OpenErrors, CreatedVaultReopensWithItsPasswordAndKeepsItsRows)
{
    {
        auto vault = create("v.db");
        exec(vault->handle(), "CREATE TABLE t(x); INSERT INTO t VALUES ('kept')");
        EXPECT_EQ(vault->kdfIterations(), kTestIterations);
        EXPECT_EQ(vault->path(), file("v.db"));
    }
    auto vault = open("v.db");
    EXPECT_EQ(scalar(vault->handle(), "SELECT x FROM t"), "kept");
    EXPECT_EQ(scalar(vault->handle(), "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(scalar(vault->handle(), "PRAGMA synchronous"), "2");
    EXPECT_EQ(scalar(vault->handle(), "PRAGMA temp_store"), "2");
    // Masking with the two read flags and comparing with an empty set means neither group nor
    // others may read the file.
    EXPECT_EQ(QFile::permissions(file("v.db")) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_TRUE(Database::checkPassword(file("v.db"), password()));
    EXPECT_FALSE(Database::checkPassword(file("v.db"), password("wrong")));
}

TEST_F(OpenErrors, CreatingOverAnExistingFileIsRefusedAndLeavesItAlone)
{
    writeAll(file("taken.db"), "someone's file");
    EXPECT_THROW(create("taken.db"), VeilDBException);
    EXPECT_EQ(readAll(file("taken.db")), QByteArray("someone's file"));
    // The one entry counted is taken.db itself. Hidden files are listed too, so a leftover with a
    // leading dot would raise the count.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

TEST_F(OpenErrors, EachUnopenableFileGivesItsOwnFailure)
{
    createSampleVault("vault.db");
    const QByteArray vault = readAll(file("vault.db"));
    {
        sqlite3* plain = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file("plain.db").toUtf8().constData(), &plain,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"),
                  SQLITE_OK);
        exec(plain, "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
        sqlite3_close(plain);
    }
    QByteArray random(20000, '\0');
    randombytes_buf(random.data(), static_cast<std::size_t>(random.size()));
    writeAll(file("random.db"), random);
    writeAll(file("empty.db"), {});
    // Five bytes end inside the header, while the 4096 bytes of the next file are a whole header
    // with no page behind it. Both must count as damaged, not as foreign files.
    writeAll(file("short.db"), vault.left(5));
    writeAll(file("header-only.db"), vault.left(4096));
    QByteArray newer = vault;
    newer[8] = 2; // format version 2, with the header's checksum made to match
    // The last 32 bytes of the 4096-byte header start at 4064, and the first 16 of them hold an
    // unkeyed hash of bytes 0 to 4063. Without recomputing it, the changed version byte would look
    // like damage instead of a newer format.
    crypto_generichash(reinterpret_cast<unsigned char*>(newer.data()) + 4064, 16,
                       reinterpret_cast<const unsigned char*>(newer.constData()), 4064, nullptr, 0);
    writeAll(file("newer.db"), newer);

    struct Case {
        const char* name;
        const char* password;
        // An empty optional means the vault must open.
        std::optional<OpenFailure> expected;
    };
    const Case cases[] = {
        {"vault.db", "correct horse battery staple", std::nullopt},
        {"vault.db", "Correct horse battery staple", OpenFailure::WrongPassword},
        {"vault.db", "", OpenFailure::WrongPassword},
        {"missing.db", "correct horse battery staple", OpenFailure::FileMissing},
        {"plain.db", "correct horse battery staple", OpenFailure::NotAVault},
        {"random.db", "correct horse battery staple", OpenFailure::NotAVault},
        {"empty.db", "correct horse battery staple", OpenFailure::Damaged},
        {"short.db", "correct horse battery staple", OpenFailure::Damaged},
        {"header-only.db", "correct horse battery staple", OpenFailure::Damaged},
        {"newer.db", "correct horse battery staple", OpenFailure::NewerFormat},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openFailure(c.name, c.password), c.expected) << c.name << " / '" << c.password << "'";
}

TEST_F(OpenErrors, ErrorTextsNeverCarryThePassword)
{
    createSampleVault("vault.db");
    try {
        // Should this open succeed, FAIL() leaves the test at once. Searching for only the first
        // part of the password also catches a message that quotes it cut short.
        open("vault.db", "hunter2-secret");
        FAIL() << "opened with a wrong password";
    } catch (const VeilDBException& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()).indexOf(QLatin1String("hunter2")), -1);
        EXPECT_EQ(e.sqliteCode(), SQLITE_AUTH);
    }
}

TEST_F(OpenErrors, PlainSqliteSeesAVaultAsNotADatabase)
{
    createSampleVault("vault.db");
    sqlite3* db = nullptr;
    // SQLite opens lazily, so this succeeds on any readable file; the header is examined by the
    // first statement, which is where SQLITE_NOTADB appears. Naming the "unix" VFS keeps this
    // connection independent of whichever VFS is the default.
    ASSERT_EQ(sqlite3_open_v2(file("vault.db").toUtf8().constData(), &db, SQLITE_OPEN_READONLY, "unix"),
              SQLITE_OK);
    EXPECT_EQ(tryExec(db, "SELECT * FROM sqlite_master"), SQLITE_NOTADB);
    EXPECT_STREQ(sqlite3_errmsg(db), "file is not a database");
    sqlite3_close(db);
}

TEST_F(OpenErrors, TheDefaultIterationCountIsStoredAndUsed)
{
    // Calls Database::create directly because the fixture's create() always passes
    // kTestIterations. The returned vault is a temporary, destroyed at the end of this statement
    // and so before the reopen.
    Database::create(file("real.db"), password());
    auto vault = open("real.db");
    EXPECT_EQ(vault->kdfIterations(), kDefaultKdfIterations);
}

} // namespace
} // namespace rr::veildb::test
