// Scans read pages ahead of SQLite: what was read ahead never outlives a change to the file,
// whether another connection committed it or the scanning one wrote it (and spilled it) itself.
#include "VaultTestSupport.h"

namespace rr::veildb::test {
namespace {

class Scans : public VaultTest {};

TEST_F(Scans, EveryScanSeesTheLatestContentOfTheFile)
{
    createSampleVault("vault.db", 3000);
    auto reader = open("vault.db");
    auto writer = open("vault.db");
    exec(reader->handle(), "PRAGMA cache_size=10");
    for (int round = 0; round < 4; ++round) {
        const std::string mark = "round " + std::to_string(round);
        exec(writer->handle(), "UPDATE t SET payload = '" + mark + " ' || substr(payload, 1, 100)");
        EXPECT_EQ(scalar(reader->handle(), "SELECT count(*) FROM t WHERE payload LIKE '" + mark + " %'"),
                  "3000");
    }

    exec(reader->handle(), "BEGIN IMMEDIATE; UPDATE t SET payload = 'mine' WHERE id % 2 = 0");
    EXPECT_EQ(scalar(reader->handle(), "SELECT count(*) FROM t WHERE payload = 'mine'"), "1500");
    exec(reader->handle(), "ROLLBACK");
    EXPECT_EQ(scalar(reader->handle(), "SELECT count(*) FROM t WHERE payload = 'mine'"), "0");
    EXPECT_EQ(scalar(reader->handle(), "PRAGMA integrity_check"), "ok");
}

} // namespace
} // namespace rr::veildb::test
