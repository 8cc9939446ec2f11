#pragma once

#include "frameworks/CoreRurureru/PasswordReminder.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <optional>

namespace rr {

class UserDefaults;

// The master-password reminder: someone who unlocks with a fingerprint is asked now and then
// to type the password instead, so that it is not forgotten. The choices are a resource; the
// chosen interval and the date of the last typed login are user defaults.
class PasswordReminderManager {
  public:
    static inline const QString IntervalKey = QStringLiteral("QVPasswordReminderIntervalKey");
    static inline const QString ReminderDateKey = QStringLiteral("QVPasswordReminderDateKey");
    static inline const QString DefaultChoices = QStringLiteral(":/corerurureru/PasswordReminders.plist");
    static constexpr qint64 kDefaultInterval = 14 * 24 * 3600;

    static PasswordReminderManager& shared();
    explicit PasswordReminderManager(UserDefaults& defaults, QString choicesPath = DefaultChoices);

    // Nothing, with the reason, when the choices cannot be read.
    std::optional<QList<PasswordReminder>> passwordReminders(Error* error = nullptr) const;
    // The choice matching the stored interval.
    PasswordReminder currentReminder() const;
    qint64 interval() const;
    void setInterval(qint64 seconds);

    // True once the interval has passed since the last typed login. Without a recorded login the
    // period starts now, so a first unlock is never met with a reminder.
    bool isReminderDatePassed();
    // A typed login answered the reminder.
    void updateReminderDate();

  private:
    UserDefaults& m_defaults;
    QString m_choicesPath;
};

} // namespace rr
