// Several processes use one vault at once with SQLite's file locking: two writers in their own
// processes, and readers here opening it over and over, see no spurious error and lose nothing.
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

} // namespace
} // namespace rr::veildb::test
