#include "platform/foundation/SerialQueue.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

namespace rr {

struct SerialQueue::State {
    struct Item {
        DispatchBlock block;
        bool* granted = nullptr; // a waiting sync() caller, told when its turn has come
    };

    QString label;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;
    bool busy = false; // a block of this queue runs, on the worker or on a sync() caller
    bool stopping = false;
    std::thread worker;
};

namespace {

// The queues whose blocks the current thread is running, innermost last. Trivially
// destructible on purpose: static destructors at exit may still run queue blocks after the
// thread's non-trivial thread_locals are gone.
struct HeldQueues {
    static constexpr std::size_t kMaxDepth = 64;
    const void* queues[kMaxDepth];
    std::size_t depth;
    const void* const* begin() const { return queues; }
    const void* const* end() const { return queues + depth; }
};
thread_local HeldQueues heldQueues = {};

class Holding {
  public:
    explicit Holding(const void* queue)
    {
        if (heldQueues.depth == HeldQueues::kMaxDepth)
            std::abort(); // a chain of 64 nested queue waits is a runaway recursion
        heldQueues.queues[heldQueues.depth++] = queue;
    }
    ~Holding() { --heldQueues.depth; }
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
};

void setThreadName(std::thread& thread, const QString& label)
{
    QByteArray name = label.toUtf8().left(15); // the kernel's limit
    pthread_setname_np(thread.native_handle(), name.constData());
}

} // namespace

SerialQueue::SerialQueue(const QString& label) : d(std::make_shared<State>())
{
    d->label = label;
    d->worker = std::thread([state = d] {
        std::unique_lock lock(state->mutex);
        for (;;) {
            state->changed.wait(lock,
                                [&] { return !state->busy && (!state->items.empty() || state->stopping); });
            if (state->items.empty())
                return;
            State::Item item = std::move(state->items.front());
            state->items.pop_front();
            state->busy = true;
            if (item.granted) {
                // The sync() caller runs its block and clears busy when done.
                *item.granted = true;
                state->changed.notify_all();
                continue;
            }
            lock.unlock();
            {
                Holding holding(state.get());
                runReportingExceptions(item.block, state->label);
                item.block = nullptr; // captures die outside the lock
            }
            lock.lock();
            state->busy = false;
        }
    });
    setThreadName(d->worker, label);
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->changed.notify_all();
    // Destroyed from one of its own blocks: the worker finishes on its own.
    if (isCurrent())
        d->worker.detach();
    else
        d->worker.join();
}

QString SerialQueue::label() const
{
    return d->label;
}

void SerialQueue::async(DispatchBlock block)
{
    {
        std::lock_guard lock(d->mutex);
        d->items.push_back({std::move(block), nullptr});
    }
    d->changed.notify_all();
}

bool SerialQueue::isCurrent() const
{
    return std::find(heldQueues.begin(), heldQueues.end(), d.get()) != heldQueues.end();
}

void SerialQueue::runSync(const DispatchBlock& block)
{
    if (isCurrent()) {
        block();
        return;
    }
    {
        std::unique_lock lock(d->mutex);
        if (!d->busy && d->items.empty()) {
            d->busy = true;
        } else {
            bool granted = false;
            d->items.push_back({{}, &granted});
            d->changed.notify_all();
            d->changed.wait(lock, [&] { return granted; });
        }
    }
    struct Release {
        State& state;
        ~Release()
        {
            {
                std::lock_guard lock(state.mutex);
                state.busy = false;
            }
            state.changed.notify_all();
        }
    } release{*d};
    Holding holding(d.get());
    block();
}

} // namespace rr
