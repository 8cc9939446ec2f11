#pragma once

#include <memory>
#include <string>

struct sqlite3;

namespace rr::veildb {

class VaultKeys;

// The VFS shim under every vault connection: it wraps SQLite's unix VFS, is the default VFS,
// seals every page of a vault file and of its rollback journal, and refuses every other file
// SQLite could write vault content to (WAL, temporary files, a database without a key).
namespace vfs {

inline constexpr char kName[] = "veil";

// The one-time SQLite configuration (file: URIs off, so that no statement can name another
// VFS) and the shim's registration. Empty when the engine can run, else the reason it cannot.
const std::string& install();

// The form of path that SQLite hands to the shim.
std::string canonicalPath(const std::string& path);

// While it lives, the shim opens the file at canonicalPath with these keys, provided that the
// file's header is the one the keys were made for. Opening a vault file ends its use: the open
// file keeps its own reference to the keys.
class KeyRegistration {
  public:
    KeyRegistration(std::string canonicalPath, std::shared_ptr<const VaultKeys> keys);
    ~KeyRegistration();
    KeyRegistration(const KeyRegistration&) = delete;
    KeyRegistration& operator=(const KeyRegistration&) = delete;

  private:
    std::string m_path;
    const VaultKeys* m_keys;
};

// True once the shim refused a schema's file because another file was renamed over it (a
// re-key, compaction or restore by another connection or process): from then on every
// transaction on it fails with SQLITE_READONLY_DBMOVED.
bool wasReplaced(sqlite3* db, const char* schema);

// Copies a schema's file as it is on disk (header and sealed pages) to fd. The caller holds
// a read transaction so that no writer can change the file meanwhile.
bool copyRawFile(sqlite3* db, const char* schema, int fd);

} // namespace vfs
} // namespace rr::veildb
