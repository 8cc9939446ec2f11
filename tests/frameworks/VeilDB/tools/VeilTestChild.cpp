// The process the crash and concurrency tests start, and kill. Usage:
//   veildb_test_child loop VAULT [--kill-at-write N] [--powersafe-off]
//       runs the crash workload's transactions forever, printing each committed number
//   veildb_test_child rekey|compact VAULT STEP    dies at that step (0 Copied ... 3 Reopened);
//       with a later step it re-keys (to kNewCrashPassword) or compacts the vault and exits
//   veildb_test_child writer VAULT ID COUNT       COUNT transactions of one row each
#include "CrashWorkload.h"

#include "frameworks/VeilDB/VeilDatabase.h"
#include "frameworks/VeilDB/VeilTesting.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace rr::veildb;
using namespace rr::veildb::test;
using rr::SecureString;

namespace {

// Writes straight to the descriptor, because text waiting in a stdio buffer would be lost when
// SIGKILL ends the process. The number and its newline go out in one call.
void say(const std::string& line)
{
    const std::string text = line + '\n';
    if (::write(STDOUT_FILENO, text.data(), text.size()) < 0)
        std::_Exit(3);
}

// Ends the process without running destructors, so the vault is not closed in an orderly way. Exit
// code 2 marks an SQL failure.
[[noreturn]] void die(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    std::_Exit(2);
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        die(db, sql);
}

std::uint64_t committedCount(sqlite3* db)
{
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT k FROM meta", -1, &s, nullptr);
    // Without a row in meta the count is 0, and the workload then starts at transaction 1.
    const std::uint64_t k =
        sqlite3_step(s) == SQLITE_ROW ? static_cast<std::uint64_t>(sqlite3_column_int64(s, 0)) : 0;
    sqlite3_finalize(s);
    return k;
}

// Runs one statement with ?1 bound to id and, if text is given, ?2 to it. SQLITE_STATIC makes
// SQLite use the caller's buffer without copying, which holds here because the string outlives the
// step.
void run(sqlite3* db, const char* sql, std::int64_t id, const std::string* text)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
        die(db, sql);
    sqlite3_bind_int64(s, 1, id);
    if (text)
        sqlite3_bind_text(s, 2, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE)
        die(db, sql);
    sqlite3_finalize(s);
}

int loop(const char* path, int killAtWrite, bool powersafeOff)
{
    auto vault = Database::open(QString::fromLocal8Bit(path), SecureString::fromUtf8(kCrashPassword));
    sqlite3* db = vault->handle();
    if (powersafeOff) {
        int off = 0;
        // Passing 0 turns off SQLite's assumption that an interrupted write leaves neighbouring
        // bytes of the sector intact.
        sqlite3_file_control(db, "main", SQLITE_FCNTL_POWERSAFE_OVERWRITE, &off);
    }
    // With room for about ten pages, larger transactions spill changed pages before COMMIT, so a
    // kill can also land in the middle of a transaction.
    exec(db, "PRAGMA cache_size=10");
    // The rows and the count both come from the file, so a restarted child continues with the
    // transaction after the last one committed.
    Rows rows = storedRows(db);
    std::uint64_t k = committedCount(db);
    int writes = 0;
    if (killAtWrite > 0)
        testing::setPageWriteHook([&] {
            if (++writes == killAtWrite)
                std::raise(SIGKILL);
        });
    say("ready");
    for (;;) {
        ++k;
        const auto changes = transaction(k, rows);
        exec(db, "BEGIN IMMEDIATE");
        for (const Change& c : changes) {
            if (c.kind == Change::Insert)
                run(db, "INSERT INTO t(id, payload) VALUES (?1, ?2)", c.id, &c.payload);
            else if (c.kind == Change::Update)
                run(db, "UPDATE t SET payload = ?2 WHERE id = ?1", c.id, &c.payload);
            else
                run(db, "DELETE FROM t WHERE id = ?1", c.id, nullptr);
        }
        // The number is stored in the same transaction as the rows, so the two cannot disagree
        // after a crash.
        run(db, "UPDATE meta SET k = ?1", static_cast<std::int64_t>(k), nullptr);
        exec(db, "COMMIT");
        applyChanges(rows, changes);
        // Printed only after COMMIT has succeeded. A kill between the two leaves the stored number
        // one ahead of the last printed one, but a printed number is always a committed one.
        say(std::to_string(k));
    }
}

int rewrite(const char* mode, const char* path, int step)
{
    auto vault = Database::open(QString::fromLocal8Bit(path), SecureString::fromUtf8(kCrashPassword));
    // The hook must be in place before the rewrite starts. A step that matches no reached value,
    // such as 9, lets the rewrite finish.
    testing::setRewriteStepHook([step](testing::RewriteStep reached) {
        if (static_cast<int>(reached) == step)
            std::raise(SIGKILL);
    });
    if (std::strcmp(mode, "rekey") == 0)
        vault->rekey(SecureString::fromUtf8(kNewCrashPassword), 1000);
    else
        vault->compact();
    return 0;
}

int writer(const char* path, int id, int count)
{
    auto vault = Database::open(QString::fromLocal8Bit(path), SecureString::fromUtf8(kCrashPassword));
    sqlite3* db = vault->handle();
    for (int i = 0; i < count; ++i) {
        // BEGIN IMMEDIATE takes the write lock up front, so competing writers meet at BEGIN
        // instead of failing later when a read lock has to be upgraded. Any error, a busy database
        // included, ends the process through die().
        const std::string sql = "BEGIN IMMEDIATE; INSERT INTO w(writer, seq) VALUES (" + std::to_string(id) +
                                ", " + std::to_string(i) + "); COMMIT";
        exec(db, sql.c_str());
    }
    return 0;
}

} // namespace

// Exit code 64 means the arguments fit no mode, and 1 means an exception such as a failed open.
// The SQL helpers and say() exit directly with 2 and 3 instead.
int main(int argc, char** argv)
{
    rr::veildb::testing::allowCheapKeyDerivation();
    if (argc < 3)
        return 64;
    const std::string mode = argv[1];
    try {
        if (mode == "loop") {
            int killAtWrite = 0;
            bool powersafeOff = false;
            for (int i = 3; i < argc; ++i) {
                // The value is consumed together with its option; an option with nothing after it
                // is ignored. The default of 0, or text that atoi() reads as 0, installs no kill
                // hook.
                if (std::strcmp(argv[i], "--kill-at-write") == 0 && i + 1 < argc)
                    killAtWrite = std::atoi(argv[++i]);
                else if (std::strcmp(argv[i], "--powersafe-off") == 0)
                    powersafeOff = true;
            }
            return loop(argv[2], killAtWrite, powersafeOff);
        }
        if ((mode == "rekey" || mode == "compact") && argc == 4)
            return rewrite(argv[1], argv[2], std::atoi(argv[3]));
        if (mode == "writer" && argc == 5)
            return writer(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 64;
}
