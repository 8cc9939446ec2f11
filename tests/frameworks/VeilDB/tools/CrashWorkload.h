#pragma once

// The transactions of the crash tests. Transaction k is a pure function of k and of the rows
// before it, so the test can compute the state after any number of committed transactions.
// They grow the table (rows with overflow pages), rewrite parts of it and delete most of it
// (which shrinks the file: the vault uses auto_vacuum).

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace rr::veildb::test {

using Rows = std::map<std::int64_t, std::string>;

struct Change {
    enum Kind { Insert, Update, Delete } kind;
    std::int64_t id;
    std::string payload;
};

inline std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

inline std::string payloadFor(std::uint64_t seed)
{
    std::string text(10 + mix(seed) % 2500, ' ');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + mix(seed + i) % 26);
    return text;
}

inline std::vector<Change> transaction(std::uint64_t k, const Rows& rows)
{
    std::vector<Change> changes;
    const std::uint64_t phase = k % 40;
    if (phase < 25) {
        const std::uint64_t count = 3 + mix(k) % 18;
        for (std::uint64_t i = 0; i < count; ++i) {
            const auto id = static_cast<std::int64_t>(k * 100 + i);
            changes.push_back({Change::Insert, id, payloadFor(k * 7919 + i)});
        }
    } else {
        for (const auto& [id, payload] : rows) {
            const std::uint64_t pick = mix(k ^ static_cast<std::uint64_t>(id) << 20);
            if (phase < 35 && pick % 5 == 0)
                changes.push_back({Change::Update, id, payloadFor(pick)});
            else if (phase >= 35 && pick % 3 != 0)
                changes.push_back({Change::Delete, id, {}});
        }
    }
    return changes;
}

inline void applyChanges(Rows& rows, const std::vector<Change>& changes)
{
    for (const Change& c : changes) {
        if (c.kind == Change::Delete)
            rows.erase(c.id);
        else
            rows[c.id] = c.payload;
    }
}

inline Rows storedRows(sqlite3* db)
{
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, payload FROM t", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        rows[sqlite3_column_int64(statement, 0)] =
            reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    sqlite3_finalize(statement);
    return rows;
}

inline constexpr char kCrashPassword[] = "crash password";
inline constexpr char kNewCrashPassword[] = "new crash password";
// The step argument of the child's rekey and compact that it never reaches: it rewrites the vault to the end.
inline constexpr char kRewriteToTheEnd[] = "9";

} // namespace rr::veildb::test
