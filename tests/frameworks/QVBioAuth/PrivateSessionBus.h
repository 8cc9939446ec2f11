#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

namespace rr::test {

// A D-Bus session bus of this test process alone, so that tests running side by side never share
// the keyring daemon or the fake fprintd's name. Started on first use, stopped at the end of the run.
class PrivateSessionBus {
  public:
    static PrivateSessionBus& shared();

    QString address() const { return m_address; }
    // A new connection of its own to the bus.
    QDBusConnection connect(const QString& name) const;

    // gnome-keyring-daemon on this bus, unlocked, with its files in a temporary home; libsecret in
    // this process talks to it. Returns false, with the reason in the log, when it cannot start.
    bool startKeyring();
    void stopKeyring();

    void stop();

  private:
    PrivateSessionBus();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_keyring;
    QString m_address;
};

} // namespace rr::test
