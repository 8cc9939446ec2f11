#include "autofill/FetchlingDefaults.h"

#include "platform/foundation/Paths.h"

#include <memory>

namespace rr {

QString FetchlingDefaults::file()
{
    return Paths::configDirectory() + QStringLiteral("/Fetchling.conf");
}

UserDefaults& FetchlingDefaults::standard()
{
    // Used on the main thread only; made again when a test moved the home.
    static std::unique_ptr<UserDefaults> defaults;
    if (!defaults || defaults->file() != file())
        defaults = std::make_unique<UserDefaults>(file());
    return *defaults;
}

} // namespace rr
