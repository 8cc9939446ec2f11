#pragma once

#include "platform/foundation/Dispatch.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace rr {

// An operation's delegate: a QObject that also implements Delegate, held weakly, so that an
// operation outliving its window reports nothing. Calls are posted to the main thread and
// checked again there.
template <class Delegate> class WeakDelegate {
  public:
    void set(Delegate* delegate)
    {
        m_delegate = delegate;
        m_object = dynamic_cast<QObject*>(delegate);
        Q_ASSERT(!delegate || m_object);
    }
    bool isSet() const { return !m_object.isNull(); }
    // For a call made at once on the calling thread.
    Delegate* get() const { return m_object ? m_delegate : nullptr; }

    void post(std::function<void(Delegate&)> call) const
    {
        if (m_object.isNull())
            return;
        Dispatch::main([object = m_object, delegate = m_delegate, call = std::move(call)] {
            if (object)
                call(*delegate);
        });
    }

  private:
    QPointer<QObject> m_object;
    Delegate* m_delegate = nullptr;
};

} // namespace rr
