/*
 * Copies the key material out of the store on the calling thread, encrypts it on a background
 * queue and hands the result back on the main thread. The shared info object lives through both
 * hops.
 */
#include "sync/QKBackupSyncKeyEncryption.h"

#include "platform/foundation/Dispatch.h"
#include "sync/QKSyncKeyStore.h"

#include <QPointer>

namespace rr {

namespace QKBackupSyncKeyEncryption {

void encrypt(const QKSyncKeySetupContextPtr& context, QObject* receiver,
             std::function<void(const QVSessionSyncKeyCryptInfo& info)> done)
{
    // Read on the main thread, where the vault is; only the encryption moves.
    auto info = std::make_shared<QVSessionSyncKeyCryptInfo>();
    info->setVersion(QVSessionSyncKeyCryptInfo::kVersionNumber);
    // Without a store the info stays without keys but still goes through encrypt() and done, so
    // the caller must check the result.
    if (QKSyncKeyStore* store = context ? context->store : nullptr) {
        info->setKey(store->masterPassword());
        info->setDecryptedSyncKeyData(store->syncKey());
        info->setDecryptedAuthorizationIdData(store->authorizationId());
    }
    QPointer<QObject> target(receiver);
    Dispatch::global(Priority::High, [info, target, done] {
        info->encrypt();
        Dispatch::main([info, target, done] {
            // Tested on the main thread, just before the call, as the receiver may go away during
            // the encryption.
            if (target)
                done(*info);
        });
    });
}

} // namespace QKBackupSyncKeyEncryption

} // namespace rr
