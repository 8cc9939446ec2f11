#pragma once

namespace rr {

class QVSession;
class VeilDBManager;

// The session client's view of the sync session on one vault.
class QVSessionManager {
  public:
    explicit QVSessionManager(VeilDBManager& manager);
    QVSessionManager(VeilDBManager& manager, QVSession& session);

    VeilDBManager& veilDBManager() const { return m_manager; }
    // True while a session is started and not yet stopped or detached: the database must not be
    // closed without detaching it first.
    bool sessionRunning() const;

  private:
    VeilDBManager& m_manager;
    QVSession& m_session;
};

} // namespace rr
