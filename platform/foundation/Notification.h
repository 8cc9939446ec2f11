#pragma once

#include <QString>
#include <QVariantMap>

namespace rr {

// What NotificationCenter delivers: a name, the object that posted it (or nullptr) and details.
class Notification {
  public:
    explicit Notification(QString name, const void* object = nullptr, QVariantMap userInfo = {})
        : m_name(std::move(name)), m_object(object), m_userInfo(std::move(userInfo))
    {
    }

    const QString& name() const { return m_name; }
    const void* object() const { return m_object; }
    // The poster's type is part of each notification's contract, as its name is.
    template <typename T> T* objectAs() const { return static_cast<T*>(const_cast<void*>(m_object)); }
    const QVariantMap& userInfo() const { return m_userInfo; }

  private:
    QString m_name;
    const void* m_object;
    QVariantMap m_userInfo;
};

} // namespace rr
