/*
 * Keeps a list of registrations and calls the handlers that match a posted notification. The list
 * lives in a shared registry, guarded by one mutex; post copies the matching entries under the
 * lock and calls them after releasing it. Removal takes entries out of the list and then sets
 * their removed flag, which stops copies that a running post still holds. For QObject owners a
 * connection to destroyed does the same removal.
 */
#include "platform/foundation/NotificationCenter.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace rr {

namespace {
struct Observer {
    ObserverToken token;
    QString name;
    const void* object;
    const void* owner;
    NotificationCenter::Handler handler;
    // Atomic because it is set and read without the registry's mutex: a remover sets it after
    // takeIf has unlocked, perhaps while post is looping on another thread.
    std::atomic<bool> removed{false};

    bool matches(const Notification& notification) const
    {
        return (name.isEmpty() || name == notification.name()) &&
               (!object || object == notification.object());
    }
};
} // namespace

struct NotificationCenter::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers;
    ObserverToken lastToken = 0;
    std::unordered_map<const void*, QMetaObject::Connection> watchedOwners;

    // Takes out every observer the predicate names; the caller marks them removed.
    template <typename Predicate> std::vector<std::shared_ptr<Observer>> takeIf(Predicate predicate)
    {
        std::vector<std::shared_ptr<Observer>> taken;
        // Declared after taken, so it unlocks first. The handlers are then destroyed by the caller
        // outside the lock, and a captured object's destructor may call the center again.
        std::lock_guard lock(mutex);
        // Stable, so the remaining observers keep their order of registration, which is the order
        // of delivery.
        auto keep = std::stable_partition(observers.begin(), observers.end(),
                                          [&](const auto& observer) { return !predicate(*observer); });
        std::move(keep, observers.end(), std::back_inserter(taken));
        observers.erase(keep, observers.end());
        return taken;
    }
};

NotificationCenter::NotificationCenter() : d(std::make_shared<Registry>()) {}

NotificationCenter::~NotificationCenter()
{
    std::lock_guard lock(d->mutex);
    for (auto& [owner, connection] : d->watchedOwners)
        QObject::disconnect(connection);
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, const void* object, Handler handler)
{
    // The cast picks the const void* overload; a bare nullptr would fit the QObject* one equally
    // well and not compile.
    return addObserver(static_cast<const void*>(nullptr), name, object, std::move(handler));
}

ObserverToken NotificationCenter::addObserver(const void* owner, const QString& name, const void* object,
                                              Handler handler)
{
    std::lock_guard lock(d->mutex);
    auto observer = std::make_shared<Observer>();
    observer->token = ++d->lastToken;
    observer->name = name;
    observer->object = object;
    observer->owner = owner;
    observer->handler = std::move(handler);
    d->observers.push_back(observer);
    return observer->token;
}

ObserverToken NotificationCenter::addObserver(QObject* owner, const QString& name, const void* object,
                                              Handler handler)
{
    // The cast keeps this from calling itself. The call must also come before the lock below,
    // since the other overload locks the same mutex.
    const ObserverToken token =
        addObserver(static_cast<const void*>(owner), name, object, std::move(handler));
    std::lock_guard lock(d->mutex);
    // One connection serves an owner however many observers it registers: three registrations
    // still make a single entry here.
    if (owner && !d->watchedOwners.count(owner)) {
        // A weak reference: the center may go before the owner does.
        std::weak_ptr<Registry> registry = d;
        d->watchedOwners[owner] = QObject::connect(owner, &QObject::destroyed, [registry, owner] {
            auto alive = registry.lock();
            if (!alive)
                return;
            for (auto& observer : alive->takeIf([owner](const Observer& o) { return o.owner == owner; }))
                observer->removed = true;
            // takeIf has released the mutex by now, so it can be locked again. The entry must go,
            // because a later object at the same address would otherwise count as already watched
            // and get no connection.
            std::lock_guard aliveLock(alive->mutex);
            alive->watchedOwners.erase(owner);
        });
    }
    return token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    for (auto& observer : d->takeIf([token](const Observer& o) { return o.token == token; }))
        observer->removed = true;
}

void NotificationCenter::removeObserversOwnedBy(const void* owner)
{
    // Observers added without an owner store null, so a null argument would otherwise remove all
    // of them.
    if (!owner)
        return;
    for (auto& observer : d->takeIf([owner](const Observer& o) { return o.owner == owner; }))
        observer->removed = true;
    std::lock_guard lock(d->mutex);
    if (auto watched = d->watchedOwners.find(owner); watched != d->watchedOwners.end()) {
        QObject::disconnect(watched->second);
        d->watchedOwners.erase(watched);
    }
}

void NotificationCenter::post(const QString& name, const void* object, const QVariantMap& userInfo)
{
    post(Notification(name, object, userInfo));
}

void NotificationCenter::post(const Notification& notification)
{
    // Delivered from a copy, so observers may add and remove observers meanwhile; the
    // shared pointers keep a handler alive while it runs, even if it removes itself.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(d->mutex);
        for (const auto& observer : d->observers)
            if (observer->matches(notification))
                matching.push_back(observer);
    }
    // The flag is read just before each call: if the first handler removes the second, the second
    // is skipped. Observers added meanwhile are not in the copy and first hear the next post.
    for (const auto& observer : matching)
        if (!observer->removed)
            observer->handler(notification);
}

} // namespace rr
