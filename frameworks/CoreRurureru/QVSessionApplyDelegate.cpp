/*
 * Takes a dying delegate out of the shared session, unless another replaced it.
 */
#include "frameworks/CoreRurureru/QVSessionApplyDelegate.h"

#include "frameworks/CoreRurureru/QVSession.h"

namespace rr {

QVSessionApplyDelegate::~QVSessionApplyDelegate()
{
    QVSession::sharedSession().forgetApplyDelegate(this);
}

} // namespace rr
