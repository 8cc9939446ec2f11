#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

namespace rr::test {

// A session bus of the test's own, so that no other test's programs own the names it checks.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    QString address() const { return m_address; }

  private:
    QProcess m_daemon;
    QString m_address;
};

// The test program's window, which has the keyboard and reports what is typed into it.
class KeyRecorder {
  public:
    KeyRecorder();
    ~KeyRecorder();
    bool isReady() const { return m_window != 0; }
    unsigned long window() const { return m_window; }
    // What arrived so far, waiting until it holds at least `count` characters (or 10 s passed).
    QString typed(int count);

  private:
    QProcess m_process;
    unsigned long m_window = 0;
    QByteArray m_buffer;
};

// Another program's grab of a key combination (in every Caps Lock and Num Lock state), while it lives.
class ForeignGrab {
  public:
    ForeignGrab(unsigned keysym, unsigned modifiers);
    ~ForeignGrab();
    bool isHeld() const { return m_display != nullptr; }

  private:
    void* m_display = nullptr;
};

// X input of a user: a key combination pressed and let go on the run's display.
void pressKeys(const QList<unsigned>& keysyms);
// Caps Lock's locked state, set directly.
void setCapsLock(bool on);
// The run's keyboard layout (setxkbmap), "us" by default.
bool setLayout(const QString& layout);

} // namespace rr::test

#include <QDBusConnection>
#include <QDBusVirtualObject>

namespace rr::test {

// The desktop's portal with global shortcuts, as a Wayland compositor offers it: it binds what it
// is asked to and answers every request at once.
class FakeShortcutPortal : public QDBusVirtualObject {
  public:
    explicit FakeShortcutPortal(const QString& busAddress);
    ~FakeShortcutPortal() override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

    // The user presses what the portal bound.
    void activate(const QString& shortcutIdentifier);
    QString boundIdentifier, boundTrigger;

  private:
    void respond(const QDBusMessage& call, const QString& token, const QVariantMap& results);
    QDBusConnection m_bus;
    QString m_session;
};

} // namespace rr::test
