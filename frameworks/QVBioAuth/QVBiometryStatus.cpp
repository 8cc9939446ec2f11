/*
 * Answers questions about the machine's biometry by asking a reader on the configured bus. Nothing
 * is remembered between calls, so a reader plugged in later is noticed.
 */
#include "frameworks/QVBioAuth/QVBiometryStatus.h"

#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVFingerprintReader.h"
#include "platform/foundation/Localization.h"

namespace rr {

int QVBiometryStatus::biometryType() const
{
    const QVFingerprintReader reader(QVBioAuthConfiguration::sharedConfiguration().fingerprintBus());
    return reader.hasReader() ? BiometryTypeFingerprint : BiometryTypeNone;
}

bool QVBiometryStatus::isBiometricAuthAvailable(Error* error) const
{
    return QVBioAuthConfiguration::sharedConfiguration().isBiometricAuthAvailable(error);
}

QString QVBiometryStatus::localizedBiometryPolicyErrorMessage(const Error& error)
{
    // An error from another domain, or one without a text, gets the general sentence below.
    if (error.domain() == QLatin1String(QVBiometryErrorDomain) && !error.localizedDescription().isEmpty())
        return error.localizedDescription();
    return L("Fingerprint login is not available.");
}

} // namespace rr
