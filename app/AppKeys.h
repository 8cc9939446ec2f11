#pragma once

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"      // QKSyncType...
#include "frameworks/RAViroDezad/DataModelNotifications.h" // QKDatabaseMutatedOutsideOfModelNotification
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"  // QKAnonymousStatisticsPreference
#include "mainwindow/MainWindowKeys.h"                     // QKJournalSortPreferenceKey

#include <QString>

namespace rr {

// User-defaults keys, notification names and identifiers of the application core.

// Settings.
inline const QString QKBackupPathPreferenceKey = QStringLiteral("QKBackupPathPreferenceKey");
inline const QString QKFetchlingHotKeyPreferenceKey = QStringLiteral("QKFetchlingHotKeyPreferenceKey");
inline const QString QKPreferencesPostLockNotificationKey =
    QStringLiteral("QKPreferencesPostLockNotificationKey");
inline const QString QKAnonymousStatisticsGUIDKey = QStringLiteral("QKAnonymousStatisticsGUIDKey");
inline const QString QKFirstLaunchDateKey = QStringLiteral("QKFirstLaunchDateKey");
inline const QString QKTouchIDKeychainGroupNameKey = QStringLiteral("QKTouchIDKeychainGroupNameKey");
inline const QString QKPreferenceIDFixKey = QStringLiteral("QKPreferenceIDFixKey");
inline const QString QKCustomizeLabelsSortKey = QStringLiteral("QKCustomizeLabelsSortKey");

// Names of the auto-lock rows in the vault's preferences table.
inline const QString QKAutolockTimerDurationPreferenceKey =
    QStringLiteral("QKAutolockTimerDurationPreferenceKey");
inline const QString QKAutolockEnabledPreferenceKey = QStringLiteral("QKAutolockEnabledPreferenceKey");

// The sync types stored under QKSyncTypePreferenceKey are in CoreRurureruKeys.h.

// Notifications.
inline const QString EWCPostLoginCompleteNotificationName =
    QStringLiteral("EWCPostLoginCompleteNotificationName");
inline const QString QKEntryFieldsChangedNotification = QStringLiteral("QKEntryFieldsChangedNotification");
inline const QString QKAutolockConfigurationChangeNotification =
    QStringLiteral("QKAutolockConfigurationChangeNotification");

// Unlock completion and the post-login sequence (QKApplicationDidUnlockNotification: CoreRurureruKeys.h).
// userInfo of EWCPostLoginCompleteNotificationName: true when one of the prompts was shown.
inline const QString EWCPostLoginPromptShownKey = QStringLiteral("EWCPostLoginPromptShownKey");
// userInfo of QKEntryFieldsChangedNotification: the entry before and after the change (DMEntryPtr).
inline const QString QKEntryFieldsChangedOldEntryKey = QStringLiteral("QKEntryFieldsChangedOldEntryKey");
inline const QString QKEntryFieldsChangedNewEntryKey = QStringLiteral("QKEntryFieldsChangedNewEntryKey");
inline const QString QKPreferenceLockWithScreenKey = QStringLiteral("QKPreferenceLockWithScreenKey");
inline const QString QKPreferenceDefaultFocusToSearchKey =
    QStringLiteral("QKPreferenceDefaultFocusToSearchKey");
inline const QString QKDisplayGettingStartedWindowOnLaunchKey =
    QStringLiteral("QKDisplayGettingStartedWindowOnLaunchKey");
// Vault preferences row: the key of the last record shown in the detail pane.
inline const QString QKSettingLastEntryGUID = QStringLiteral("QKSettingLastEntryGUID");
// The lock's announcement: windows showing vault content close themselves.

// The marker the helper agent leaves in the group container when it starts us for its hot key.
inline const QString QKLaunchedViaHotKeyMarkerName = QStringLiteral("launchedViaHotKey");

// Error domain of the vault package: code 1 reading, code 2 writing.
QString QKDocumentErrorDomain();

} // namespace rr
