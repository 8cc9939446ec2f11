/*
 * Holds the process-wide settings for fingerprint checks: the D-Bus connection, the prompt and the
 * timeout. One mutex guards all three, and the getters return copies, so a check under way keeps
 * its bus and prompt when a setter replaces them.
 */
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"

#include "frameworks/QVBioAuth/QVFingerprintPromptDialog.h"
#include "frameworks/QVBioAuth/QVFingerprintReader.h"

namespace rr {

QVBioAuthConfiguration& QVBioAuthConfiguration::sharedConfiguration()
{
    static QVBioAuthConfiguration configuration;
    return configuration;
}

QVBioAuthConfiguration::QVBioAuthConfiguration() : m_prompt(std::make_shared<QVFingerprintPromptDialog>()) {}

bool QVBioAuthConfiguration::isBiometricAuthAvailable(Error* error) const
{
    // fingerprintBus() has let go of the mutex before the blocking D-Bus calls begin, so other
    // threads can still read the settings meanwhile.
    return QVFingerprintReader(fingerprintBus()).isAvailable(error);
}

QDBusConnection QVBioAuthConfiguration::fingerprintBus() const
{
    std::lock_guard lock(m_mutex);
    return m_bus ? *m_bus : QDBusConnection::systemBus();
}

void QVBioAuthConfiguration::setFingerprintBus(const QDBusConnection& bus)
{
    std::lock_guard lock(m_mutex);
    m_bus = std::make_unique<QDBusConnection>(bus);
}

std::shared_ptr<QVBiometricPrompt> QVBioAuthConfiguration::prompt() const
{
    std::lock_guard lock(m_mutex);
    return m_prompt;
}

void QVBioAuthConfiguration::setPrompt(std::shared_ptr<QVBiometricPrompt> prompt)
{
    std::lock_guard lock(m_mutex);
    // Together with the constructor this keeps m_prompt from ever being null, so callers use
    // prompt() without a check.
    m_prompt = prompt ? std::move(prompt) : std::make_shared<QVFingerprintPromptDialog>();
}

int QVBioAuthConfiguration::verificationTimeoutMs() const
{
    std::lock_guard lock(m_mutex);
    return m_timeoutMs;
}

void QVBioAuthConfiguration::setVerificationTimeoutMs(int milliseconds)
{
    std::lock_guard lock(m_mutex);
    m_timeoutMs = milliseconds;
}

} // namespace rr
