#include "platform/foundation/FreedMemoryScrubbing.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
#define RR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RR_ASAN 1
#endif
#endif

#if defined(RR_ASAN)

// AddressSanitizer's allocator fills nothing on free unless asked; ASAN_OPTIONS given at run
// time still override these.
// Exported although the build hides symbols: the sanitizer runtime looks this up by name.
extern "C" [[gnu::visibility("default")]] const char* __asan_default_options()
{
    return "max_free_fill_size=2147483647:free_fill_byte=0";
}

namespace rr {
bool freedMemoryIsScrubbed()
{
    return true;
}
} // namespace rr

#else

// glibc's own entry points; the definitions below take the place of free and realloc for
// every library in the process (glibc routes its internal calls through them too).
extern "C" {
void* __libc_malloc(std::size_t size);
void __libc_free(void* block);
}

namespace {

// A shrink that leaves less than this unused keeps its block, as glibc would.
constexpr std::size_t kShrinkSlack = 4096;

inline void wipeAndFree(void* block)
{
    if (!block)
        return;
    // Also tcache and fastbin blocks, which glibc's perturb option leaves as they were.
    explicit_bzero(block, malloc_usable_size(block));
    __libc_free(block);
}

// Never grows or shrinks in place: glibc would hand the cut-off tail back to its free lists
// without wiping it.
void* moveTo(void* block, std::size_t size)
{
    if (!block)
        return __libc_malloc(size);
    if (size == 0) {
        wipeAndFree(block);
        return nullptr;
    }
    const std::size_t usable = malloc_usable_size(block);
    if (size <= usable && usable - size < kShrinkSlack)
        return block;
    void* moved = __libc_malloc(size);
    if (!moved)
        return nullptr; // the old block stays valid, as realloc promises
    std::memcpy(moved, block, size < usable ? size : usable);
    wipeAndFree(block);
    return moved;
}

} // namespace

// Exported although the build hides symbols: only an exported definition takes the place of
// glibc's for calls from the shared libraries (Qt, SQLite, glibc itself).
#pragma GCC visibility push(default)
extern "C" {

void free(void* block)
{
    wipeAndFree(block);
}

void cfree(void* block)
{
    wipeAndFree(block);
}

void* realloc(void* block, std::size_t size)
{
    return moveTo(block, size);
}

void* reallocarray(void* block, std::size_t count, std::size_t size)
{
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return moveTo(block, bytes);
}

} // extern "C"
#pragma GCC visibility pop

namespace rr {

bool freedMemoryIsScrubbed()
{
    // Checks that this file's free is the one in force: a block freed and allocated again
    // at once comes back from glibc's thread cache, wiped past the cache's own link words.
    constexpr std::size_t kSize = 96;
    auto* block = static_cast<unsigned char*>(__libc_malloc(kSize));
    if (!block)
        return false;
    std::memset(block, 0xA5, kSize);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // The free that the shared libraries call, as the dynamic linker resolves it for them.
    auto freeFn = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "free"));
    if (!freeFn) {
        __libc_free(block);
        return false;
    }
    freeFn(block);
    auto* again = static_cast<unsigned char*>(__libc_malloc(kSize));
    bool wiped = reinterpret_cast<std::uintptr_t>(again) == address;
    for (std::size_t i = 2 * sizeof(void*); wiped && i < kSize; ++i)
        wiped = again[i] == 0;
    __libc_free(again);
    return wiped;
}

} // namespace rr

#endif
