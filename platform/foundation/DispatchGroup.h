#pragma once

#include "platform/foundation/DispatchQueue.h"

#include <memory>

namespace rr {

// Counts outstanding work. Copies share one group, so a block may leave a group that its
// creator has already let go of. Queues passed to notify() must outlive the notification.
class DispatchGroup {
  public:
    DispatchGroup();

    void enter();
    // Throws std::logic_error when there is no matching enter().
    void leave();
    // Runs block on queue as part of the group (left when the block ends, also by an exception).
    void async(DispatchQueue& queue, DispatchBlock block);
    // Queues block on queue once the group is empty; at once when it already is.
    void notify(DispatchQueue& queue, DispatchBlock block);
    // Waits until the group is empty; false when timeoutMs passed first (negative: no limit).
    bool wait(int timeoutMs = -1);

  private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace rr
