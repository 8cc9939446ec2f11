#pragma once

#include "platform/foundation/Notification.h"

#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;

namespace rr {

// Identifies one registration; 0 is never handed out.
using ObserverToken = quint64;

// Delivers notifications synchronously, on the posting thread, to the observers registered
// for the name and/or the object. Registration and removal are safe from any thread and from
// inside a delivery; an observer removed during a delivery is not called from then on.
class NotificationCenter {
  public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // An empty name matches every name, a null object every object.
    ObserverToken addObserver(const QString& name, const void* object, Handler handler);
    // Registered for owner, so that removeObserversOwnedBy(owner) removes it with the others.
    ObserverToken addObserver(const void* owner, const QString& name, const void* object, Handler handler);
    // As above; the owner's observers are also removed when it is destroyed.
    ObserverToken addObserver(QObject* owner, const QString& name, const void* object, Handler handler);

    // Neither waits for a delivery that is running on another thread.
    void removeObserver(ObserverToken token);
    void removeObserversOwnedBy(const void* owner);

    void post(const QString& name, const void* object = nullptr, const QVariantMap& userInfo = {});
    void post(const Notification& notification);

  private:
    struct Registry;
    std::shared_ptr<Registry> d;
};

} // namespace rr
