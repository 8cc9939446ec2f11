/*
 * Holds the one set of page settings the program shares.
 */
#include "platform/ui/PrintInfo.h"

namespace rr {

PrintInfo& PrintInfo::shared()
{
    static PrintInfo info;
    return info;
}

} // namespace rr
