#pragma once

#include <QtGlobal>
#include <functional>

namespace rr {

// Told by the sync session before and while incoming change sets are applied (the main window).
class QVSessionApplyDelegate {
  public:
    // Forgets itself in the shared session, so the session never calls a destroyed delegate.
    virtual ~QVSessionApplyDelegate();

    // Must always run the completion; the session waits for it before applying.
    virtual void willApplyChangesetsOfSize(quint64 bytes, std::function<void()> completion) = 0;
    // On the session's own thread.
    virtual void numberOfChangesetBytesApplied(quint64 bytes) { Q_UNUSED(bytes); }
    virtual void finishedApplyingChangeset() {}
};

} // namespace rr
