#pragma once

#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QByteArray>
#include <functional>

namespace rr {

class VeilDBManager;

// What the sync-key pages ask of the open vault: its key and master password to make a backup,
// and the storing of a key that a backup gave back. Handed to each page, so that the set-up flow
// and the tests decide where a key goes.
struct QKSyncKeyServices {
    // Error codes of storeSyncKey.
    enum StoreError { StoreDifferentKeyExists = 2, StoreSignInFailed = 3 };
    inline static const QString kErrorDomain = QStringLiteral("QKSyncKeyServicesErrorDomain");
    using StoreCompletion = std::function<void(bool success, const Error& error)>;

    std::function<SecureBytes()> syncKey;
    std::function<SecureString()> masterPassword;
    std::function<QByteArray()> authorizationId;
    // Stores a decrypted key; the completion may run on any thread.
    std::function<void(const QVSessionSyncKeyCryptInfo& decrypted, StoreCompletion completion)> storeSyncKey;
    // Forgets what the vault holds of the key in use (its remotes and queued change sets), so
    // that another key can replace it.
    std::function<bool(Error* error)> deleteSyncKeyChangesetRemotesAndChangesetDb;

    // The services of a vault; the manager must outlive them.
    static QKSyncKeyServices forVault(VeilDBManager& manager);
};

} // namespace rr
