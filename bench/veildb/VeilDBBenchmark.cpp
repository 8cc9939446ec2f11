// The same workload on a plain SQLite file and on a vault, in one run, and what opening a
// vault costs (the key derivation and the rest).
#include "frameworks/VeilDB/VaultKeys.h"
#include "frameworks/VeilDB/VeilDatabase.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace rr::veildb;

namespace {

// Compares SQLite on a plain file with SQLite through a vault by running identical statements over
// both handles, and times vault opening separately. workload() does not know which kind of
// connection it has; plainWorkload and vaultWorkload open one, pass it on and close it afterwards.
// Phase times are gathered over several rounds, reduced to medians and published as counters and
// ratios. SQLite errors caught by the helpers become exceptions.
constexpr int kRows = 10'000;
// The batch loops advance by this amount, so the row and update counts should be multiples of it:
// 10,000 rows make 100 transactions and 2,000 updates make 20. A count of 2,050 would run 2,100
// updates.
constexpr int kRowsPerTransaction = 100;
constexpr int kPointReads = 10'000;
constexpr int kScans = 20;
constexpr int kUpdates = 2'000;

// Built on the first call and shared from then on, so nothing is constructed before main.
const rr::SecureString& benchPassword()
{
    static const rr::SecureString password = rr::SecureString::fromUtf8("benchmark password");
    return password;
}

void exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// The caller owns the statement and has to finalize it before the connection is closed.
sqlite3_stmt* prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
}

// Runs a statement for its cost alone: rows are stepped over and never read. The reset makes it
// ready for new bindings and another run, which lets each phase prepare its SQL once.
void stepToEnd(sqlite3* db, sqlite3_stmt* statement)
{
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

// The - 1 leaves out the terminating zero byte of the array. Letters and spaces are the only
// results, so a text used in a LIKE pattern cannot bring in a wildcard of its own.
std::string text(std::mt19937& random, std::size_t size)
{
    static const char kWords[] = "abcdefghijklmnopqrstuvwxyz      ";
    std::string s(size, ' ');
    for (char& c : s)
        c = kWords[random() % (sizeof kWords - 1)];
    return s;
}

// Seconds spent in each phase. The field order is relied on by median(), which fills the struct by
// position.
struct Phases {
    double insert = 0, pointReads = 0, scans = 0, updates = 0;
    double total() const { return insert + pointReads + scans + updates; }
};

// Uses the steady clock, which does not jump when the system time is adjusted.
template <typename F> double seconds(F&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// 10,000 rows of about 200 bytes in transactions of 100, point reads, a LIKE scan, updates.
// Without synced commits the figures show the cipher's cost alone, with nothing to hide it.
Phases workload(sqlite3* db, bool synced)
{
    // The fixed seed gives both databases the same texts, ids and patterns, as long as the draws
    // below keep their order. Adding a draw in one phase changes the data of all that follow.
    std::mt19937 random(42);
    Phases p;
    // Set before the first BEGIN, because SQLite does not change this setting inside a
    // transaction.
    exec(db, synced ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    exec(db, "CREATE TABLE entries(id INTEGER PRIMARY KEY, title TEXT, body TEXT)");
    p.insert = seconds([&] {
        sqlite3_stmt* insert = prepare(db, "INSERT INTO entries(title, body) VALUES (?, ?)");
        for (int row = 0; row < kRows; row += kRowsPerTransaction) {
            exec(db, "BEGIN IMMEDIATE");
            for (int i = 0; i < kRowsPerTransaction; ++i) {
                const std::string title = text(random, 20), body = text(random, 180);
                // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend
                // on the lifetime of these short-lived strings.
                sqlite3_bind_text(insert, 1, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
                stepToEnd(db, insert);
            }
            exec(db, "COMMIT");
        }
        sqlite3_finalize(insert);
    });
    p.pointReads = seconds([&] {
        sqlite3_stmt* read = prepare(db, "SELECT title, body FROM entries WHERE id = ?");
        for (int i = 0; i < kPointReads; ++i) {
            // The table started empty, so its ids run from 1 to 10,000. The remainder is 0 to
            // 9,999 and the added 1 moves it into that range, so each lookup finds a row.
            sqlite3_bind_int(read, 1, 1 + static_cast<int>(random() % kRows));
            stepToEnd(db, read);
        }
        sqlite3_finalize(read);
    });
    p.scans = seconds([&] {
        sqlite3_stmt* scan = prepare(db, "SELECT count(*) FROM entries WHERE body LIKE ?");
        for (int i = 0; i < kScans; ++i) {
            std::string pattern = text(random, 3);
            // With a % in front no index could help, so each query examines every row.
            pattern.insert(pattern.begin(), '%');
            pattern.push_back('%');
            sqlite3_bind_text(scan, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_TRANSIENT);
            stepToEnd(db, scan);
        }
        sqlite3_finalize(scan);
    });
    p.updates = seconds([&] {
        sqlite3_stmt* update = prepare(db, "UPDATE entries SET body = ? WHERE id = ?");
        for (int done = 0; done < kUpdates; done += kRowsPerTransaction) {
            exec(db, "BEGIN IMMEDIATE");
            for (int i = 0; i < kRowsPerTransaction; ++i) {
                // As long as the body it replaces, so the rows keep their size and the table does
                // not grow.
                const std::string body = text(random, 180);
                sqlite3_bind_text(update, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int(update, 2, 1 + static_cast<int>(random() % kRows));
                stepToEnd(db, update);
            }
            exec(db, "COMMIT");
        }
        sqlite3_finalize(update);
    });
    return p;
}

// The same settings a vault connection has, on a plain file through SQLite's own unix VFS.
Phases plainWorkload(const QString& path, bool synced)
{
    sqlite3* db = nullptr;
    // The VFS is named so that the plain file does not depend on which one is the default.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix") !=
        SQLITE_OK)
        throw std::runtime_error("cannot open the plain file");
    exec(db, "PRAGMA journal_mode=DELETE; PRAGMA temp_store=MEMORY");
    const Phases p = workload(db, synced);
    sqlite3_close(db);
    return p;
}

Phases vaultWorkload(const QString& path, bool synced)
{
    // The low iteration count only shortens the setup, as creation lies outside the timed phases.
    // The handle belongs to the vault, which has to live until workload() returns.
    auto vault = Database::create(path, benchPassword(), 1000);
    return workload(vault->handle(), synced);
}

void setPhaseCounters(benchmark::State& state, const Phases& p, const char* prefix)
{
    const std::string s = prefix;
    state.counters[s + "insert_s"] = p.insert;
    state.counters[s + "reads_s"] = p.pointReads;
    state.counters[s + "scans_s"] = p.scans;
    state.counters[s + "updates_s"] = p.updates;
    state.counters[s + "total_s"] = p.total();
}

// Phase by phase, the median of the rounds: commits wait for fsync, whose time varies a lot.
Phases median(std::vector<Phases> rounds)
{
    // Sorts one phase's times and takes the middle: index 4 of 9 rounds, index 2 of 5. An even
    // number would give the upper of the two middle values. At least one round is required.
    auto middle = [&](double Phases::*phase) {
        std::vector<double> values;
        for (const Phases& p : rounds)
            values.push_back(p.*phase);
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    return {middle(&Phases::insert), middle(&Phases::pointReads), middle(&Phases::scans),
            middle(&Phases::updates)};
}

// Both workloads in turn, each on a fresh file, the order alternating from round to round.
void BM_EncryptedOverPlain(benchmark::State& state)
{
    const bool synced = state.range(0) == 1;
    std::vector<Phases> plainRounds, vaultRounds;
    // Alternating the order keeps a gain from going second, such as a warmed-up system, from
    // always falling to the same side.
    bool plainFirst = true;
    for (auto _ : state) {
        QTemporaryDir dir;
        if (plainFirst)
            plainRounds.push_back(plainWorkload(dir.filePath("plain.db"), synced));
        vaultRounds.push_back(vaultWorkload(dir.filePath("vault.db"), synced));
        if (!plainFirst)
            plainRounds.push_back(plainWorkload(dir.filePath("plain.db"), synced));
        plainFirst = !plainFirst;
    }
    const Phases plain = median(plainRounds), vault = median(vaultRounds);
    setPhaseCounters(state, plain, "plain_");
    setPhaseCounters(state, vault, "vault_");
    // Divides sums of phase medians, which need not equal the median of whole rounds. With 1.2 s
    // for the vault and 1.0 s for the plain file it shows 1.2. The target in the label is text
    // only: no code here compares the ratio with it.
    state.counters["ratio"] = vault.total() / plain.total();
    state.counters["ratio_reads"] = vault.pointReads / plain.pointReads;
    state.counters["ratio_scans"] = vault.scans / plain.scans;
    state.counters["ratio_updates"] = vault.updates / plain.updates;
    state.SetLabel(synced
                       ? "synchronous=FULL as vaults run; ratio = encrypted / plain (medians), target <= 1.3"
                       : "synchronous=OFF: the cipher's cost alone");
}
BENCHMARK(BM_EncryptedOverPlain)->ArgName("synced")->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptedOverPlain)->ArgName("synced")->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);

// The workload without commits' fsyncs dominating: everything after the inserts.
void BM_ReadsAndScans(benchmark::State& state)
{
    const bool encrypted = state.range(0) == 1;
    QTemporaryDir dir;
    // Owns the connection in the encrypted case, where db is just a borrowed handle. In the plain
    // case it stays null and db is closed by hand at the end.
    std::unique_ptr<Database> vault;
    sqlite3* db = nullptr;
    if (encrypted) {
        vault = Database::create(dir.filePath("vault.db"), benchPassword(), 1000);
        db = vault->handle();
    } else {
        sqlite3_open_v2(dir.filePath("plain.db").toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix");
        exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA temp_store=MEMORY");
    }
    // Titles of 20 and bodies of 180 hex digits match the row size of workload(). Bodies consist
    // of 0-9 and A-F, so the pattern ABCD can occur: with 177 starting positions and a chance of 1
    // in 65,536 at each, about 27 of the 10,000 rows match.
    exec(db, "CREATE TABLE entries(id INTEGER PRIMARY KEY, title TEXT, body TEXT);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
             "INSERT INTO entries(title, body) SELECT hex(randomblob(10)), hex(randomblob(90)) FROM n");
    // A cache smaller than the table, so that scans read pages through the VFS.
    exec(db, "PRAGMA cache_size=100");
    sqlite3_stmt* scan = prepare(db, "SELECT count(*) FROM entries WHERE body LIKE '%ABCD%'");
    for (auto _ : state)
        stepToEnd(db, scan);
    // Finalized before either kind of close, since sqlite3_close refuses a connection that still
    // has statements.
    sqlite3_finalize(scan);
    if (!encrypted)
        sqlite3_close(db);
    state.SetLabel(encrypted ? "vault" : "plain");
}
BENCHMARK(BM_ReadsAndScans)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opening at the real iteration count, and its two parts.
void BM_OpenKeyDerivation(benchmark::State& state)
{
    // Made once outside the loop, so that only the derivation is timed.
    const VaultHeader header = VaultHeader::fresh(kDefaultKdfIterations);
    for (auto _ : state)
        benchmark::DoNotOptimize(VaultKeys::derive(benchPassword(), header));
}
BENCHMARK(BM_OpenKeyDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenVault(benchmark::State& state)
{
    const auto iterations = static_cast<std::uint32_t>(state.range(0));
    QTemporaryDir dir;
    {
        // The inner block closes the vault before the timed opens begin. Database::open is given
        // no iteration count, so the one chosen here has to come from the file.
        auto vault = Database::create(dir.filePath("vault.db"), benchPassword(), iterations);
        exec(vault->handle(),
             "CREATE TABLE entries(id INTEGER PRIMARY KEY, body TEXT);"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
             "INSERT INTO entries(body) SELECT hex(randomblob(100)) FROM n");
    }
    // The opened database is a temporary that ends with the statement, so each iteration also
    // includes closing it.
    for (auto _ : state)
        benchmark::DoNotOptimize(Database::open(dir.filePath("vault.db"), benchPassword()));
    state.SetLabel(iterations == 1 ? "everything but the key derivation"
                                   : "whole open, real iteration count");
}
BENCHMARK(BM_OpenVault)->Arg(kDefaultKdfIterations)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    rr::veildb::testing::allowCheapKeyDerivation();
    // Runs before any benchmark opens a database. The permission above it has to come early too,
    // as the benchmarks create vaults with 1,000 iterations and even 1.
    initializeEngine();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
