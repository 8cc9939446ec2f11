#pragma once

namespace rr {

class QVSession;

// The session client's view of the sync session on one vault.
class QVSessionManager {
public:
    explicit QVSessionManager(QVSession& session);

    // True while a session is started and not yet stopped or detached: the database must not be
    // closed without detaching it first.
    bool sessionRunning() const;

private:
    QVSession& m_session;
};

} // namespace rr
