// Rolling back reads the sealed page images of the journal: a whole transaction and a savepoint,
// with a cache so small that changed pages already reached the vault file, with journal headers
// of 512 bytes (power-safe overwrite) and of a whole sector.
#include "VaultTestSupport.h"

namespace rr::veildb::test {
namespace {

class Journal : public VaultTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Journal, RollbacksRestoreEveryPageFromTheSealedJournal)
{
    createSampleVault("vault.db", 1500);
    auto vault = open("vault.db");
    sqlite3* db = vault->handle();
    int powersafe = GetParam() ? 1 : 0;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_POWERSAFE_OVERWRITE, &powersafe);
    const std::string sum = "SELECT sum(length(payload)) || ':' || group_concat(substr(payload, 1, 12)) FROM t";
    const std::string original = scalar(db, sum);

    exec(db, "PRAGMA cache_size=5; BEGIN; UPDATE t SET payload = hex(randomblob(150)) WHERE id % 2 = 0");
    const std::string halfway = scalar(db, sum);
    exec(db, "SAVEPOINT s; UPDATE t SET payload = 'x' WHERE id % 3 = 0; DELETE FROM t WHERE id > 1000");
    EXPECT_NE(scalar(db, sum), halfway);
    exec(db, "ROLLBACK TO s");
    EXPECT_EQ(scalar(db, sum), halfway);
    exec(db, "ROLLBACK");
    EXPECT_EQ(scalar(db, sum), original);
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
    vault.reset();
    EXPECT_EQ(scalar(open("vault.db")->handle(), sum), original);
}

INSTANTIATE_TEST_SUITE_P(PowersafeOverwrite, Journal, ::testing::Bool());

} // namespace
} // namespace rr::veildb::test
