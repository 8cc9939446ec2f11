// libFuzzer target for the Dashlane model: a whole export or an error, never a crash.
#include "importexport/json/DashlaneExport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rr::json::LoadError error;
    const auto result = rr::DashlaneExport::loadExportFromData(
        std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!result && error.message.empty())
        std::abort();
    return 0;
}
