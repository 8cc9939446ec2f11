#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/KeyCombination.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace rr {

// A system-wide hot key: an identifier, a combination and what a press does.
class GlobalHotKey {
  public:
    GlobalHotKey(QString identifier, KeyCombination combination, std::function<void()> action)
        : m_identifier(std::move(identifier)), m_combination(combination), m_action(std::move(action))
    {
    }
    QString identifier() const { return m_identifier; }
    KeyCombination keyCombination() const { return m_combination; }
    void invoke() const
    {
        if (m_action)
            m_action();
    }

  private:
    QString m_identifier;
    KeyCombination m_combination;
    std::function<void()> m_action;
};

// Hot keys grabbed on the X server's root window, so presses arrive whichever program is in front.
// Caps Lock and Num Lock never stop a hot key: each combination is grabbed with every state of the
// two. A press runs the hot key's action on the GUI thread. After the keyboard mapping changes
// (another layout, a new keyboard) every hot key is grabbed again for the key's new code.
// The X connection is our own, so this works whatever Qt platform plug-in the program uses.
class GlobalHotKeyCenter : public QObject {
    Q_OBJECT
  public:
    static inline const QString ErrorDomain = QStringLiteral("org.rurureru.GlobalHotKey");
    enum ErrorCode { NoDisplay = 1, InvalidCombination, NoKeyForKeysym, AlreadyGrabbed };

    // display: the X display name; empty for $DISPLAY.
    explicit GlobalHotKeyCenter(const QByteArray& display = {}, QObject* parent = nullptr);
    ~GlobalHotKeyCenter() override;
    static GlobalHotKeyCenter& sharedCenter();

    // False when no X server can be reached (a Wayland session without XWayland).
    bool isAvailable() const { return m_display != nullptr; }

    // Replaces an earlier registration of the same object. Refuses combinations that are not
    // valid hot keys (the Lock bit aside) and keys another program has grabbed (AlreadyGrabbed).
    bool registerHotKey(const std::shared_ptr<GlobalHotKey>& hotKey, Error* error = nullptr);
    void unregisterHotKey(const std::shared_ptr<GlobalHotKey>& hotKey);
    QList<std::shared_ptr<GlobalHotKey>> allHotKeys() const { return m_hotKeys; }

  signals:
    // A hot key could no longer be grabbed after a keyboard mapping change.
    void regrabFailed(const QString& identifier, const rr::Error& error);

  private:
    struct Grab {
        unsigned keycode;
        unsigned modifiers;
        bool operator==(const Grab& other) const = default;
        bool operator<(const Grab& other) const
        {
            return keycode != other.keycode ? keycode < other.keycode : modifiers < other.modifiers;
        }
    };
    QList<Grab> grabsFor(const KeyCombination& combination, Error* error) const;
    bool grab(const QList<Grab>& grabs, Error* error);
    void ungrab(const QList<Grab>& grabs);
    void readEvents();
    void regrabAll();
    unsigned numLockMask() const;

    Display* m_display = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QList<std::shared_ptr<GlobalHotKey>> m_hotKeys;
    QMap<const GlobalHotKey*, QList<Grab>> m_grabsByKey;
    QMap<Grab, int> m_grabCounts; // one X grab may serve a hot key and its Caps Lock twin
};

} // namespace rr
