/*
 * Speaks to fprintd through blocking D-Bus calls: defaultDevice() asks the manager for the
 * reader's path, and callDevice() sends methods to such a path. Bus failures are not told apart: a
 * lost connection, an error reply or a timeout ends up as an empty path or as no enrolled finger.
 */
#include "frameworks/QVBioAuth/QVFingerprintReader.h"

#include "platform/foundation/Localization.h"

namespace rr {

namespace {

const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
// fprintd may be started on demand by the bus; a reader that does not answer by then is unusable.
constexpr int callTimeoutMs = 3000;

// Holds the calling thread for up to callTimeoutMs without processing events. isAvailable() can
// make two such calls, so it may take about 6 seconds. A timeout comes back as an error message,
// which is why callers test the reply's type.
QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {})
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QVFingerprintReader::service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

Error biometryError(int code, const char* text)
{
    return Error(QString::fromLatin1(QVBiometryErrorDomain), code, L(text));
}

} // namespace

const QString QVFingerprintReader::service = QStringLiteral("net.reactivated.Fprint");
const QString QVFingerprintReader::deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");

QDBusMessage QVFingerprintReader::callDevice(const QString& device, const QString& method,
                                             const QVariantList& arguments) const
{
    return call(m_bus, device, deviceInterface, method, arguments);
}

QDBusObjectPath QVFingerprintReader::defaultDevice() const
{
    if (!m_bus.isConnected())
        return {};
    const QDBusMessage reply = call(m_bus, managerPath, managerInterface, QStringLiteral("GetDefaultDevice"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // An argument of another type casts to an empty path, which reads as no reader.
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst());
}

bool QVFingerprintReader::hasReader() const
{
    return !defaultDevice().path().isEmpty();
}

bool QVFingerprintReader::isAvailable(Error* error) const
{
    // The reader is looked for first, so that error can tell a missing reader from one without
    // fingers. On success error is left untouched.
    const QString device = defaultDevice().path();
    if (device.isEmpty()) {
        if (error)
            *error = biometryError(biometryNotAvailable, "No fingerprint reader was found.");
        return false;
    }
    // An empty user name means the calling user.
    const QDBusMessage reply = callDevice(device, QStringLiteral("ListEnrolledFingers"), {QString()});
    // fprintd answers for a user without prints with an error rather than an empty list, so an
    // error reply counts as not enrolled, as does a list with no entries.
    const bool enrolled = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                          !reply.arguments().constFirst().toStringList().isEmpty();
    if (!enrolled && error) {
        *error = biometryError(biometryNotEnrolled,
                               "No fingerprints are enrolled. Enrol a finger in the system settings to use "
                               "fingerprint login.");
    }
    return enrolled;
}

} // namespace rr
