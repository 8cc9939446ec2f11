#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>

namespace rr::Dispatch {

namespace {

QCoreApplication& application()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        throw std::logic_error("the main queue needs a QCoreApplication");
    return *app;
}

class MainQueue final : public DispatchQueue {
  public:
    QString label() const override { return QStringLiteral("main"); }

    void async(DispatchBlock block) override
    {
        // Events posted to one receiver are delivered in the order they were posted.
        QMetaObject::invokeMethod(
            &application(),
            [block = std::move(block), label = label()] { runReportingExceptions(block, label); },
            Qt::QueuedConnection);
    }

  protected:
    void runSync(const DispatchBlock& block) override
    {
        if (isMainThread()) {
            block();
            return;
        }
        // A block dropped unrun (the application quitting) breaks the promise instead of hanging here.
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        async([done, &block] {
            try {
                block();
                done->set_value();
            } catch (...) {
                done->set_exception(std::current_exception());
            }
        });
        finished.get();
    }
};

class GlobalQueue final : public DispatchQueue {
  public:
    GlobalQueue(QThreadPool& pool, Priority priority) : m_pool(pool), m_priority(priority) {}

    QString label() const override
    {
        switch (m_priority) {
        case Priority::High:
            return QStringLiteral("global.high");
        case Priority::Low:
            return QStringLiteral("global.low");
        case Priority::Default:
            break;
        }
        return QStringLiteral("global.default");
    }

    void async(DispatchBlock block) override
    {
        m_pool.start([block = std::move(block), label = label()] { runReportingExceptions(block, label); },
                     poolPriority());
    }

  protected:
    // A concurrent queue orders nothing, so a synchronous block may run on the caller's thread.
    void runSync(const DispatchBlock& block) override { block(); }

  private:
    int poolPriority() const
    {
        switch (m_priority) {
        case Priority::High:
            return 2;
        case Priority::Low:
            return 0;
        case Priority::Default:
            break;
        }
        return 1;
    }

    QThreadPool& m_pool;
    Priority m_priority;
};

QThreadPool& sharedPool()
{
    // Blocks may wait on each other (semaphores, groups): the pool grows well past the core
    // count before a block has to wait for a thread.
    static QThreadPool* pool = [] {
        static QThreadPool instance;
        instance.setMaxThreadCount(64);
        instance.setExpiryTimeout(30'000);
        return &instance;
    }();
    return *pool;
}

} // namespace

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

DispatchQueue& mainQueue()
{
    static MainQueue queue;
    return queue;
}

DispatchQueue& globalQueue(Priority priority)
{
    static GlobalQueue high(sharedPool(), Priority::High);
    static GlobalQueue normal(sharedPool(), Priority::Default);
    static GlobalQueue low(sharedPool(), Priority::Low);
    switch (priority) {
    case Priority::High:
        return high;
    case Priority::Low:
        return low;
    case Priority::Default:
        break;
    }
    return normal;
}

void after(int ms, DispatchBlock block)
{
    auto start = [ms, block = std::move(block)] {
        // Once due, the block joins the main queue behind what is already there.
        QTimer::singleShot(std::max(ms, 0), &application(), [block] { Dispatch::main(block); });
    };
    if (isMainThread())
        start();
    else
        main(std::move(start));
}

} // namespace rr::Dispatch
