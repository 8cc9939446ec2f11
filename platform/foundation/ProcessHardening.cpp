/*
 * Applies three process-wide settings in turn; both kernel calls are made before their results are
 * combined, so one refusal does not skip the other.
 */
#include "platform/foundation/ProcessHardening.h"

#include "platform/foundation/FreedMemoryScrubbing.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace rr {

bool hardenProcess()
{
    ::umask(077);
    struct rlimit none = {0, 0};
    const bool noCore = ::setrlimit(RLIMIT_CORE, &none) == 0;
    const bool notDumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return noCore && notDumpable && freedMemoryIsScrubbed();
}

} // namespace rr
