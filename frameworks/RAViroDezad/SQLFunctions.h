#pragma once

#include <QString>

struct sqlite3;

namespace rr {

// Functions every vault connection offers to SQL: rr_guid() (a new record key),
// rr_timestamp() (now, in the records' time stamp form) and rr_contains(text, part), a literal,
// case-insensitive substring test for search (no wildcards, so typed "%" or "_" match only
// themselves).
void registerSQLFunctions(sqlite3* db);

// The same test as rr_contains, for text already in memory.
bool containsText(const QString& text, const QString& part);

} // namespace rr
