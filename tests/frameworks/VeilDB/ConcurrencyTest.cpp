// Several processes use one vault at once with SQLite's file locking: two writers in their own
// processes, and readers here opening it over and over, see no spurious error and lose nothing;
// a vault replaced by another process is never used as if it were still the vault.
#include "ChildProcess.h"
#include "VaultTestSupport.h"
#include "tools/CrashWorkload.h"

#include <atomic>
#include <mutex>
#include <sys/wait.h>
#include <thread>

namespace rr::veildb::test {
namespace {

class Concurrency : public VaultTest {};

TEST_F(Concurrency, TwoWritingProcessesAndReadersOpeningInALoop)
{
    constexpr int kTransactions = 500;
    {
        auto vault = Database::create(file("vault.db"), password(kCrashPassword), kTestIterations);
        exec(vault->handle(), "CREATE TABLE w(writer INTEGER, seq INTEGER, UNIQUE(writer, seq))");
    }
    const std::string path = file("vault.db").toStdString();
    ChildProcess first({"writer", path, "1", std::to_string(kTransactions)});
    ChildProcess second({"writer", path, "2", std::to_string(kTransactions)});

    std::atomic<bool> writing{true};
    std::atomic<int> opens{0};
    std::vector<std::string> errors;
    std::mutex errorsMutex;
    auto reader = [&] {
        while (writing) {
            try {
                auto vault = open("vault.db", kCrashPassword);
                const int rc = tryExec(vault->handle(), "SELECT count(*) FROM w");
                if (rc != SQLITE_DONE)
                    throw std::runtime_error(sqlite3_errstr(rc));
                ++opens;
            } catch (const std::exception& e) {
                std::lock_guard lock(errorsMutex);
                errors.emplace_back(e.what());
            }
        }
    };
    std::thread readers[] = {std::thread(reader), std::thread(reader)};
    const int firstStatus = first.wait();
    const int secondStatus = second.wait();
    writing = false;
    for (std::thread& t : readers)
        t.join();

    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    EXPECT_EQ(errors, std::vector<std::string>());
    EXPECT_GT(opens.load(), 10);
    auto vault = open("vault.db", kCrashPassword);
    EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM w"), std::to_string(2 * kTransactions));
    EXPECT_EQ(scalar(vault->handle(), "SELECT count(DISTINCT seq) FROM w"), std::to_string(kTransactions));
    EXPECT_EQ(scalar(vault->handle(), "PRAGMA integrity_check"), "ok");
}

// A process that re-keys or compacts the vault renames a new file over it: a connection of
// another process stops at the old file, for reads and writes alike, and the vault opens again
// with the password it has now.
class Replacement : public VaultTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Replacement, AConnectionStopsUsingTheFileAnotherProcessReplaced)
{
    {
        auto vault = Database::create(file("vault.db"), password(kCrashPassword), kTestIterations);
        exec(vault->handle(), "CREATE TABLE t(x); INSERT INTO t VALUES (1)");
    }
    auto other = open("vault.db", kCrashPassword);
    sqlite3* db = other->handle();
    sqlite3_extended_result_codes(db, 1);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM t"), "1");
    EXPECT_FALSE(other->wasReplaced());

    ChildProcess rewriter({GetParam(), file("vault.db").toStdString(), kRewriteToTheEnd});
    const int status = rewriter.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(tryExec(db, "SELECT count(*) FROM t"), SQLITE_READONLY_DBMOVED);
    EXPECT_EQ(tryExec(db, "INSERT INTO t VALUES (2)"), SQLITE_READONLY_DBMOVED);
    EXPECT_EQ(tryExec(db, "BEGIN IMMEDIATE"), SQLITE_READONLY_DBMOVED);
    EXPECT_TRUE(other->wasReplaced());
    other.reset();

    const bool rekeyed = std::string(GetParam()) == "rekey";
    EXPECT_EQ(openFailure("vault.db", kCrashPassword),
              rekeyed ? std::optional(OpenFailure::WrongPassword) : std::nullopt);
    auto reopened = open("vault.db", rekeyed ? kNewCrashPassword : kCrashPassword);
    EXPECT_EQ(scalar(reopened->handle(), "SELECT count(*) FROM t"), "1");
}

INSTANTIATE_TEST_SUITE_P(RekeyAndCompaction, Replacement, ::testing::Values("rekey", "compact"));

} // namespace
} // namespace rr::veildb::test
