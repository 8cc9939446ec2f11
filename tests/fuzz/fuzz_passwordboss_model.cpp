// libFuzzer target for the PasswordBoss model: a whole export or an error, never a crash; every
// key the identifiers list can be looked up.
#include "importexport/json/PasswordBossExport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rr::json::LoadError error;
    const auto result = rr::PasswordBossExport::loadExportFromData(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!result) {
        if (error.message.empty())
            std::abort();
        return 0;
    }
    if (result->items)
        for (const auto& item : *result->items)
            if (item.identifiers)
                for (const std::string& key : item.identifiers->allKeys())
                    if (!item.identifiers->objectForKey(key))
                        std::abort();
    return 0;
}
