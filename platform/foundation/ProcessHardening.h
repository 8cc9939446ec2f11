#pragma once

namespace rr {

// Called first thing in every program: no core dumps and not dumpable (no ptrace attach
// by the same user, no /proc/PID/mem reads), so unlocked vault memory stays in the process;
// freed memory wiped; and a umask of 077, so that whatever the umask it was started with,
// everything it creates (Qt's and SQLite's files too) is its owner's only.
// Returns false when the kernel refused a setting or freed memory is not wiped.
bool hardenProcess();

} // namespace rr
