#pragma once

#include <QString>

namespace rr {

class QVFingerprintVerification;

// Shows the biometric prompt while a fingerprint verification runs.
class QVBiometricPrompt {
  public:
    virtual ~QVBiometricPrompt() = default;
    // Returns once the verification has finished; a person who cancels ends it with cancel().
    virtual void run(const QString& prompt, QVFingerprintVerification& verification) = 0;
};

} // namespace rr
