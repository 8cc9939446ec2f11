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

// A small modal window with the prompt, the reader's hints and a Cancel button. Without a widget
// application it only waits for the verdict.
class QVFingerprintPromptDialog final : public QVBiometricPrompt {
public:
    void run(const QString& prompt, QVFingerprintVerification& verification) override;
};

} // namespace rr
