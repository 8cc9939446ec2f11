#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QString>
#include <optional>

namespace rr {

// Secrets of the program's own (sign-in tokens) in the desktop's keyring, through the Secret
// Service. One secret per service and account; nothing here asks for a fingerprint.
namespace SecretStore {
// Replaces what the keyring holds under the name.
bool store(const QString& service, const QString& account, const QString& label, const SecureBytes& secret,
           Error* error = nullptr);
// Nothing (and no error) when the keyring holds no such secret.
std::optional<SecureBytes> lookup(const QString& service, const QString& account, Error* error = nullptr);
bool remove(const QString& service, const QString& account, Error* error = nullptr);

inline const QString ErrorDomain = QStringLiteral("SecretStoreErrorDomain");
} // namespace SecretStore

} // namespace rr
