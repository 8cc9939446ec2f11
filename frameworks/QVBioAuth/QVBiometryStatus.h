#pragma once

#include "platform/foundation/Error.h"

namespace rr {

// The machine's biometry as the login, setup and preferences ask about it.
class QVBiometryStatus {
  public:
    enum BiometryType { BiometryTypeNone = 0, BiometryTypeFingerprint = 1, BiometryTypeFace = 2 };

    // Fingerprint when fprintd has a reader, enrolled or not; never Face on this system.
    int biometryType() const;
    bool isBiometricAuthAvailable(Error* error = nullptr) const;
    // The text to show for an error of isBiometricAuthAvailable.
    static QString localizedBiometryPolicyErrorMessage(const Error& error);
};

} // namespace rr
