/*
 * Ties a vault's database manager to a sync session and passes on whether that session runs. Both
 * are held by reference and must outlive this object.
 */
#include "frameworks/CoreRurureru/QVSessionManager.h"

#include "frameworks/CoreRurureru/QVSession.h"

namespace rr {

QVSessionManager::QVSessionManager(VeilDBManager& manager)
    : QVSessionManager(manager, QVSession::sharedSession())
{
}

QVSessionManager::QVSessionManager(VeilDBManager& manager, QVSession& session)
    : m_manager(manager), m_session(session)
{
}

bool QVSessionManager::sessionRunning() const
{
    return m_session.isSessionRunning();
}

} // namespace rr
