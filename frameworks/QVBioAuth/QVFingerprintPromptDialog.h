#pragma once

#include "frameworks/QVBioAuth/QVBiometricPrompt.h"

namespace rr {

// A small modal window with the prompt, the reader's hints and a Cancel button. Without a widget
// application it only waits for the verdict.
class QVFingerprintPromptDialog final : public QVBiometricPrompt {
  public:
    void run(const QString& prompt, QVFingerprintVerification& verification) override;
};

} // namespace rr
