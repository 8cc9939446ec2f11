#pragma once

#include "frameworks/VeilDB/VaultKeys.h"

#include <sqlite3.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rr::veildb {

// Read-ahead for scans of one open vault file. After a few pages read in order, a worker
// thread reads the next pages in one call and opens them, so that their decryption overlaps
// SQLite's work on the pages before; SQLite then gets each page with one copy.
//
// Only pages read while the connection holds at least a shared lock are served: no other
// connection can write the file then. Whatever is ahead is dropped (and wiped) when that lock
// ends, and on every write or truncation through this file.
class VaultReadAhead {
  public:
    // file is the unix VFS's file under the shim; both it and keys outlive this object.
    VaultReadAhead(sqlite3_file* file, const VaultKeys& keys);
    ~VaultReadAhead();
    VaultReadAhead(const VaultReadAhead&) = delete;
    VaultReadAhead& operator=(const VaultReadAhead&) = delete;

    // Copies the opened page at the database offset into out when it was read ahead; false
    // leaves the read to the caller. Either way the offset counts for detecting a scan.
    bool read(std::uint8_t* out, sqlite3_int64 offset);
    void discard();

  private:
    // Small batches let the reader and the worker open pages side by side; several of them
    // keep the worker busy while it waits to be scheduled.
    static constexpr int kPagesPerBatch = 8;
    static constexpr int kBatches = 8;
    // How far apart two reads may be and still count as one scan (pages the cache still held).
    static constexpr int kScanGapPages = 32;
    enum class State { Empty, Pending, Working, Ready };
    struct Batch {
        State state = State::Empty;
        sqlite3_int64 first = 0; // database offset of its first page
        int count = 0;
        std::vector<std::uint8_t> pages;
        std::array<bool, kPagesPerBatch> opened{};
        bool holds(sqlite3_int64 offset) const;
    };

    bool serve(std::uint8_t* out, sqlite3_int64 offset, std::unique_lock<std::mutex>& lock);
    // Has the pages from first read ahead; answers where they end, or -1 when nothing is coming.
    sqlite3_int64 request(sqlite3_int64 first);
    void fill(Batch& batch);
    void work();

    sqlite3_file* m_file;
    const VaultKeys& m_keys;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::array<Batch, kBatches> m_batches;
    sqlite3_int64 m_lastOffset = -1;
    int m_run = 0;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace rr::veildb
