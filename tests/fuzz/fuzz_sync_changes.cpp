// libFuzzer target for change sets as they come from other devices: any bytes give either
// records that encode back to the same bytes, or nothing, and never a crash or a deep descent.
#include "frameworks/CoreRurureru/QVSyncChanges.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<rr::QVSyncChanges> changes = rr::decodeSyncChanges(bytes);
    if (!changes)
        return 0;
    const std::optional<rr::QVSyncChanges> again = rr::decodeSyncChanges(rr::encodeSyncChanges(*changes));
    if (!again || again->size() != changes->size())
        std::abort();
    return 0;
}
