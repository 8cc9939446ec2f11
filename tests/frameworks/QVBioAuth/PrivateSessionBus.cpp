/*
 * Starts a dbus-daemon on a socket in a temporary directory and, on request, a
 * gnome-keyring-daemon that uses it. The bus comes up when the shared object is first asked for,
 * and a global test environment stops both processes after the last test. Stopping has an order:
 * GLib is told to survive the loss of the bus, then the keyring goes, then the bus itself. Qt's
 * signals macro is set aside around the GIO header, which uses that word as a plain member name.
 */
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"

#include "tests/support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <gtest/gtest.h>

namespace rr::test {

namespace {

// Stops the processes while the application object still exists.
class BusEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { PrivateSessionBus::shared().stop(); }
};

// Runs as a static initializer, because GoogleTest needs its environments before RUN_ALL_TESTS.
// GoogleTest owns and deletes the object.
[[maybe_unused]] const auto* environment = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

} // namespace

PrivateSessionBus& PrivateSessionBus::shared()
{
    static PrivateSessionBus bus;
    return bus;
}

PrivateSessionBus::PrivateSessionBus()
{
    m_address = QStringLiteral("unix:path=%1/bus").arg(m_dir.path());
    m_bus = std::make_unique<QProcess>();
    m_bus->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With --nofork the daemon stays the direct child of this process, so terminate reaches it.
    // The address goes to standard output, which is not forwarded and can therefore be waited on.
    m_bus->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                  QStringLiteral("--address=") + m_address, QStringLiteral("--print-address=1")});
    // The daemon prints its address once it listens.
    if (!m_bus->waitForStarted(5000) || !m_bus->waitForReadyRead(5000))
        ADD_FAILURE() << "dbus-daemon did not start";
}

QDBusConnection PrivateSessionBus::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

bool PrivateSessionBus::startKeyring()
{
    // Repeated calls share one daemon, while one that has exited in the meantime is replaced.
    if (m_keyring && m_keyring->state() == QProcess::Running)
        return true;
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    // The XDG rules require the runtime directory to be accessible to its owner alone (mode 0700).
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Home, data and configuration all point into the temporary directory, so the user's own
    // keyrings are neither read nor changed.
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    // libsecret in this process finds the daemon through the same variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());

    m_keyring = std::make_unique<QProcess>();
    m_keyring->setProcessEnvironment(environment);
    m_keyring->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_keyring->setStandardOutputFile(QProcess::nullDevice());
    m_keyring->start(
        QStringLiteral("gnome-keyring-daemon"),
        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground")});
    if (!m_keyring->waitForStarted(5000)) {
        ADD_FAILURE() << "gnome-keyring-daemon did not start: " << m_keyring->errorString().toStdString();
        return false;
    }
    // The keyring's password on standard input unlocks (or creates) the login keyring.
    m_keyring->write("test");
    // Closing the channel marks the end of the password. No newline is written, as it could be
    // taken as part of it.
    m_keyring->closeWriteChannel();

    QDBusConnection watcher = connect(QStringLiteral("keyring-watcher"));
    // A started process does not yet serve requests, so the bus is polled for up to 10 seconds
    // until the secrets name has an owner.
    const bool owned = waitUntil(
        [&] {
            return watcher.interface()
                ->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))
                .value();
        },
        10000);
    QDBusConnection::disconnectFromBus(QStringLiteral("keyring-watcher"));
    if (!owned)
        ADD_FAILURE() << "gnome-keyring-daemon never took org.freedesktop.secrets";
    return owned;
}

void PrivateSessionBus::stopKeyring()
{
    if (!m_keyring)
        return;
    // Asks politely first and kills after 5 seconds. The second wait collects the killed process,
    // and returns at once if it had already ended.
    m_keyring->terminate();
    if (!m_keyring->waitForFinished(5000))
        m_keyring->kill();
    m_keyring->waitForFinished(1000);
    // Clearing the pointer lets a later startKeyring begin a new daemon.
    m_keyring.reset();
}

void PrivateSessionBus::stop()
{
    // GLib ends a process whose shared session bus closes, unless told otherwise.
    GDBusConnection* glibBus = qgetenv("DBUS_SESSION_BUS_ADDRESS") == m_address.toUtf8()
                                   ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)
                                   : nullptr;
    // The shared connection is only fetched when the environment variable names this bus, so the
    // user's real session bus is not touched. It can still be null if connecting fails. The
    // setting stays with the shared connection after this reference is given back.
    if (glibBus) {
        g_dbus_connection_set_exit_on_close(glibBus, FALSE);
        g_object_unref(glibBus);
    }
    // The keyring is a client of the bus, so it ends while the bus is still there.
    stopKeyring();
    // The null check makes a second stop harmless.
    if (m_bus) {
        m_bus->terminate();
        m_bus->waitForFinished(5000);
        m_bus.reset();
    }
}

} // namespace rr::test
