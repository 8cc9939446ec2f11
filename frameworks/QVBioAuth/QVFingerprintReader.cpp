#include "frameworks/QVBioAuth/QVFingerprintReader.h"

#include "platform/foundation/Localization.h"

#include <QDBusMessage>

namespace rr {

namespace {

const QString service = QStringLiteral("net.reactivated.Fprint");
const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");
// fprintd may be started on demand by the bus; a reader that does not answer by then is unusable.
constexpr int callTimeoutMs = 3000;

QDBusMessage call(const QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

Error biometryError(int code, const char* text)
{
    return Error(QString::fromLatin1(QVBiometryErrorDomain), code, L(text));
}

} // namespace

QDBusObjectPath QVFingerprintReader::defaultDevice() const
{
    if (!m_bus.isConnected())
        return {};
    const QDBusMessage reply = call(m_bus, managerPath, managerInterface, QStringLiteral("GetDefaultDevice"));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst());
}

bool QVFingerprintReader::hasReader() const { return !defaultDevice().path().isEmpty(); }

bool QVFingerprintReader::isAvailable(Error* error) const
{
    const QString device = defaultDevice().path();
    if (device.isEmpty()) {
        if (error)
            *error = biometryError(biometryNotAvailable, "No fingerprint reader was found.");
        return false;
    }
    // An empty user name means the calling user.
    const QDBusMessage reply =
        call(m_bus, device, deviceInterface, QStringLiteral("ListEnrolledFingers"), {QString()});
    const bool enrolled = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                          !reply.arguments().constFirst().toStringList().isEmpty();
    if (!enrolled && error) {
        *error = biometryError(biometryNotEnrolled,
                               "No fingerprints are enrolled. Enrol a finger in the system settings to use "
                               "fingerprint login.");
    }
    return enrolled;
}

QVFingerprintVerification::QVFingerprintVerification(QDBusConnection bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &QVFingerprintVerification::cancel);
}

QVFingerprintVerification::~QVFingerprintVerification()
{
    if (m_result == Result::Pending) {
        const QSignalBlocker blocker(this);
        finish(Result::Cancelled);
    }
}

bool QVFingerprintVerification::callDevice(const char* method, const QVariantList& arguments)
{
    const QDBusMessage reply = call(m_bus, m_device, deviceInterface, QString::fromLatin1(method), arguments);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void QVFingerprintVerification::start()
{
    m_device = QVFingerprintReader(m_bus).defaultDevice().path();
    if (m_device.isEmpty()) {
        finish(Result::Failed);
        return;
    }
    // Only the owner of fprintd's name can deliver the verdict: the match rule names the service.
    m_bus.connect(service, m_device, deviceInterface, QStringLiteral("VerifyStatus"), this,
                  SLOT(verifyStatus(QString, bool)));
    m_claimed = callDevice("Claim", {QString()});
    if (!m_claimed) {
        finish(Result::Failed);
        return;
    }
    m_verifying = callDevice("VerifyStart", {QStringLiteral("any")});
    if (!m_verifying) {
        finish(Result::Failed);
        return;
    }
    m_timeout.start();
}

void QVFingerprintVerification::cancel()
{
    if (m_result == Result::Pending)
        finish(Result::Cancelled);
}

void QVFingerprintVerification::verifyStatus(const QString& result, bool done)
{
    if (m_result != Result::Pending)
        return;
    if (result == u"verify-match")
        finish(Result::Match);
    else if (result == u"verify-no-match")
        finish(Result::NoMatch);
    else if (result == u"verify-retry-scan" && !done)
        emit message(L("Place your finger on the reader again."));
    else if (result == u"verify-swipe-too-short" && !done)
        emit message(L("The swipe was too short. Try again."));
    else if (result == u"verify-finger-not-centered" && !done)
        emit message(L("Your finger was not centred on the reader. Try again."));
    else if (result == u"verify-remove-and-retry" && !done)
        emit message(L("Remove your finger and try again."));
    else
        finish(Result::Failed);
}

void QVFingerprintVerification::finish(Result result)
{
    m_result = result;
    m_timeout.stop();
    if (m_verifying)
        callDevice("VerifyStop");
    if (m_claimed)
        callDevice("Release");
    m_verifying = m_claimed = false;
    if (!m_device.isEmpty()) {
        m_bus.disconnect(service, m_device, deviceInterface, QStringLiteral("VerifyStatus"), this,
                         SLOT(verifyStatus(QString, bool)));
    }
    emit finished(result);
}

} // namespace rr
