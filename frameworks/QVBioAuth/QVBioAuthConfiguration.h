#pragma once

#include "platform/foundation/Error.h"

#include <QDBusConnection>
#include <memory>
#include <mutex>

namespace rr {

class QVBiometricPrompt;

// Where biometric checks happen: fprintd on the system bus and a modal prompt, unless replaced.
class QVBioAuthConfiguration {
  public:
    static QVBioAuthConfiguration& sharedConfiguration();

    // A fingerprint reader with at least one enrolled finger answers on the configured bus.
    bool isBiometricAuthAvailable(Error* error = nullptr) const;

    QDBusConnection fingerprintBus() const;
    // Tests run a fake fprintd on a private bus.
    void setFingerprintBus(const QDBusConnection& bus);
    // The default is QVFingerprintPromptDialog; nullptr restores it.
    std::shared_ptr<QVBiometricPrompt> prompt() const;
    void setPrompt(std::shared_ptr<QVBiometricPrompt> prompt);
    // How long a verification waits for a finger before it counts as cancelled.
    int verificationTimeoutMs() const;
    void setVerificationTimeoutMs(int milliseconds);

  private:
    QVBioAuthConfiguration();

    mutable std::mutex m_mutex;
    std::unique_ptr<QDBusConnection> m_bus;
    std::shared_ptr<QVBiometricPrompt> m_prompt;
    int m_timeoutMs = 60'000;
};

} // namespace rr
