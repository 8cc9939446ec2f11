#include "uikit/QKResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it must stay global.
static void initKitResources()
{
    Q_INIT_RESOURCE(uikit);
    Q_INIT_RESOURCE(icons);
}

namespace rr {

void QKEnsureResources()
{
    static const bool done = (initKitResources(), true);
    Q_UNUSED(done);
}

} // namespace rr
