#pragma once

#include "platform/foundation/DispatchQueue.h"

namespace rr {

enum class Priority { High, Default, Low };

// The main queue is the Qt GUI thread (first in, first out); the global queues share one
// thread pool, higher priorities taken first. Both need a QCoreApplication.
namespace Dispatch {

DispatchQueue& mainQueue();
DispatchQueue& globalQueue(Priority priority);
bool isMainThread();

inline void main(DispatchBlock block)
{
    mainQueue().async(std::move(block));
}
// Waits for fn on the GUI thread; runs it at once when already there.
template <typename F> auto mainSync(F&& fn)
{
    return mainQueue().sync(std::forward<F>(fn));
}
inline void global(Priority priority, DispatchBlock block)
{
    globalQueue(priority).async(std::move(block));
}

// Runs block on the main queue once ms milliseconds have passed (a QTimer on the GUI thread).
void after(int ms, DispatchBlock block);

} // namespace Dispatch

} // namespace rr
