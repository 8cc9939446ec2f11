/*
 * Runs one fingerprint check over fprintd: start() claims the reader and begins the scan,
 * VerifyStatus signals bring hints or a verdict, and finish() undoes what start() achieved.
 * m_result leaves Pending through finish(), after which late signals and cancels are ignored. The
 * thread needs a running event loop for the signals and the timeout. start() can finish before it
 * returns, so callers look at result() before they wait.
 */
#include "frameworks/QVBioAuth/QVFingerprintVerification.h"

#include "platform/foundation/Localization.h"

namespace rr {

QVFingerprintVerification::QVFingerprintVerification(QDBusConnection bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_reader(std::move(bus))
{
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, &QVFingerprintVerification::cancel);
}

QVFingerprintVerification::~QVFingerprintVerification()
{
    // Destroying a pending check still gives the reader back. Signals are blocked so that no
    // receiver is handed an object halfway through its destruction.
    if (m_result == Result::Pending) {
        const QSignalBlocker blocker(this);
        finish(Result::Cancelled);
    }
}

bool QVFingerprintVerification::callDevice(const char* method, const QVariantList& arguments)
{
    return m_reader.callDevice(m_device, QString::fromLatin1(method), arguments).type() ==
           QDBusMessage::ReplyMessage;
}

void QVFingerprintVerification::start()
{
    m_device = m_reader.defaultDevice().path();
    if (m_device.isEmpty()) {
        finish(Result::Failed);
        return;
    }
    // Only the owner of fprintd's name can deliver the verdict: the match rule names the service.
    QDBusConnection bus = m_reader.bus();
    // Connected before VerifyStart, so that a verdict sent right after it is not missed.
    bus.connect(QVFingerprintReader::service, m_device, QVFingerprintReader::deviceInterface,
                QStringLiteral("VerifyStatus"), this, SLOT(verifyStatus(QString, bool)));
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
    // Started last, so the time spent claiming the reader does not count against the person's time
    // to touch it.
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
    // A retry result is a hint only while done is false, because the scan then goes on. With done
    // set, or with a result not listed here such as "verify-disconnected", the check fails.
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
    // Set before the signal goes out, so a handler that reads result() or calls cancel() finds the
    // check settled.
    m_result = result;
    m_timeout.stop();
    // Undone in reverse order, and only as far as start() came: if VerifyStart failed after a good
    // Claim, only Release is sent.
    if (m_verifying)
        callDevice("VerifyStop");
    if (m_claimed)
        callDevice("Release");
    m_verifying = m_claimed = false;
    if (!m_device.isEmpty()) {
        QDBusConnection bus = m_reader.bus();
        bus.disconnect(QVFingerprintReader::service, m_device, QVFingerprintReader::deviceInterface,
                       QStringLiteral("VerifyStatus"), this, SLOT(verifyStatus(QString, bool)));
    }
    emit finished(result);
}

} // namespace rr
