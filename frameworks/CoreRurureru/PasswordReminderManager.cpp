/*
 * Keeps the reminder interval and the date it counts from in the user defaults, and reads the
 * selectable intervals from a property list. A reminder is due once the stored date plus the
 * interval has been reached; updateReminderDate() restarts that count. Time comes from
 * Clock::current(), so both sides of the comparison follow the same clock.
 */
#include "frameworks/CoreRurureru/PasswordReminderManager.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace rr {

PasswordReminderManager& PasswordReminderManager::shared()
{
    static PasswordReminderManager manager(UserDefaults::standardUserDefaults());
    return manager;
}

PasswordReminderManager::PasswordReminderManager(UserDefaults& defaults, QString choicesPath)
    : m_defaults(defaults), m_choicesPath(std::move(choicesPath))
{
}

std::optional<QList<PasswordReminder>> PasswordReminderManager::passwordReminders(Error* error) const
{
    Error readError;
    const QVariant contents = PropertyList::readFromFile(m_choicesPath, &readError);
    if (contents.typeId() != QMetaType::QVariantList) {
        if (error)
            *error = readError.isNull() ? Error(QStringLiteral("PasswordReminderErrorDomain"), 1,
                                                QStringLiteral("The reminder choices are not a list"))
                                        : readError;
        return std::nullopt;
    }
    QList<PasswordReminder> reminders;
    for (const QVariant& item : contents.toList()) {
        const QVariantMap choice = item.toMap();
        bool isNumber = false;
        const qint64 interval = choice.value(QStringLiteral("interval")).toLongLong(&isNumber);
        const QString title = choice.value(QStringLiteral("title")).toString();
        // One bad entry fails the whole list, so callers never get a partial set of choices. Zero
        // passes, since it stands for never.
        if (!isNumber || interval < 0 || title.isEmpty()) {
            if (error)
                *error = Error(QStringLiteral("PasswordReminderErrorDomain"), 2,
                               QStringLiteral("A reminder choice has no valid interval or title"));
            return std::nullopt;
        }
        // The title in the file serves as the lookup key for its translation.
        reminders.append(PasswordReminder(interval, L(title.toUtf8().constData())));
    }
    return reminders;
}

qint64 PasswordReminderManager::interval() const
{
    const QVariant stored = m_defaults.objectForKey(IntervalKey);
    bool isNumber = false;
    const qint64 seconds = stored.toLongLong(&isNumber);
    // A missing, non-numeric or negative stored value gives the default, while a stored 0 is kept
    // and turns reminders off.
    return isNumber && seconds >= 0 ? seconds : kDefaultInterval;
}

PasswordReminder PasswordReminderManager::currentReminder() const
{
    const qint64 seconds = interval();
    for (const PasswordReminder& reminder : passwordReminders().value_or(QList<PasswordReminder>())) {
        if (reminder.interval() == seconds)
            return reminder;
    }
    // An interval that matches no choice, or an unreadable list, still gets a title: 604800
    // seconds become 7 days.
    return PasswordReminder(seconds, L("Every %1 days").arg(seconds / 86400));
}

void PasswordReminderManager::setInterval(qint64 seconds)
{
    m_defaults.setInteger(qMax<qint64>(seconds, 0), IntervalKey);
}

bool PasswordReminderManager::isReminderDatePassed()
{
    const qint64 seconds = interval();
    if (seconds <= 0)
        return false;
    const QDateTime last = m_defaults.objectForKey(ReminderDateKey).toDateTime();
    // With no usable date the count starts now, so the first call answers false and writes to the
    // defaults.
    if (!last.isValid()) {
        updateReminderDate();
        return false;
    }
    // The exact moment counts as passed: with 86400 seconds and a date of Monday 09:00, this is
    // true from Tuesday 09:00.
    return Clock::current().now() >= last.addSecs(seconds);
}

void PasswordReminderManager::updateReminderDate()
{
    m_defaults.setObject(Clock::current().now().toUTC(), ReminderDateKey);
}

} // namespace rr
