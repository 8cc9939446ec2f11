/*
 * Plays the part of fprintd on a test bus: D-Bus calls arrive at a manager and a device object,
 * which answer from settings the test has chosen. Both objects live in a worker thread, while the
 * test configures and inspects the fake from its own, so the settings, the call list and the claim
 * flag are reached through accessors that lock one mutex. The device records each call of the
 * claim and verify sequence before judging it, so refused calls are listed too.
 */
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QTimer>
#include <gtest/gtest.h>

namespace rr::test {

namespace {
const QString errorPrefix = QStringLiteral("net.reactivated.Fprint.Error.");
}

QDBusObjectPath FakeFprintManager::GetDefaultDevice()
{
    if (!m_owner->settings().hasDevice) {
        sendErrorReply(errorPrefix + QStringLiteral("NoSuchDevice"), QStringLiteral("No devices available"));
        // Once an error reply has been sent, Qt D-Bus ignores the slot's return value, so the
        // empty path never reaches the caller.
        return {};
    }
    return QDBusObjectPath(QString::fromLatin1(FakeFprintd::devicePath));
}

QList<QDBusObjectPath> FakeFprintManager::GetDevices()
{
    // Unlike GetDefaultDevice, a missing reader is no error here, just an empty list.
    if (!m_owner->settings().hasDevice)
        return {};
    return {QDBusObjectPath(QString::fromLatin1(FakeFprintd::devicePath))};
}

QStringList FakeFprintDevice::ListEnrolledFingers(const QString&)
{
    const QStringList fingers = m_owner->settings().enrolledFingers;
    // Having no fingers is reported as an error and not as an empty list, so clients must treat
    // this error name as an answer.
    if (fingers.isEmpty())
        sendErrorReply(errorPrefix + QStringLiteral("NoEnrolledPrints"),
                       QStringLiteral("No prints enrolled"));
    return fingers;
}

void FakeFprintDevice::Claim(const QString&)
{
    m_owner->record(QStringLiteral("Claim"));
    // A device already claimed is refused like one in use by someone else, so a client that
    // forgets Release fails on its next Claim. The test and the later setClaimed lock separately,
    // which is enough because the D-Bus slots all run in the one worker thread.
    if (m_owner->settings().claimRefused || m_owner->isClaimed()) {
        sendErrorReply(errorPrefix + QStringLiteral("AlreadyInUse"),
                       QStringLiteral("Device was already claimed"));
        return;
    }
    m_owner->setClaimed(true);
}

void FakeFprintDevice::Release()
{
    m_owner->record(QStringLiteral("Release"));
    m_owner->setClaimed(false);
}

void FakeFprintDevice::VerifyStart(const QString&)
{
    m_owner->record(QStringLiteral("VerifyStart"));
    if (!m_owner->isClaimed()) {
        sendErrorReply(errorPrefix + QStringLiteral("ClaimDevice"), QStringLiteral("Device was not claimed"));
        return;
    }
    // The verdicts come after the reply, as a real reader's do.
    const QStringList results = m_owner->settings().verifyResults;
    // Three results go out after 20, 40 and 60 ms, and only the third has done set. An empty list
    // starts no timer, so the scan stays open.
    for (qsizetype i = 0; i < results.size(); ++i) {
        const bool done = i == results.size() - 1;
        // With this as context the lambda runs in the device's thread and is dropped if the device
        // is deleted first. The result is captured by value because the list is gone by then.
        QTimer::singleShot(int(20 * (i + 1)), this,
                           [this, result = results.at(i), done] { emit VerifyStatus(result, done); });
    }
}

void FakeFprintDevice::VerifyStop()
{
    m_owner->record(QStringLiteral("VerifyStop"));
}

// The connection name is fixed, and connectToBus returns an existing connection of the same name,
// so one fake must be destroyed before the next is made. The two objects have no parent, as
// moveToThread requires.
FakeFprintd::FakeFprintd(const QString& busAddress)
    : m_connectionName(QStringLiteral("fake-fprintd")), m_manager(new FakeFprintManager(this)),
      m_device(new FakeFprintDevice(this))
{
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals;
    // Registered before the move, so that the helpers the bus attaches move with them.
    EXPECT_TRUE(bus.registerObject(QStringLiteral("/net/reactivated/Fprint/Manager"), m_manager, exported));
    EXPECT_TRUE(bus.registerObject(QString::fromLatin1(devicePath), m_device, exported));
    m_thread.start();
    m_manager->moveToThread(&m_thread);
    m_device->moveToThread(&m_thread);
    // The service name is taken last, so a client that sees it finds both objects in place.
    EXPECT_TRUE(bus.registerService(QStringLiteral("net.reactivated.Fprint")));
}

FakeFprintd::~FakeFprintd()
{
    QDBusConnection bus(m_connectionName);
    // Goes back in reverse: the name disappears first, then the objects, so no new calls are
    // addressed to the fake while it is taken apart.
    bus.unregisterService(QStringLiteral("net.reactivated.Fprint"));
    bus.unregisterObject(QStringLiteral("/net/reactivated/Fprint/Manager"));
    bus.unregisterObject(QString::fromLatin1(devicePath));
    QDBusConnection::disconnectFromBus(m_connectionName);
    // Deleted in their own thread as it ends.
    m_manager->deleteLater();
    m_device->deleteLater();
    m_thread.quit();
    // The thread must have ended before the QThread member is destroyed, and the wait also sees
    // the two deferred deletions through.
    m_thread.wait();
}

void FakeFprintd::configure(const FakeReaderSettings& settings)
{
    QMutexLocker lock(&m_mutex);
    m_settings = settings;
    // The call list starts again with each configuration, so a test sees just the calls of its
    // current case. The claim flag is left as it is.
    m_calls.clear();
}

FakeReaderSettings FakeFprintd::settings() const
{
    QMutexLocker lock(&m_mutex);
    // Returns a copy made under the lock, so the caller can read it while the test sets new
    // values.
    return m_settings;
}

QStringList FakeFprintd::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

void FakeFprintd::record(const QString& call)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(call);
}

bool FakeFprintd::isClaimed() const
{
    QMutexLocker lock(&m_mutex);
    return m_claimed;
}

void FakeFprintd::setClaimed(bool claimed)
{
    QMutexLocker lock(&m_mutex);
    m_claimed = claimed;
}

} // namespace rr::test
