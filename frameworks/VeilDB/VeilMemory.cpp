#include "frameworks/VeilDB/VeilMemory.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rr::veildb {

namespace {

// Each block starts with its requested size, so that a free knows how much to wipe whatever
// allocator lies underneath; 16 bytes keep the caller's memory 16-byte aligned.
constexpr std::size_t kHeader = 16;

void* header(void* block)
{
    return static_cast<char*>(block) - kHeader;
}

int sizeOf(void* block)
{
    std::uint64_t size = 0;
    std::memcpy(&size, header(block), sizeof size);
    return static_cast<int>(size);
}

void* wipingMalloc(int size)
{
    if (size <= 0)
        return nullptr;
    void* raw = std::malloc(kHeader + static_cast<std::size_t>(size));
    if (!raw)
        return nullptr;
    const std::uint64_t stored = static_cast<std::uint64_t>(size);
    std::memcpy(raw, &stored, sizeof stored);
    return static_cast<char*>(raw) + kHeader;
}

void wipingFree(void* block)
{
    if (!block)
        return;
    void* raw = header(block);
    explicit_bzero(raw, kHeader + static_cast<std::size_t>(sizeOf(block)));
    std::free(raw);
}

// Always a new block: growing in place could leave a wiped-never copy behind.
void* wipingRealloc(void* block, int size)
{
    if (!block)
        return wipingMalloc(size);
    void* moved = wipingMalloc(size);
    if (!moved)
        return nullptr;
    const int old = sizeOf(block);
    std::memcpy(moved, block, static_cast<std::size_t>(old < size ? old : size));
    wipingFree(block);
    return moved;
}

int wipingSize(void* block)
{
    return block ? sizeOf(block) : 0;
}

int roundUp(int size)
{
    return (size + 7) & ~7;
}

int init(void*)
{
    return SQLITE_OK;
}

void shutdown(void*) {}

const sqlite3_mem_methods kMethods = {wipingMalloc, wipingFree, wipingRealloc, wipingSize,
                                      roundUp,      init,       shutdown,      nullptr};

} // namespace

bool installWipingMemoryMethods()
{
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) == SQLITE_OK;
}

} // namespace rr::veildb
