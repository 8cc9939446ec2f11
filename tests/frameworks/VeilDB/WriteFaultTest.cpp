// A disk that fills up part way through a write: whatever the point, a failed transaction, re-key
// or compaction is reported, and the vault opens afterwards with the last committed state.
#include "VaultTestSupport.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

namespace rr::veildb::test {
namespace {

class WriteFault : public VaultTest {
  protected:
    void SetUp() override { createSampleVault("vault.db", 300); }

    // Nothing but the vault itself once it has been opened again: no copy or journal left over.
    QStringList leftovers() const
    {
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("vault.db"));
        return names;
    }

    quint64 vaultSize() const { return quint64(QFileInfo(file("vault.db")).size()); }

    // The rows and integrity of the vault as it opens now.
    std::pair<std::string, std::string> state()
    {
        auto vault = open("vault.db");
        return {scalar(vault->handle(), "SELECT count(*) || ':' || total(length(payload)) FROM t"),
                scalar(vault->handle(), "PRAGMA integrity_check")};
    }
};

// Limits relative to the file's size, so that the journal, the grown database file and the
// rollback each run out at some point.
const std::vector<qint64> kHeadroom = {-8192, -4096, 0, 1, 4096, 12288, 40960};

TEST_F(WriteFault, FailedTransactionKeepsTheCommittedRows)
{
    const auto before = state();
    for (const qint64 headroom : kHeadroom) {
        auto vault = open("vault.db");
        sqlite3* db = vault->handle();
        exec(db, "PRAGMA cache_size=5");
        int result;
        {
            rr::test::FileSizeLimit full(quint64(std::max<qint64>(0, qint64(vaultSize()) + headroom)));
            result = tryExec(db, "BEGIN; INSERT INTO t(payload) SELECT randomblob(900) FROM t; "
                                 "UPDATE t SET payload = randomblob(300) WHERE id % 3 = 0; COMMIT");
        }
        ASSERT_NE(result, SQLITE_DONE) << "a write past the limit reported success, headroom " << headroom;
        tryExec(db, "ROLLBACK");
        vault.reset();
        EXPECT_EQ(state(), before) << "headroom " << headroom;
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
    }
}

TEST_F(WriteFault, FailedRekeyAndCompactionKeepTheVault)
{
    const auto before = state();
    for (const qint64 headroom : kHeadroom) {
        for (const bool rekey : {true, false}) {
            auto vault = open("vault.db");
            bool threw = false;
            {
                rr::test::FileSizeLimit full(quint64(std::max<qint64>(0, qint64(vaultSize()) + headroom)));
                try {
                    if (rekey)
                        vault->rekey(password("another password"), kTestIterations);
                    else
                        vault->compact();
                } catch (const std::exception&) {
                    threw = true;
                }
            }
            vault.reset();
            if (threw || !rekey) {
                EXPECT_EQ(state(), before) << (rekey ? "re-key" : "compaction") << ", headroom " << headroom;
                EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(u' ').toStdString();
                continue;
            }
            // The re-key finished inside the limit: the new password opens the same rows.
            auto renewed = open("vault.db", "another password");
            EXPECT_EQ(scalar(renewed->handle(), "PRAGMA integrity_check"), "ok");
            renewed->rekey(password(), kTestIterations);
        }
    }
}

} // namespace
} // namespace rr::veildb::test
