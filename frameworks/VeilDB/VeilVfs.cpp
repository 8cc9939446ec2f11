#include "frameworks/VeilDB/VeilVfs.h"

#include "frameworks/VeilDB/VaultKeys.h"
#include "frameworks/VeilDB/VaultReadAhead.h"
#include "frameworks/VeilDB/VeilMemory.h"
#include "frameworks/VeilDB/VeilTesting.h"
#include "platform/foundation/Log.h"

#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace rr::veildb {

namespace {

sqlite3_vfs* g_unix = nullptr;
sqlite3_vfs g_vfs;
std::function<void()> g_pageWriteHook;

struct Registry {
    std::mutex mutex;
    std::multimap<std::string, std::shared_ptr<const VaultKeys>> keys;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The shim's part of an sqlite3_file; the unix VFS's file follows it in the same buffer.
struct ShimFile {
    sqlite3_file base;
    void* state;
};

sqlite3_file* lower(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<ShimFile*>(file) + 1);
}

struct VaultFile {
    std::shared_ptr<const VaultKeys> keys;
    int lockLevel = SQLITE_LOCK_NONE;
    bool replaced = false;
    std::unique_ptr<VaultReadAhead> readAhead;
    NonceSequence nonces;
    bool pageOneValid = false;
    std::array<std::uint8_t, kPageSize> pageOne{}; // plaintext, with the nonce and tag on disk
    std::array<std::uint8_t, kPageSize> scratch{};
};

// A rollback journal: its header opens a segment (at a multiple of the sector size), followed
// by records of page number (4 bytes), page image and checksum (4 bytes).
struct JournalFile {
    std::shared_ptr<const VaultKeys> keys;
    NonceSequence nonces;
    std::map<sqlite3_int64, std::uint32_t> segmentNonces; // segment header offset -> its nonce
    sqlite3_int64 numberWrittenAt = -1;
    std::uint32_t numberWritten = 0;
    sqlite3_int64 numberReadAt = -1;
    std::uint32_t numberRead = 0;
    sqlite3_int64 headerReadAt = -1; // where SQLite is reading a segment header, field by field
    int headerReadStep = 0;
    std::array<std::uint8_t, kPageSize> scratch{};
};

template <typename State> State* stateOf(sqlite3_file* file)
{
    return static_cast<State*>(reinterpret_cast<ShimFile*>(file)->state);
}

constexpr sqlite3_int64 kSegmentAlignment = 512; // the smallest sector size SQLite uses
constexpr std::size_t kStampAt = 28;             // journal header bytes SQLite leaves zero

std::uint32_t getBigEndian32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

bool allZero(const std::uint8_t* bytes, std::size_t size)
{
    return std::all_of(bytes, bytes + size, [](std::uint8_t b) { return b == 0; });
}

// Same sum as SQLite's journal record checksum.
std::uint32_t journalChecksum(std::uint32_t init, const std::uint8_t* page)
{
    std::uint32_t sum = init;
    for (int i = static_cast<int>(kPageSize) - 200; i > 0; i -= 200)
        sum += page[i];
    return sum;
}

int readNumber(sqlite3_file* file, sqlite3_int64 offset, std::uint32_t* out)
{
    std::uint8_t bytes[4];
    const int rc = file->pMethods->xRead(file, bytes, 4, offset);
    if (rc == SQLITE_OK)
        *out = getBigEndian32(bytes);
    return rc;
}

// ---- pass-through methods shared by both kinds of file

int passSync(sqlite3_file* f, int flags)
{
    return lower(f)->pMethods->xSync(lower(f), flags);
}
int passLock(sqlite3_file* f, int level)
{
    return lower(f)->pMethods->xLock(lower(f), level);
}
int passUnlock(sqlite3_file* f, int level)
{
    return lower(f)->pMethods->xUnlock(lower(f), level);
}
int passCheckReservedLock(sqlite3_file* f, int* out)
{
    return lower(f)->pMethods->xCheckReservedLock(lower(f), out);
}
int passSectorSize(sqlite3_file* f)
{
    return lower(f)->pMethods->xSectorSize(lower(f));
}
int passFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return lower(f)->pMethods->xFileSize(lower(f), size);
}
int passFileControl(sqlite3_file* f, int op, void* arg)
{
    return lower(f)->pMethods->xFileControl(lower(f), op, arg);
}

// Safe-append and atomic writes would let SQLite skip journal steps whose images we seal.
int maskedDeviceCharacteristics(sqlite3_file* f)
{
    const int masked = SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_ATOMIC512 |
                       SQLITE_IOCAP_ATOMIC1K | SQLITE_IOCAP_ATOMIC2K | SQLITE_IOCAP_ATOMIC4K |
                       SQLITE_IOCAP_ATOMIC8K | SQLITE_IOCAP_ATOMIC16K | SQLITE_IOCAP_ATOMIC32K |
                       SQLITE_IOCAP_ATOMIC64K | SQLITE_IOCAP_BATCH_ATOMIC;
    return lower(f)->pMethods->xDeviceCharacteristics(lower(f)) & ~masked;
}

template <typename State> int closeShimFile(sqlite3_file* f)
{
    State* state = stateOf<State>(f);
    if constexpr (std::is_same_v<State, VaultFile>)
        state->readAhead.reset(); // its worker reads the file that is closed next
    const int rc = lower(f)->pMethods->xClose(lower(f));
    sodium_memzero(state->scratch.data(), state->scratch.size());
    if constexpr (std::is_same_v<State, VaultFile>)
        sodium_memzero(state->pageOne.data(), state->pageOne.size());
    delete state;
    return rc;
}

// ---- the vault file: SQLite's offsets start after our header; all I/O is whole pages, except
// the reads of page 1's first bytes.

// Reads the sealed page at a database offset. A page cut short is damage, not a short read.
int readSealed(sqlite3_file* f, std::uint8_t* out, sqlite3_int64 offset)
{
    sqlite3_file* file = lower(f);
    const int rc = file->pMethods->xRead(file, out, kPageSize, offset + kHeaderSize);
    if (rc != SQLITE_IOERR_SHORT_READ)
        return rc;
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return SQLITE_IOERR_READ;
    return size <= offset + static_cast<sqlite3_int64>(kHeaderSize) ? SQLITE_IOERR_SHORT_READ
                                                                    : SQLITE_CORRUPT;
}

// Page 1 is read at the start of every transaction (the change counter). Unchanged nonce and
// tag on disk mean an unchanged page, so the cached plaintext serves it.
int readPageOne(sqlite3_file* f)
{
    VaultFile* v = stateOf<VaultFile>(f);
    if (v->pageOneValid) {
        std::uint8_t reserve[kReserveSize];
        if (lower(f)->pMethods->xRead(lower(f), reserve, kReserveSize, kHeaderSize + kPagePayload) ==
                SQLITE_OK &&
            std::memcmp(reserve, v->pageOne.data() + kPagePayload, kReserveSize) == 0)
            return SQLITE_OK;
        v->pageOneValid = false;
    }
    for (int attempt = 0;; ++attempt) {
        const int rc = readSealed(f, v->scratch.data(), 0);
        if (rc == SQLITE_OK && v->keys->openPage(v->scratch.data(), v->pageOne.data(), 1)) {
            v->pageOneValid = true;
            return SQLITE_OK;
        }
        if (rc != SQLITE_OK && rc != SQLITE_CORRUPT)
            return rc;
        // SQLite reads the first bytes once at open without a lock, when a writer in another
        // process may be halfway through page 1. Retry; in the end report no page and leave the
        // check to the locked read of page 1 that always follows.
        if (v->lockLevel != SQLITE_LOCK_NONE)
            return SQLITE_CORRUPT;
        if (attempt == 20)
            return SQLITE_IOERR_SHORT_READ;
        g_unix->xSleep(g_unix, 1000);
    }
}

bool acceptablePageOne(const std::uint8_t* page)
{
    // A forgotten reserve setting would let nonce and tag overwrite the page's last 40 bytes.
    static const char kSqliteMagic[] = "SQLite format 3";
    const bool ours = std::memcmp(page, kSqliteMagic, sizeof kSqliteMagic) == 0 &&
                      (page[16] << 8 | page[17]) == static_cast<int>(kPageSize) && page[18] == 1 &&
                      page[19] == 1 && page[20] == kReserveSize;
    // Rolling back a hot journal may first extend the file with a zero page.
    return ours || allZero(page, kPageSize);
}

int vaultRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    VaultFile* v = stateOf<VaultFile>(f);
    auto* out = static_cast<std::uint8_t*>(buffer);
    const bool wholePage = amount == static_cast<int>(kPageSize) && offset % kPageSize == 0;
    if (offset == 0 ||
        (!wholePage && offset >= 0 && offset + amount <= static_cast<sqlite3_int64>(kPageSize))) {
        const int rc = readPageOne(f);
        if (rc == SQLITE_OK)
            std::memcpy(out, v->pageOne.data() + offset, static_cast<std::size_t>(amount));
        else
            std::memset(out, 0, static_cast<std::size_t>(amount));
        return rc;
    }
    if (!wholePage) {
        QVLog("VeilDB: refused a partial read of a vault file");
        return SQLITE_IOERR_READ;
    }
    if (v->lockLevel >= SQLITE_LOCK_SHARED && v->readAhead && v->readAhead->read(out, offset))
        return SQLITE_OK;
    const int rc = readSealed(f, out, offset);
    if (rc != SQLITE_OK) {
        std::memset(out, 0, kPageSize);
        return rc;
    }
    const auto pageNumber = static_cast<std::uint32_t>(offset / kPageSize + 1);
    return v->keys->openPage(out, out, pageNumber) ? SQLITE_OK : SQLITE_CORRUPT;
}

int vaultWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    VaultFile* v = stateOf<VaultFile>(f);
    const auto* page = static_cast<const std::uint8_t*>(buffer);
    if (amount != static_cast<int>(kPageSize) || offset % kPageSize != 0) {
        QVLog("VeilDB: refused a partial write to a vault file");
        return SQLITE_IOERR_WRITE;
    }
    const auto pageNumber = static_cast<std::uint32_t>(offset / kPageSize + 1);
    if (pageNumber == 1 && !acceptablePageOne(page)) {
        QVLog(
            "VeilDB: refused a first page without 4096-byte pages, 40 reserved bytes and a rollback journal");
        return SQLITE_IOERR_WRITE;
    }
    if (g_pageWriteHook)
        g_pageWriteHook();
    if (v->readAhead)
        v->readAhead->discard();
    v->keys->sealPage(page, v->scratch.data(), pageNumber, v->nonces);
    const int rc = lower(f)->pMethods->xWrite(lower(f), v->scratch.data(), amount, offset + kHeaderSize);
    if (pageNumber == 1) {
        v->pageOneValid = rc == SQLITE_OK;
        std::memcpy(v->pageOne.data(), page, kPagePayload);
        std::memcpy(v->pageOne.data() + kPagePayload, v->scratch.data() + kPagePayload, kReserveSize);
    }
    return rc;
}

int vaultTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    VaultFile* v = stateOf<VaultFile>(f);
    if (v->readAhead)
        v->readAhead->discard();
    if (size < static_cast<sqlite3_int64>(kPageSize))
        v->pageOneValid = false;
    return lower(f)->pMethods->xTruncate(lower(f), size + kHeaderSize);
}

int vaultFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    const int rc = passFileSize(f, size);
    *size = std::max<sqlite3_int64>(0, *size - static_cast<sqlite3_int64>(kHeaderSize));
    return rc;
}

int vaultUnlock(sqlite3_file* f, int level)
{
    VaultFile* v = stateOf<VaultFile>(f);
    // Pages read ahead are current only while no other connection can write the file.
    if (level == SQLITE_LOCK_NONE && v->readAhead)
        v->readAhead->discard();
    const int rc = passUnlock(f, level);
    if (rc == SQLITE_OK)
        v->lockLevel = level;
    return rc;
}

// True when the path no longer names the file this connection has open: another connection
// or process re-keyed, compacted or restored the vault, each of which renames a new file
// (with a fresh file id) over the old one.
bool hasMoved(sqlite3_file* f)
{
    int moved = 0;
    return lower(f)->pMethods->xFileControl(lower(f), SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

// Every transaction begins with a shared lock, and a write with a reserved one: a replaced
// file is refused there, so that nothing reads the old vault's records as current or writes
// where no one will read it again. The refusal is final for this connection.
int vaultLock(sqlite3_file* f, int level)
{
    VaultFile* v = stateOf<VaultFile>(f);
    if (v->replaced)
        return SQLITE_READONLY_DBMOVED;
    const int previous = v->lockLevel;
    const int rc = passLock(f, level);
    if (rc != SQLITE_OK)
        return rc;
    v->lockLevel = level;
    if ((level == SQLITE_LOCK_SHARED || level == SQLITE_LOCK_RESERVED) && hasMoved(f)) {
        v->replaced = true;
        vaultUnlock(f, previous);
        return SQLITE_READONLY_DBMOVED;
    }
    return SQLITE_OK;
}

int vaultFileControl(sqlite3_file* f, int op, void* arg)
{
    switch (op) {
    case SQLITE_FCNTL_SIZE_HINT: {
        sqlite3_int64 size = *static_cast<sqlite3_int64*>(arg) + static_cast<sqlite3_int64>(kHeaderSize);
        return passFileControl(f, op, &size);
    }
    case SQLITE_FCNTL_MMAP_SIZE:
        // Memory-mapped pages would be read without being opened.
        *static_cast<sqlite3_int64*>(arg) = 0;
        return SQLITE_OK;
    case SQLITE_FCNTL_PRAGMA: {
        // Without shared memory SQLite already keeps the rollback journal, except with an
        // exclusive lock, where it would try WAL: answer for both as a vault always runs.
        char** words = static_cast<char**>(arg);
        if (sqlite3_stricmp(words[1], "journal_mode") == 0 && words[2] &&
            sqlite3_stricmp(words[2], "wal") == 0) {
            words[0] = sqlite3_mprintf("delete");
            return SQLITE_OK;
        }
        return passFileControl(f, op, arg);
    }
    case SQLITE_FCNTL_VFSNAME: {
        const int rc = passFileControl(f, op, arg);
        if (rc == SQLITE_OK)
            *static_cast<char**>(arg) = sqlite3_mprintf("%s/%z", vfs::kName, *static_cast<char**>(arg));
        return rc;
    }
    default:
        return passFileControl(f, op, arg);
    }
}

// Version 1: no shared memory (so no WAL) and no memory-mapped I/O.
const sqlite3_io_methods kVaultMethods = {
    1,
    closeShimFile<VaultFile>,
    vaultRead,
    vaultWrite,
    vaultTruncate,
    passSync,
    vaultFileSize,
    vaultLock,
    vaultUnlock,
    passCheckReservedLock,
    vaultFileControl,
    passSectorSize,
    maskedDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- the rollback journal: page images are sealed, its framing passes through. A write is an
// image only when it is one page long at an offset of 4 mod 8 (header + k * (page + 8) + 4).

bool isImage(int amount, sqlite3_int64 offset)
{
    return amount == static_cast<int>(kPageSize) && offset % 8 == 4;
}

bool segmentNonceFor(const JournalFile* j, sqlite3_int64 offset, std::uint32_t* nonce)
{
    auto it = j->segmentNonces.upper_bound(offset);
    if (it == j->segmentNonces.begin())
        return false;
    *nonce = std::prev(it)->second;
    return true;
}

// A header written starts the journal's last segment: whatever lay beyond it is gone.
void rememberWrittenSegment(JournalFile* j, sqlite3_int64 offset, std::uint32_t nonce)
{
    j->segmentNonces.erase(j->segmentNonces.lower_bound(offset), j->segmentNonces.end());
    j->segmentNonces[offset] = nonce;
}

// A header read leaves the later segments known: rolling back its own journal, SQLite reads
// the last segment's header without its magic, so that read alone would not bring it back.
void rememberReadSegment(JournalFile* j, sqlite3_int64 offset, std::uint32_t nonce)
{
    j->segmentNonces[offset] = nonce;
}

int journalWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    JournalFile* j = stateOf<JournalFile>(f);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    if (isImage(amount, offset)) {
        VaultKeys::JournalRecord record{};
        if (j->numberWrittenAt == offset - 4)
            record.pageNumber = j->numberWritten;
        else if (readNumber(lower(f), offset - 4, &record.pageNumber) != SQLITE_OK)
            return SQLITE_IOERR_WRITE;
        if (!segmentNonceFor(j, offset, &record.segmentNonce)) {
            QVLog("VeilDB: a journal page came before any journal header");
            return SQLITE_IOERR_WRITE;
        }
        record.checksum = journalChecksum(record.segmentNonce, bytes);
        j->keys->sealJournalImage(bytes, j->scratch.data(), record, j->nonces);
        return lower(f)->pMethods->xWrite(lower(f), j->scratch.data(), amount, offset);
    }
    if (amount == 4 && offset % 8 == 0) {
        j->numberWrittenAt = offset;
        j->numberWritten = getBigEndian32(bytes);
    }
    if (offset % kSegmentAlignment == 0 && amount >= 16) {
        rememberWrittenSegment(j, offset, getBigEndian32(bytes + 12));
        // Stamp the vault's file id into the header, so that a journal left behind by a file
        // that was since replaced is never taken for this file's own.
        if (amount >= static_cast<int>(kStampAt + kFileIdSize) && amount <= static_cast<int>(kPageSize)) {
            std::memcpy(j->scratch.data(), bytes, static_cast<std::size_t>(amount));
            std::memcpy(j->scratch.data() + kStampAt, j->keys->header().fileId.data(), kFileIdSize);
            return lower(f)->pMethods->xWrite(lower(f), j->scratch.data(), amount, offset);
        }
    }
    return lower(f)->pMethods->xWrite(lower(f), buffer, amount, offset);
}

int readJournalImage(sqlite3_file* f, std::uint8_t* out, sqlite3_int64 offset)
{
    JournalFile* j = stateOf<JournalFile>(f);
    sqlite3_file* file = lower(f);
    int rc = file->pMethods->xRead(file, out, kPageSize, offset);
    // Images are read only within the records SQLite counted as written, so one cut short means
    // a damaged journal: stopping there would leave the vault half rolled back.
    if (rc == SQLITE_IOERR_SHORT_READ)
        return SQLITE_CORRUPT;
    if (rc != SQLITE_OK)
        return rc;
    VaultKeys::JournalRecord record{};
    if (j->numberReadAt == offset - 4)
        record.pageNumber = j->numberRead;
    else if ((rc = readNumber(file, offset - 4, &record.pageNumber)) != SQLITE_OK)
        return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_CORRUPT : rc;
    if ((rc = readNumber(file, offset + kPageSize, &record.checksum)) != SQLITE_OK)
        return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_CORRUPT : rc;
    if (!segmentNonceFor(j, offset, &record.segmentNonce) || !j->keys->openJournalImage(out, out, record)) {
        QVLog("VeilDB: a journal page failed authentication; the journal is kept");
        return SQLITE_CORRUPT;
    }
    return SQLITE_OK;
}

// SQLite reads a segment header as magic (8 bytes), record count (4) and nonce (4).
void followHeaderRead(JournalFile* j, const std::uint8_t* bytes, int amount, sqlite3_int64 offset)
{
    if (amount == 8 && offset % kSegmentAlignment == 0) {
        j->headerReadAt = offset;
        j->headerReadStep = 1;
    } else if (amount == 4 && j->headerReadStep == 1 && offset == j->headerReadAt + 8) {
        j->headerReadStep = 2;
    } else if (amount == 4 && j->headerReadStep == 2 && offset == j->headerReadAt + 12) {
        rememberReadSegment(j, j->headerReadAt, getBigEndian32(bytes));
        j->headerReadStep = 0;
    } else {
        j->headerReadStep = 0;
    }
}

int journalRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    JournalFile* j = stateOf<JournalFile>(f);
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (isImage(amount, offset)) {
        const int rc = readJournalImage(f, out, offset);
        if (rc != SQLITE_OK)
            std::memset(out, 0, kPageSize);
        return rc;
    }
    const int rc = lower(f)->pMethods->xRead(lower(f), buffer, amount, offset);
    if (rc != SQLITE_OK)
        return rc;
    if (amount == 4 && offset % 8 == 0) {
        j->numberReadAt = offset;
        j->numberRead = getBigEndian32(out);
    }
    followHeaderRead(j, out, amount, offset);
    // The hot-journal test reads the first byte only; a journal stamped for another file is
    // answered as empty, so SQLite ignores it.
    if (amount == 1 && offset == 0 && out[0] != 0) {
        std::uint8_t header[kStampAt + kFileIdSize];
        if (lower(f)->pMethods->xRead(lower(f), header, sizeof header, 0) == SQLITE_OK &&
            std::memcmp(header + kStampAt, j->keys->header().fileId.data(), kFileIdSize) != 0)
            out[0] = 0;
    }
    return SQLITE_OK;
}

int journalTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    JournalFile* j = stateOf<JournalFile>(f);
    j->segmentNonces.erase(j->segmentNonces.lower_bound(size), j->segmentNonces.end());
    return lower(f)->pMethods->xTruncate(lower(f), size);
}

const sqlite3_io_methods kJournalMethods = {
    1,
    closeShimFile<JournalFile>,
    journalRead,
    journalWrite,
    journalTruncate,
    passSync,
    passFileSize,
    passLock,
    passUnlock,
    passCheckReservedLock,
    passFileControl,
    passSectorSize,
    maskedDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// ---- opening

std::vector<std::shared_ptr<const VaultKeys>> registeredKeys(const char* path)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::shared_ptr<const VaultKeys>> found;
    auto [from, to] = r.keys.equal_range(path);
    for (auto it = from; it != to; ++it)
        found.push_back(it->second);
    return found;
}

// Puts the shim's state in front of the unix file just opened, or closes that file again.
template <typename State>
int wrapOpenedFile(sqlite3_file* f, std::shared_ptr<const VaultKeys> keys, const sqlite3_io_methods* methods)
{
    auto* state = new (std::nothrow) State;
    if (!state) {
        lower(f)->pMethods->xClose(lower(f));
        return SQLITE_NOMEM;
    }
    state->keys = std::move(keys);
    reinterpret_cast<ShimFile*>(f)->state = state;
    f->pMethods = methods;
    return SQLITE_OK;
}

int openVaultFile(const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    // Without a key there is no vault: ATTACH or VACUUM INTO a plain file is refused here.
    if (!name)
        return SQLITE_CANTOPEN;
    const auto candidates = registeredKeys(name);
    if (candidates.empty())
        return SQLITE_CANTOPEN;
    // Vault files are made complete (header first) before SQLite opens them; never create one here.
    sqlite3_file* file = lower(f);
    int rc =
        g_unix->xOpen(g_unix, name, file, flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE), outFlags);
    if (rc != SQLITE_OK)
        return rc;
    HeaderBytes header{};
    rc = file->pMethods->xRead(file, header.data(), kHeaderSize, 0);
    auto match = std::find_if(candidates.begin(), candidates.end(),
                              [&](const auto& keys) { return keys->headerBytes() == header; });
    if (rc != SQLITE_OK || match == candidates.end()) {
        file->pMethods->xClose(file);
        return SQLITE_CANTOPEN;
    }
    rc = wrapOpenedFile<VaultFile>(f, *match, &kVaultMethods);
    if (rc == SQLITE_OK) {
        VaultFile* v = stateOf<VaultFile>(f);
        v->readAhead.reset(new (std::nothrow) VaultReadAhead(file, *v->keys)); // none: reads page by page
    }
    return rc;
}

int openJournalFile(const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    sqlite3_file* owner = name ? sqlite3_database_file_object(name) : nullptr;
    if (!owner || owner->pMethods != &kVaultMethods)
        return SQLITE_CANTOPEN;
    sqlite3_file* file = lower(f);
    int rc = g_unix->xOpen(g_unix, name, file, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    // SQLite opens the journal for writing only when it starts a new one, under the write lock;
    // anything left in the file then is stale and must not pass for records of the new journal.
    // (Only a file with content is truncated: ext4 flushes a truncated file when it is closed.)
    sqlite3_int64 size = 0;
    if ((flags & SQLITE_OPEN_CREATE) && (rc = file->pMethods->xFileSize(file, &size)) == SQLITE_OK &&
        size > 0)
        rc = file->pMethods->xTruncate(file, 0);
    if (rc != SQLITE_OK) {
        file->pMethods->xClose(file);
        return rc;
    }
    return wrapOpenedFile<JournalFile>(f, stateOf<VaultFile>(owner)->keys, &kJournalMethods);
}

int shimOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    f->pMethods = nullptr;
    if (flags & SQLITE_OPEN_MAIN_DB)
        return openVaultFile(name, f, flags, outFlags);
    if (flags & SQLITE_OPEN_MAIN_JOURNAL)
        return openJournalFile(name, f, flags, outFlags);
    // The super-journal of a commit across attached vaults holds only journal names.
    if (flags & SQLITE_OPEN_SUPER_JOURNAL)
        return g_unix->xOpen(g_unix, name, f, flags, outFlags);
    // WAL, temporary databases and journals, statement journals: vault connections keep their
    // temporary data in memory, and none of these may hold it on disk in the clear.
    return SQLITE_CANTOPEN;
}

int shimAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    // A stray WAL file beside a vault would make SQLite refuse to open it (no WAL here).
    const std::size_t length = std::strlen(name);
    if (length >= 4 && std::strcmp(name + length - 4, "-wal") == 0) {
        *out = 0;
        return SQLITE_OK;
    }
    return g_unix->xAccess(g_unix, name, flags, out);
}

int shimDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_unix->xDelete(g_unix, name, syncDir);
}
int shimFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_unix->xFullPathname(g_unix, name, size, out);
}
void* shimDlOpen(sqlite3_vfs*, const char* name)
{
    return g_unix->xDlOpen(g_unix, name);
}
void shimDlError(sqlite3_vfs*, int size, char* out)
{
    g_unix->xDlError(g_unix, size, out);
}
void (*shimDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_unix->xDlSym(g_unix, handle, symbol);
}
void shimDlClose(sqlite3_vfs*, void* handle)
{
    g_unix->xDlClose(g_unix, handle);
}
int shimRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_unix->xRandomness(g_unix, size, out);
}
int shimSleep(sqlite3_vfs*, int microseconds)
{
    return g_unix->xSleep(g_unix, microseconds);
}
int shimCurrentTime(sqlite3_vfs*, double* out)
{
    return g_unix->xCurrentTime(g_unix, out);
}
int shimGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_unix->xGetLastError(g_unix, size, out);
}
int shimCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_unix->xCurrentTimeInt64(g_unix, out);
}
int shimSetSystemCall(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call)
{
    return g_unix->xSetSystemCall(g_unix, name, call);
}
sqlite3_syscall_ptr shimGetSystemCall(sqlite3_vfs*, const char* name)
{
    return g_unix->xGetSystemCall(g_unix, name);
}
const char* shimNextSystemCall(sqlite3_vfs*, const char* name)
{
    return g_unix->xNextSystemCall(g_unix, name);
}

// With URIs off, "file:...?vfs=unix" is a plain (and unregistered) name, which the shim refuses.
bool urisAreHonoured()
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2("file:veil-uri-probe?mode=memory", &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

std::string installOnce()
{
    if (sodium_init() < 0)
        return "libsodium could not be initialised";
    // Before sqlite3_initialize(): afterwards SQLite no longer accepts these settings.
    if (!installWipingMemoryMethods())
        return "SQLite was initialised before the vault engine";
    sqlite3_config(SQLITE_CONFIG_URI, 0);
    // Nothing reads SQLite's memory statistics, and keeping them takes a global lock on every
    // allocation.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    if (sqlite3_initialize() != SQLITE_OK)
        return "SQLite could not be initialised";
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix || g_unix->iVersion < 3)
        return "SQLite has no unix VFS";
    g_vfs = sqlite3_vfs{};
    g_vfs.iVersion = 3;
    g_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_unix->szOsFile;
    g_vfs.mxPathname = g_unix->mxPathname;
    g_vfs.zName = vfs::kName;
    g_vfs.xOpen = shimOpen;
    g_vfs.xDelete = shimDelete;
    g_vfs.xAccess = shimAccess;
    g_vfs.xFullPathname = shimFullPathname;
    g_vfs.xDlOpen = shimDlOpen;
    g_vfs.xDlError = shimDlError;
    g_vfs.xDlSym = shimDlSym;
    g_vfs.xDlClose = shimDlClose;
    g_vfs.xRandomness = shimRandomness;
    g_vfs.xSleep = shimSleep;
    g_vfs.xCurrentTime = shimCurrentTime;
    g_vfs.xGetLastError = shimGetLastError;
    g_vfs.xCurrentTimeInt64 = shimCurrentTimeInt64;
    g_vfs.xSetSystemCall = shimSetSystemCall;
    g_vfs.xGetSystemCall = shimGetSystemCall;
    g_vfs.xNextSystemCall = shimNextSystemCall;
    if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK)
        return "the vault VFS could not be registered";
    if (urisAreHonoured())
        return "SQLite was initialised with file: URIs on before the vault engine";
    return {};
}

} // namespace

namespace vfs {

const std::string& install()
{
    static const std::string problem = installOnce();
    return problem;
}

std::string canonicalPath(const std::string& path)
{
    std::vector<char> out(static_cast<std::size_t>(g_unix->mxPathname) + 1);
    if (g_unix->xFullPathname(g_unix, path.c_str(), static_cast<int>(out.size()), out.data()) != SQLITE_OK)
        return path;
    return out.data();
}

KeyRegistration::KeyRegistration(std::string canonicalPath, std::shared_ptr<const VaultKeys> keys)
    : m_path(std::move(canonicalPath)), m_keys(keys.get())
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.keys.emplace(m_path, std::move(keys));
}

KeyRegistration::~KeyRegistration()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto [from, to] = r.keys.equal_range(m_path);
    for (auto it = from; it != to; ++it) {
        if (it->second.get() == m_keys) {
            r.keys.erase(it);
            return;
        }
    }
}

bool wasReplaced(sqlite3* db, const char* schema)
{
    sqlite3_file* f = nullptr;
    return sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &f) == SQLITE_OK && f &&
           f->pMethods == &kVaultMethods && stateOf<VaultFile>(f)->replaced;
}

bool copyRawFile(sqlite3* db, const char* schema, int fd)
{
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, schema, SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        f->pMethods != &kVaultMethods)
        return false;
    sqlite3_file* file = lower(f);
    sqlite3_int64 size = 0;
    if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
        return false;
    std::vector<std::uint8_t> chunk(64 * 1024);
    for (sqlite3_int64 at = 0; at < size;) {
        const int amount =
            static_cast<int>(std::min<sqlite3_int64>(size - at, static_cast<sqlite3_int64>(chunk.size())));
        if (file->pMethods->xRead(file, chunk.data(), amount, at) != SQLITE_OK)
            return false;
        for (int written = 0; written < amount;) {
            const ssize_t n = ::pwrite(fd, chunk.data() + written, static_cast<std::size_t>(amount - written),
                                       static_cast<off_t>(at + written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            written += static_cast<int>(n);
        }
        at += amount;
    }
    return true;
}

} // namespace vfs

namespace testing {
void setPageWriteHook(std::function<void()> hook)
{
    g_pageWriteHook = std::move(hook);
}
} // namespace testing

} // namespace rr::veildb
