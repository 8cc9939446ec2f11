#pragma once

#include <functional>

// Hooks for the crash tests: a test process kills itself at a chosen point. Never set in
// the programs.
namespace rr::veildb::testing {

// Called before each page write to a vault file (after the journal was synced).
void setPageWriteHook(std::function<void()> hook);

// The steps of re-keying, compaction and restoring, each reported as it is done.
enum class RewriteStep { Copied, Synced, Renamed, Reopened };
void setRewriteStepHook(std::function<void(RewriteStep)> hook);

} // namespace rr::veildb::testing
