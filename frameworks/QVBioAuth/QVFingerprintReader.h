#pragma once

#include "platform/foundation/Error.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>

namespace rr {

inline constexpr char QVBiometryErrorDomain[] = "QVBiometryErrorDomain";

// The fingerprint reader through fprintd (net.reactivated.Fprint) on the given bus.
class QVFingerprintReader {
public:
    // The codes the callers know: no usable reader, and a reader without enrolled fingers.
    static constexpr int biometryNotAvailable = -6;
    static constexpr int biometryNotEnrolled = -7;

    explicit QVFingerprintReader(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Whether fprintd has a default reader at all.
    bool hasReader() const;
    // A reader with at least one enrolled finger of this user; otherwise error says which is missing.
    bool isAvailable(Error* error) const;
    // The default reader's object path, or an empty path.
    QDBusObjectPath defaultDevice() const;

    const QDBusConnection& bus() const { return m_bus; }

private:
    QDBusConnection m_bus;
};

// One verification of any enrolled finger: claim the reader, wait for fprintd's verdict, release.
class QVFingerprintVerification : public QObject {
    Q_OBJECT
public:
    enum class Result { Pending, Match, NoMatch, Cancelled, Failed };

    QVFingerprintVerification(QDBusConnection bus, int timeoutMs, QObject* parent = nullptr);
    ~QVFingerprintVerification() override;

    void start();
    // Stops the scan; finished(Cancelled) follows unless a verdict came first.
    void cancel();
    Result result() const { return m_result; }

signals:
    // A hint for the person at the reader ("Swipe your finger again").
    void message(const QString& text);
    void finished(rr::QVFingerprintVerification::Result result);

private slots:
    void verifyStatus(const QString& result, bool done);

private:
    void finish(Result result);
    bool callDevice(const char* method, const QVariantList& arguments = {});

    QDBusConnection m_bus;
    QString m_device;
    QTimer m_timeout;
    Result m_result = Result::Pending;
    bool m_claimed = false;
    bool m_verifying = false;
};

} // namespace rr
