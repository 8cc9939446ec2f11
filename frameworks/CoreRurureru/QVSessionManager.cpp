#include "frameworks/CoreRurureru/QVSessionManager.h"

#include "frameworks/CoreRurureru/QVSession.h"

namespace rr {

QVSessionManager::QVSessionManager(QVSession& session) : m_session(session) {}

bool QVSessionManager::sessionRunning() const
{
    return m_session.isSessionRunning();
}

} // namespace rr
