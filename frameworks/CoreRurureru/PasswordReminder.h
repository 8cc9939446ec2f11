#pragma once

#include <QString>
#include <QtGlobal>

namespace rr {

// One choice of how often the login asks for the typed master password: every interval
// seconds, 0 meaning never.
class PasswordReminder {
  public:
    PasswordReminder() = default;
    PasswordReminder(qint64 interval, QString title) : m_interval(interval), m_title(std::move(title)) {}

    qint64 interval() const { return m_interval; }
    const QString& title() const { return m_title; }
    bool isNever() const { return m_interval <= 0; }

    bool operator==(const PasswordReminder& other) const = default;

  private:
    qint64 m_interval = 0;
    QString m_title;
};

} // namespace rr
