#pragma once

#include <QString>

namespace rr {

// Notification names, user-defaults keys and error domains of the session framework.

// Posted when local edits were saved that the sync engine should get; the application answers
// with QVSession::endSession().
inline const QString QVSessionShouldEndNotification = QStringLiteral("QVSessionShouldEndNotification");
inline const QString QVSessionClientAuthorizedNotification =
    QStringLiteral("QVSessionClientAuthorizedNotification");
inline const QString QVSessionClientDeauthorizedNotification =
    QStringLiteral("QVSessionClientDeauthorizedNotification");
inline const QString QVApplicationOpenURLNotification = QStringLiteral("QVApplicationOpenURLNotification");
inline const QString QVBackgroundSyncNotification = QStringLiteral("QVBackgroundSyncNotification");
inline const QString QVSyncConfigurationChangeNotification =
    QStringLiteral("QVSyncConfigurationChangeNotification");
inline const QString QVRurureruCloudStatusNotification = QStringLiteral("QVRurureruCloudStatusNotification");
inline const QString QVRurureruCloudStatusNotificationInfoKey =
    QStringLiteral("QVRurureruCloudStatusNotificationInfoKey");
inline const QString QVSessionNotifyUserOfLongRunningSyncNotificationKey =
    QStringLiteral("QVSessionNotifyUserOfLongRunningSyncNotificationKey");
inline const QString QVSessionRemotesDidChange = QStringLiteral("QVSessionRemotesDidChange");

inline const QString QVSessionClientErrorDomain = QStringLiteral("QVSessionClientErrorDomain");

// User defaults.
inline const QString QKSetupVersionKey = QStringLiteral("QKSetupVersionKey");
inline const QString QKLastReviewPromptDateKey = QStringLiteral("QKLastReviewPromptDateKey");
inline const QString QKSyncTypePreferenceKey = QStringLiteral("QKSyncTypePreferenceKey");
// The sync types stored under it: each constant's own name.
inline const QString QKSyncTypeLocalFolder = QStringLiteral("QKSyncTypeLocalFolder");
inline const QString QKSyncTypeDrive = QStringLiteral("QKSyncTypeDrive");
inline const QString QKSyncTypeDropbox = QStringLiteral("QKSyncTypeDropbox");
inline const QString QKSyncTypeWiFi = QStringLiteral("QKSyncTypeWiFi");
inline const QString QKSyncTypeQuorvat = QStringLiteral("QKSyncTypeQuorvat");
inline const QString QKSyncTypeNone = QStringLiteral("QKSyncTypeNone");
// The cloud's service name, never translated.
inline const QString QVSessionServiceNameQuorvat = QStringLiteral("Rurureru Cloud");
inline const QString QVBackgroundSyncShouldPushKey = QStringLiteral("QVBackgroundSyncShouldPushKey");
inline const QString QKSessionHaltingErrorKey = QStringLiteral("QKSessionHaltingErrorKey");
inline const QString QVSessionHWMDelayKey = QStringLiteral("QVSessionHWMDelayKey");

// Posted by the application when it begins to lock; windows that show secrets close themselves
// and the clearing clipboard clears.
inline const QString QKApplicationWillLockNotification = QStringLiteral("QKApplicationWillLockNotification");
// Posted by the vault document after every unlock, wherever the vault was unlocked.
inline const QString QKApplicationDidUnlockNotification =
    QStringLiteral("QKApplicationDidUnlockNotification");

// Passwords are checked against the public breach service (set in the Passwords pane and by setup).
inline const QString QKPreferenceEnablePwnedDetection = QStringLiteral("QKPreferenceEnablePwnedDetection");
// The help page on checking passwords for breaches.
inline const QString QKPasswordReviewHelpURLKey = QStringLiteral("QKPasswordReviewHelpURLKey");
// The keyring account of the master password that a fingerprint releases; the application, the
// hot-key panel and the AutoFill extension reach the same item.
inline const QString QKTouchIDKeychainAccountName = QStringLiteral("QKTouchIDKeychainAccountName");

} // namespace rr
