/*
 * Gives the sync-key windows access to the open vault through its VeilDBManager. Storing a key
 * runs on a background queue and answers through the completion; the other calls work on the
 * caller's thread and return their result directly.
 */
#include "sync/QKSyncKeyStore.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>

namespace rr {

void QKVaultSyncKeyStore::setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result, Completion completion)
{
    // The task captures the manager and not this store, so the store may go away first, but the
    // manager must outlive the queued work.
    VeilDBManager* manager = &m_manager;
    // The engine serialises its database work; the caller's thread is the interface's.
    Dispatch::global(Priority::High, [manager, result, completion = std::move(completion)] {
        Error error;
        const bool stored = QVSessionSyncKeyHelper::setSyncKeyUsingScanResult(*manager, result, &error);
        // Runs on the queue's thread, so a caller that touches widgets must switch to the main
        // thread.
        if (completion)
            completion(stored, error);
    });
}

bool QKVaultSyncKeyStore::deleteSyncKeyChangesetRemotesAndChangesetDb(Error* error)
{
    // Only a DatabaseException becomes a false return; other exceptions reach the caller. The
    // error pointer may be null.
    try {
        QVSyncEngine(m_manager).deleteSyncKeyChangesetRemotesAndChangesetDb();
        return true;
    } catch (const DatabaseException& exception) {
        if (error)
            *error =
                Error(QVSessionSyncKeyHelper::kOnBoardErrorDomain, QVSessionSyncKeyHelper::OnBoardErrorFailed,
                      QCoreApplication::translate("QKSyncKeyStore", "Unable to delete the Sync Key"),
                      QString::fromUtf8(exception.what()));
        return false;
    }
}

SecureBytes QKVaultSyncKeyStore::syncKey()
{
    // A locked vault yields an empty key without asking the engine.
    if (!m_manager.isDatabaseUnlocked())
        return {};
    return QVSyncEngine(m_manager).syncKey();
}

QByteArray QKVaultSyncKeyStore::authorizationId()
{
    const QVSessionClient& client = QVSession::sharedSession().sessionClient();
    return client.isAuthorized() ? client.accountId().toUtf8() : QByteArray();
}

SecureString QKVaultSyncKeyStore::masterPassword()
{
    return m_manager.cachedPassword();
}

} // namespace rr
