#pragma once

#include <cstddef>
#include <functional>

namespace rr::test {

// The most heap the process held at once while run ran, above what it held when run began.
// Exact under AddressSanitizer (its allocator reports every allocation); sampled every
// millisecond in other builds. For tests of memory that must stay bounded, never of speed.
std::size_t peakHeapGrowth(const std::function<void()>& run);

} // namespace rr::test
