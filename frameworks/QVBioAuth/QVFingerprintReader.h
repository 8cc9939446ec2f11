#pragma once

#include "platform/foundation/Error.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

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
    // A blocking call to a method of fprintd's device interface; the reply or an error message.
    QDBusMessage callDevice(const QString& device, const QString& method,
                            const QVariantList& arguments = {}) const;

    static const QString service;
    static const QString deviceInterface;

    const QDBusConnection& bus() const { return m_bus; }

  private:
    QDBusConnection m_bus;
};

} // namespace rr
