#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

#include <atomic>

namespace rr::veildb::testing {

namespace {
std::atomic<bool> g_allowed{false};
}

void allowCheapKeyDerivation(bool allowed)
{
    g_allowed = allowed;
}

// The engine looks this up as a weak symbol: absent from the programs, present here.
bool cheapKeyDerivationAllowed();
bool cheapKeyDerivationAllowed()
{
    return g_allowed;
}

} // namespace rr::veildb::testing
