/*
 * Builds the set of functions through which the sync-key pages reach one vault, each working on
 * the same manager. Reads run at once in the caller's thread, while storing is posted to the main
 * thread and answers through a completion, and clearing is run there while the caller waits. A
 * store that meets a different key is refused; clearing the old key first is what lets a second
 * try succeed.
 */
#include "sync/QKSyncKeyServices.h"

#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/CoreRurureru/QVSyncSeal.h"
#include "frameworks/CoreRurureru/RurureruSyncState.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"

namespace rr {

namespace {

// The engine reads and writes the vault: on the main thread, where the vault's other work is.
void storeOnMainThread(VeilDBManager& manager, const SecureBytes& key,
                       const QKSyncKeyServices::StoreCompletion& done)
{
    QVSyncEngine engine(manager);
    // Checked when the posted task runs, not when it was posted, as the vault can be locked in
    // between.
    if (!manager.isDatabaseUnlocked()) {
        done(false, Error(QKSyncKeyServices::kErrorDomain, 1, L("The vault is locked.")));
        return;
    }
    if (key.size() != QVSyncSeal::kSyncKeyBytes) {
        done(false, Error(QKSyncKeyServices::kErrorDomain, 1, L("The sync key has the wrong size.")));
        return;
    }
    // Storing the key already in use is no conflict: it is written again and reported as success.
    if (engine.hasSyncKey() && !engine.syncKey().equals(key)) {
        done(false, Error(QKSyncKeyServices::kErrorDomain, QKSyncKeyServices::StoreDifferentKeyExists,
                          L("A different Sync Key is already in use on this device."),
                          L("Overwriting it makes this device forget what it synced with the other key.")));
        return;
    }
    engine.setSyncKey(key);
    RurureruSyncState::sharedState().syncConfiguration().setHasSyncKey(true);
    done(true, Error());
}

} // namespace

QKSyncKeyServices QKSyncKeyServices::forVault(VeilDBManager& manager)
{
    QKSyncKeyServices services;
    services.syncKey = [&manager] {
        // A locked vault gives an empty key, so callers must expect one.
        return manager.isDatabaseUnlocked() ? QVSyncEngine(manager).syncKey() : SecureBytes();
    };
    services.masterPassword = [&manager] { return manager.cachedPassword(); };
    // No cloud account speaks for this vault: the transfer carries no authorization.
    services.authorizationId = [] { return QByteArray(); };
    services.storeSyncKey = [&manager](const QVSessionSyncKeyCryptInfo& decrypted,
                                       StoreCompletion completion) {
        // Taken out before posting, because the reference to decrypted may no longer be valid when
        // the task runs.
        const SecureBytes key = decrypted.decryptedSyncKeyData();
        Dispatch::main([&manager, key, completion] { storeOnMainThread(manager, key, completion); });
    };
    // The hasSyncKey setting is left as it is here; the set-up page clears it after this returns
    // true.
    services.deleteSyncKeyChangesetRemotesAndChangesetDb = [&manager](Error* error) {
        try {
            return Dispatch::mainSync([&manager] {
                QVSyncEngine engine(manager);
                for (const QVSyncRemote& remote : engine.remotes())
                    engine.forgetRemote(remote.identifier);
                // Comes after the loop, so that the queue is pruned when the remotes have been
                // forgotten.
                engine.pruneQueue();
                // Without a key the next store takes the new one.
                engine.setSyncKey(SecureBytes());
                return true;
            });
        } catch (const DatabaseException& exception) {
            if (error)
                *error = Error(kErrorDomain, 1,
                               L("The old sync data could not be removed: %1").arg(exception.message()));
            return false;
        }
    };
    return services;
}

} // namespace rr
