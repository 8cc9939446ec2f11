#pragma once

namespace rr {

// Called first thing in every program: no core dumps and not dumpable (no ptrace attach
// by the same user, no /proc/PID/mem reads), so unlocked vault memory stays in the process.
// Returns false when the kernel refused either setting.
bool hardenProcess();

} // namespace rr
