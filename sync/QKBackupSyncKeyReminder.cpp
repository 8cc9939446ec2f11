#include "sync/QKBackupSyncKeyReminder.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"

#include <QDateTime>

namespace rr {

void QKBackupSyncKeyReminder::setupReminder()
{
    // Calendar days in the user's time zone: a change to summer time does not move the day.
    const QDateTime now = Clock::current().now().toLocalTime();
    const QDateTime due(now.date().addDays(kReminderDays), now.time());
    if (!due.isValid()) {
        removeReminder();
        return;
    }
    UserDefaults::standardUserDefaults().setObject(due, QKBackupSyncKeyReminderDateKey);
}

void QKBackupSyncKeyReminder::removeReminder()
{
    UserDefaults::standardUserDefaults().removeObjectForKey(QKBackupSyncKeyReminderDateKey);
}

} // namespace rr
