#pragma once

#include "platform/foundation/Error.h"

#include <stop_token>

namespace rr {

// What a session does with the local edits it records: the sync engine plugs in here. The
// session calls it from its own threads, never two calls at once.
class QVSessionEngine {
  public:
    enum class HandOver {
        LocalChanges, // endSession(): the edits since the last end become one change set
        Exchange,     // endSessionAndRestart(): also send what is queued and apply what the remote has
    };

    virtual ~QVSessionEngine() = default;

    // The session started: record local edits from now on.
    virtual void startRecording() = 0;
    // Answers false, with an error, when the hand-over failed; cancel asks it to stop early.
    virtual bool handOver(HandOver kind, std::stop_token cancel, Error* error) = 0;
    // Queues what was recorded as a change set and stops recording. With releaseDatabase the
    // engine also lets go of the database, which is about to be closed or re-keyed.
    virtual void stopRecording(bool releaseDatabase) = 0;
    // True while the engine applies incoming change sets.
    virtual bool isApplyingChanges() const { return false; }
};

} // namespace rr
