#pragma once

namespace rr::veildb {

// SQLite's allocations (page cache, statements, result rows) are wiped when SQLite frees them,
// so decrypted pages do not outlive the connection that read them. Must run before
// sqlite3_initialize(); returns false when SQLite refused the methods.
bool installWipingMemoryMethods();

} // namespace rr::veildb
