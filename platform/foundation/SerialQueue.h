#pragma once

#include "platform/foundation/DispatchQueue.h"

#include <memory>

namespace rr {

// Runs its blocks one at a time, in order, on a thread of its own. sync() runs the block on the
// caller's thread once the queue is free, holding the queue meanwhile; a sync() from code that
// already runs on the queue (also further down a chain of sync calls) runs at once.
class SerialQueue final : public DispatchQueue {
  public:
    explicit SerialQueue(const QString& label);
    // Runs what is already queued, then stops the thread.
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString label() const override;
    void async(DispatchBlock block) override;
    // True while the calling code runs as a block of this queue.
    bool isCurrent() const;

  protected:
    void runSync(const DispatchBlock& block) override;

  private:
    struct State;
    std::shared_ptr<State> d;
};

} // namespace rr
