// Rolling back reads the sealed page images of the journal: a whole transaction and a savepoint,
// with a cache so small that changed pages already reached the vault file, with journal headers
// of 512 bytes (power-safe overwrite) and of a whole sector.
#include "VaultTestSupport.h"

#include <QFileInfo>

namespace rr::veildb::test {
namespace {

const std::string kContent =
    "SELECT sum(length(payload)) || ':' || group_concat(substr(payload, 1, 12)) FROM t";

class Journal : public VaultTest, public ::testing::WithParamInterface<bool> {
  protected:
    // A sample vault of rows, opened with the test's journal header size.
    std::unique_ptr<Database> openSample(int rows)
    {
        createSampleVault("vault.db", rows);
        auto vault = open("vault.db");
        int powersafe = GetParam() ? 1 : 0;
        sqlite3_file_control(vault->handle(), "main", SQLITE_FCNTL_POWERSAFE_OVERWRITE, &powersafe);
        return vault;
    }

    void expectContentAfterReopening(std::unique_ptr<Database> vault, const std::string& content)
    {
        EXPECT_EQ(scalar(vault->handle(), kContent), content);
        EXPECT_EQ(scalar(vault->handle(), "PRAGMA integrity_check"), "ok");
        vault.reset();
        EXPECT_EQ(scalar(open("vault.db")->handle(), kContent), content);
    }
};

TEST_P(Journal, RollbacksRestoreEveryPageFromTheSealedJournal)
{
    auto vault = openSample(1500);
    sqlite3* db = vault->handle();
    const std::string original = scalar(db, kContent);

    exec(db, "PRAGMA cache_size=5; BEGIN; UPDATE t SET payload = hex(randomblob(150)) WHERE id % 2 = 0");
    const std::string halfway = scalar(db, kContent);
    exec(db, "SAVEPOINT s; UPDATE t SET payload = 'x' WHERE id % 3 = 0; DELETE FROM t WHERE id > 1000");
    EXPECT_NE(scalar(db, kContent), halfway);
    exec(db, "ROLLBACK TO s");
    EXPECT_EQ(scalar(db, kContent), halfway);
    exec(db, "ROLLBACK");
    expectContentAfterReopening(std::move(vault), original);
}

// The page cache spills many times over, so the journal holds many segments; rolling back its
// own journal, SQLite reads the last segment's header in part only.
TEST_P(Journal, RollbackOfATransactionLargerThanTheCacheCompletesAtOnce)
{
    auto vault = openSample(3000);
    sqlite3* db = vault->handle();
    const std::string original = scalar(db, kContent);

    exec(db, "PRAGMA cache_size=20; BEGIN IMMEDIATE; UPDATE t SET payload = hex(randomblob(300))");
    ASSERT_TRUE(QFileInfo::exists(file("vault.db-journal")));
    exec(db, "ROLLBACK");
    EXPECT_FALSE(QFileInfo::exists(file("vault.db-journal")));
    expectContentAfterReopening(std::move(vault), original);
}

INSTANTIATE_TEST_SUITE_P(PowersafeOverwrite, Journal, ::testing::Bool());

} // namespace
} // namespace rr::veildb::test
