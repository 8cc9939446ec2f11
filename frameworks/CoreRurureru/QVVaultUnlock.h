#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace rr {

class VeilDBManager;

// The unlock steps the hot-key panel and the AutoFill extension share.
class QVVaultUnlock {
  public:
    struct FingerprintAnswer {
        int status = 0; // a QVKeychainItem status; 0 with the password read
        SecureString password;
        std::optional<Error> itemError; // the keyring item could not be made at all
    };
    // The master password from the fingerprint-guarded keyring item; prompt is what the
    // fingerprint window says. Returns when the prompt has ended.
    static FingerprintAnswer passwordFromFingerprint(const QString& prompt);

    // Opens the vault on the manager's queue (the key derivation takes a while, never on the
    // interface thread) and calls done on the main thread, unless context is gone by then. The
    // password is wiped after the attempt.
    static void openVault(VeilDBManager& manager, SecureString password, QObject* context,
                          std::function<void(bool opened, const Error& error)> done);
};

} // namespace rr
