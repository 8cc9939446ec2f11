#pragma once

#include "platform/linux/CredentialProviderExtension.h"

#include <optional>

namespace rr {

// One request as the host hands it to the extension.
struct CredentialProviderRequest {
    enum class Kind {
        CredentialList,           // a password field: the services it belongs to
        Identity,                 // a QuickType pick: asked without interface first, as the system does
        IdentityWithoutInterface, // only the silent attempt
        Configuration,            // the extension switched on in the settings
    };
    Kind kind = Kind::CredentialList;
    QList<CredentialServiceIdentifier> services;
    PasswordCredentialIdentity identity;
};

// How the extension ended a request.
struct CredentialProviderAnswer {
    enum class Ending { None, Credential, Cancel, Configured };
    Ending ending = Ending::None;
    std::optional<PasswordCredential> credential;
    ExtensionErrorCode error = ExtensionErrorCode::Failed;
    bool answered() const { return ending != Ending::None; }
};

} // namespace rr
