/*
 * Measures how far the heap grows while a function runs. With AddressSanitizer, allocation hooks
 * keep a running total and its maximum in global atomics; otherwise a second thread polls the
 * allocator's statistics. The hooked counters are shared by the whole process, so measurements
 * must not overlap.
 */
#include "tests/support/HeapPeak.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RR_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RR_HEAP_HOOKS 1
#endif

#if defined(RR_HEAP_HOOKS)
// The sanitizer runtime's allocator interface (GCC ships no header for it).
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#else
#include <malloc.h>
#endif

namespace rr::test {

namespace {

#if defined(RR_HEAP_HOOKS)

std::atomic<bool> measuring{false};
std::atomic<long long> current{0};
std::atomic<long long> peak{0};

// Lifts the peak without a lock. A failed exchange reloads seen, so the loop ends once this value
// is stored or another thread has stored one at least as high.
void raisePeak(long long now)
{
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void onAllocation(const volatile void*, std::size_t size)
{
    if (measuring.load(std::memory_order_relaxed))
        raisePeak(current += (long long)size);
}

void onRelease(const volatile void* pointer)
{
    // Blocks made before the measurement began lower the figure too: it never overstates.
    if (measuring.load(std::memory_order_relaxed))
        current -= (long long)__sanitizer_get_allocated_size(pointer);
}

#else

long long heapInUse()
{
    // Adds the bytes in use in the arenas to those in separately mapped blocks, where large
    // allocations go.
    const struct mallinfo2 info = mallinfo2();
    return (long long)(info.uordblks + info.hblkhd);
}

#endif

} // namespace

std::size_t peakHeapGrowth(const std::function<void()>& run)
{
#if defined(RR_HEAP_HOOKS)
    // Being static, this installs the hooks only once; between measurements they stay in place and
    // the flag keeps them idle.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    (void)installed;
    current = 0;
    peak = 0;
    // Set after the counters are cleared, so nothing counted is lost to the reset.
    measuring = true;
    run();
    measuring = false;
    return std::size_t(peak.load());
#else
    const long long before = heapInUse();
    std::atomic<long long> highest{before};
    std::atomic<bool> done{false};
    std::thread sampler([&] {
        while (!done) {
            const long long now = heapInUse();
            if (now > highest)
                highest = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    run();
    // Must come before join(), or the sampler would never leave its loop.
    done = true;
    sampler.join();
    return std::size_t(std::max(0LL, highest.load() - before));
#endif
}

} // namespace rr::test
