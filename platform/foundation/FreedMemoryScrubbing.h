#pragma once

namespace rr {

// Every block the process frees is wiped before the allocator may keep or hand it out again,
// so that a value shown before a lock does not outlive it in freed heap memory. In a normal
// build this file replaces malloc's free and realloc for the whole process; under
// AddressSanitizer, whose allocator takes their place, its free fill is switched on instead.
// Returns true when freed memory is wiped.
bool freedMemoryIsScrubbed();

} // namespace rr
