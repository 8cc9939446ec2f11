#pragma once

#include <QString>

namespace rr::HelperAgentChannel {

// What the application and its helper agent say to each other over the session bus. Each program
// claims its name; each listens only to notifications sent by the other's name.
inline const QString ApplicationBusName = QStringLiteral("org.rurureru.Rurureru");
inline const QString HelperAgentBusName = QStringLiteral("org.rurureru.SKEINHelperAgent");
// Application to helper agent: the new hot key (base64 of its property list), or none.
inline const QString HotKeyChangedNotification = QStringLiteral("QVKHelperAgentHotKeyChanged");
// Helper agent to application: the hot key was pressed.
inline const QString HotKeyPressedNotification = QStringLiteral("QVKHelperAgentHotKeyPressed");
// Helper agent's settings: the last hot key it was given.
inline const QString HotKeyPreferenceKey = QStringLiteral("QKFetchlingHotKeyPreferenceKey");
// The three programs' shared container, by name.
inline const QString ApplicationGroupIdentifier = QStringLiteral("org.rurureru.SKEIN");
// In the group container: the helper agent started the application for a press.
inline const QString LaunchedViaHotKeyMarkerName = QStringLiteral("launchedViaHotKey");

} // namespace rr::HelperAgentChannel
