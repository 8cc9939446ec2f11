/*
 * Counts outstanding work and, when the count returns to zero, wakes waiters and sends the stored
 * notifications to their queues. The shared State outlives the group object while queued blocks
 * still hold it. Its mutex covers the count and the list.
 */
#include "platform/foundation/DispatchGroup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rr {

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable emptied;
    int outstanding = 0;
    std::vector<std::pair<DispatchQueue*, DispatchBlock>> notifications;

    // The count reached zero: the waiting notifications go to their queues, outside the lock.
    static void fire(std::vector<std::pair<DispatchQueue*, DispatchBlock>> due)
    {
        for (auto& [queue, block] : due)
            queue->async(std::move(block));
    }

    // False means an unmatched call. The public leave() turns it into an exception; the guard in
    // async ignores it, since it runs in a destructor.
    bool leave()
    {
        std::vector<std::pair<DispatchQueue*, DispatchBlock>> due;
        {
            std::lock_guard lock(mutex);
            if (outstanding == 0)
                return false;
            if (--outstanding == 0) {
                // Emptying the list makes each notification fire once, even if the group fills and
                // empties again.
                due.swap(notifications);
                emptied.notify_all();
            }
        }
        fire(std::move(due));
        return true;
    }
};

DispatchGroup::DispatchGroup() : d(std::make_shared<State>()) {}

void DispatchGroup::enter()
{
    std::lock_guard lock(d->mutex);
    ++d->outstanding;
}

void DispatchGroup::leave()
{
    if (!d->leave())
        throw std::logic_error("DispatchGroup::leave() without a matching enter()");
}

void DispatchGroup::async(DispatchQueue& queue, DispatchBlock block)
{
    // Entered before queuing, so a wait() or notify() that follows already counts this block.
    enter();
    queue.async([state = d, block = std::move(block)] {
        struct Leave {
            State& state;
            ~Leave() { state.leave(); }
        } leave{*state};
        block();
    });
}

void DispatchGroup::notify(DispatchQueue& queue, DispatchBlock block)
{
    {
        // Testing and storing under one lock keeps the last leave() from slipping between them and
        // stranding the notification.
        std::lock_guard lock(d->mutex);
        if (d->outstanding > 0) {
            d->notifications.emplace_back(&queue, std::move(block));
            return;
        }
    }
    queue.async(std::move(block));
}

bool DispatchGroup::wait(int timeoutMs)
{
    std::unique_lock lock(d->mutex);
    // Rechecked at every wake-up, as a condition variable may wake without cause.
    auto empty = [this] { return d->outstanding == 0; };
    if (timeoutMs < 0) {
        d->emptied.wait(lock, empty);
        return true;
    }
    return d->emptied.wait_for(lock, std::chrono::milliseconds(timeoutMs), empty);
}

} // namespace rr
