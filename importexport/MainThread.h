#pragma once

#include <functional>

namespace rr {

// Queues fn for the main thread's event loop, in posting order, and returns at once.
void postToMainThread(std::function<void()> fn);

} // namespace rr
