#pragma once

#include <QString>

namespace rr {

// When the main window next asks the user to back up the sync key: a date in the user defaults,
// set when a key is made or the user was reminded, removed once a backup was made or the key
// was deleted.
class QKBackupSyncKeyReminder {
  public:
    static inline const QString QKBackupSyncKeyReminderDateKey =
        QStringLiteral("QKBackupSyncKeyReminderDateKey");
    static constexpr int kReminderDays = 14;

    // Now plus 14 calendar days, at the same time of day.
    static void setupReminder();
    static void removeReminder();
};

} // namespace rr
