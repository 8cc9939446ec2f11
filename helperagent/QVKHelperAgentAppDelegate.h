#pragma once

#include "platform/foundation/KeyCombination.h"
#include "platform/foundation/UserDefaults.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace rr {

class DistributedNotificationCenter;
class GlobalHotKey;
class GlobalHotKeyCenter;
class PortalGlobalShortcuts;

// The helper agent: owns the Fetchling hot key, tells the application of each press and starts
// the application when it is not running. Hot keys come from the application's bus name only.
class QVKHelperAgentAppDelegate : public QObject {
    Q_OBJECT
  public:
    static inline const QString HotKeyIdentifier = QStringLiteral("kQKGlobalHotKeyIdentifier");
    static inline const QString CapsLockTwinIdentifier = QStringLiteral("capsLockCombo");
    // Control + Shift + backslash, the application's default too.
    static constexpr int kDefaultKeyCode = 0x5c;
    static constexpr int kDefaultModifiers = KeyCombination::ShiftMask | KeyCombination::ControlMask;

    QVKHelperAgentAppDelegate(DistributedNotificationCenter& center, GlobalHotKeyCenter& hotKeys,
                              QObject* parent = nullptr);
    ~QVKHelperAgentAppDelegate() override;

    // On Wayland the desktop portal binds the hot key instead of an X11 grab (not owned).
    void usePortal(PortalGlobalShortcuts* portal);
    void applicationDidFinishLaunching();
    std::shared_ptr<GlobalHotKey> hotKey() const { return m_hotKey; }

    // The application's executable: beside the helper agent, or where this build tree puts it.
    static QString applicationProgram();

  private:
    void _registerHotKey(std::optional<KeyCombination> combination);
    bool registerHotKey(const std::shared_ptr<GlobalHotKey>& hotKey);
    void unregisterHotKey(const std::shared_ptr<GlobalHotKey>& hotKey);
    std::shared_ptr<GlobalHotKey> _capsLockVersion(const std::shared_ptr<GlobalHotKey>& hotKey) const;
    void _globalHotKeyChangedNotification(const QString& object);
    void globalHotKeyPressed();
    bool _isApplicationRunning() const;
    void _launchSKEIN();
    void _postHotKeyNotification();
    void reportGrabFailure(const KeyCombination& combination, const QString& reason);

    DistributedNotificationCenter& m_center;
    GlobalHotKeyCenter& m_hotKeys;
    UserDefaults m_defaults;
    std::shared_ptr<GlobalHotKey> m_hotKey;
    PortalGlobalShortcuts* m_portal = nullptr;
};

} // namespace rr
