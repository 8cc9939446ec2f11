#pragma once

#include <QString>

namespace rr {

// User-defaults keys that the main window reads; the application core writes them too.

// The order of the journal smart group: 0 by creation date, anything else by last change.
inline const QString QKJournalSortPreferenceKey = QStringLiteral("QKJournalSortPreferenceKey");

// Fingerprint unlock switched on, and whether the lock screen asks for the finger by itself.
inline const QString QKTouchIDEnabledKey = QStringLiteral("QKTouchIDEnabledKey");
inline const QString QKTouchIDAutoPromptKey = QStringLiteral("QKTouchIDAutoPromptKey");
// The Google Drive account of the Drive sync, kept in the vault's preferences table.
inline const QString QKGoogleDriveAccountNameKey = QStringLiteral("QKGoogleDriveAccountNameKey");
// Help link of the getting-started page.
inline const QString QKGettingStartedURLKey = QStringLiteral("QKGettingStartedURLKey");

} // namespace rr
