#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/linux/HelperAgentChannel.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace rr {

class DistributedNotificationCenter;

// The hot-key side of the helper agent: hears its hot-key presses and tells it the hot key.
class QKHKRegistrationManager : public QObject {
    Q_OBJECT
  public:
    static inline const QString HelperAgentBusName = HelperAgentChannel::HelperAgentBusName;
    static inline const QString ApplicationBusName = HelperAgentChannel::ApplicationBusName;
    static inline const QString HotKeyPressedNotification = HelperAgentChannel::HotKeyPressedNotification;
    static inline const QString HotKeyChangedNotification = HelperAgentChannel::HotKeyChangedNotification;
    static inline const QString HelperAgentName = QStringLiteral("SKEINHelperAgent");
    // userInfo of a press: the X server time of the key press, for handing the keyboard to the panel.
    static inline const QString HotKeyPressTimeKey = QStringLiteral("time");
    // Written by launchAtLogin: YES while the helper agent is a login item.
    static inline const QString LaunchAtLoginKey = QStringLiteral("QKPreferenceLaunchAtLoginKey");
    // The typing the panel does, by version: raised when what enabling sets up changes, so that
    // users who enabled an older one are asked to enable it again.
    static inline const QString AgentVersionNumberKey = QStringLiteral("QKAgentVersionNumberKey");
    static constexpr int CurrentAgentVersion = 3;

    static QKHKRegistrationManager& defaultManager();
    explicit QKHKRegistrationManager(DistributedNotificationCenter& center, QObject* parent = nullptr);
    ~QKHKRegistrationManager() override;

    // What a press reaches: the application delegate's fetchlingHotkeyPressed.
    void setHotKeyPressedHandler(std::function<void()> handler) { m_pressed = std::move(handler); }

    // YES while a program owns the helper agent's bus name.
    bool isHelperAgentRunning() const;
    // Once per manager; only presses sent by the helper agent's own bus name count.
    void observeAgentNotifications();
    void ignoreAgentNotifications();
    bool isObservingAgentNotifications() const { return m_observing; }
    // The time the last press carried (0 when it carried none).
    quint32 lastHotKeyPressTime() const { return m_lastPressTime; }
    // Tells the helper agent the hot key: the base64 text of the combination's property list
    // (no object for none). Answers NO when it could not be posted.
    bool registerHotKey(const QVariantMap& keyCombination);

    // YES makes the helper agent a login item and starts it now; NO removes the login item and
    // ends the running agent. Failures are shown in an alert; the setting follows what happened.
    bool launchAtLogin(bool enabled);
    // Fetchling is on but was set up by an older version.
    bool fetchlingScriptNeedsUpdate() const;
    // "Fetchling Update": Update Now enables it again; Dismiss stores the current version.
    void promptToUpdateFetchlingScript(QWidget* parent = nullptr);
    // The helper agent's program: beside the application, or where this build tree puts it.
    // Tests point it elsewhere.
    QString helperAgentProgram() const;
    void setHelperAgentProgram(const QString& program) { m_helperProgram = program; }

  private:
    DistributedNotificationCenter& m_center;
    std::function<void()> m_pressed;
    bool m_observing = false;
    quint32 m_lastPressTime = 0;
    QString m_helperProgram;
};

} // namespace rr
