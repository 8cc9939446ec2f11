#pragma once

#include "frameworks/CoreRurureru/LCSyncKeyScanResult.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QByteArray>
#include <functional>

namespace rr {

class VeilDBManager;

// What the sync-key windows need of the open vault: its key, storing another one, and the
// password the transfer strings are encrypted with. Handed to each window, so that tests can
// stand in for the vault.
class QKSyncKeyStore {
  public:
    using Completion = std::function<void(bool success, const Error& error)>;

    virtual ~QKSyncKeyStore() = default;
    // Stores the key; the completion may run on any thread. Errors: QVSessionSyncKeyHelper's
    // kOnBoardErrorDomain (2: another key is stored, 3: stored, but the cloud sign-in failed).
    virtual void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result, Completion completion) = 0;
    virtual bool deleteSyncKeyChangesetRemotesAndChangesetDb(Error* error) = 0;
    virtual SecureBytes syncKey() = 0;
    virtual QByteArray authorizationId() = 0;
    // The open vault's master password.
    virtual SecureString masterPassword() = 0;
};

// The store of the vault the document has open.
class QKVaultSyncKeyStore final : public QKSyncKeyStore {
  public:
    explicit QKVaultSyncKeyStore(VeilDBManager& manager) : m_manager(manager) {}

    void setSyncKeyUsingScanResult(const LCSyncKeyScanResult& result, Completion completion) override;
    bool deleteSyncKeyChangesetRemotesAndChangesetDb(Error* error) override;
    SecureBytes syncKey() override;
    QByteArray authorizationId() override;
    SecureString masterPassword() override;

  private:
    VeilDBManager& m_manager;
};

} // namespace rr
