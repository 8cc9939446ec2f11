#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>

namespace rr {

using DispatchBlock = std::function<void()>;

// A queue that runs blocks: the main queue, a global queue or a SerialQueue.
class DispatchQueue {
  public:
    virtual ~DispatchQueue() = default;

    virtual QString label() const = 0;
    // Runs block later, on the queue. An exception leaving an asynchronous block is logged.
    virtual void async(DispatchBlock block) = 0;

    // Runs fn on the queue and waits for it; its result or exception reaches the caller.
    template <typename F> auto sync(F&& fn) -> std::invoke_result_t<F&>
    {
        using Result = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<Result>) {
            runSync([&fn] { fn(); });
        } else {
            std::optional<Result> result;
            runSync([&fn, &result] { result.emplace(fn()); });
            return std::move(*result);
        }
    }

  protected:
    virtual void runSync(const DispatchBlock& block) = 0;
    // Runs an asynchronous block; nothing may leave it (a Qt event handler or a worker loop is above).
    static void runReportingExceptions(const DispatchBlock& block, const QString& queueLabel);
};

} // namespace rr
