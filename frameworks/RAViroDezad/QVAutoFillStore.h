#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/foundation/Error.h"
#include "platform/linux/CredentialIdentityStore.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>

namespace rr {

class SerialQueue;

// Keeps the AutoFill host's credential identities in step with the vault: for every entry with
// a user name, one identity per web site (the site, the user name and the entry's key).
// Passwords never leave the vault.
//
// The work runs in order on the store's own queue; completions run there too.
class QVAutoFillStore {
  public:
    using SetupCompletion = std::function<void(QVAutoFillStore* store)>;
    // The number of identities now offered, success, and the error of a failure.
    using FillCompletion = std::function<void(qsizetype identityCount, bool success, const Error& error)>;
    using SaveCompletion = std::function<void(bool success)>;

    // Hands the shared store to completion, at once, on the calling thread.
    static void setupSharedStoreWithCompletion(const SetupCompletion& completion);

    QVAutoFillStore();
    ~QVAutoFillStore();
    QVAutoFillStore(const QVAutoFillStore&) = delete;
    QVAutoFillStore& operator=(const QVAutoFillStore&) = delete;

    // Replaces every identity by those of the open vault's entries.
    void fillStoreWithCurrentDataWithCompletion(FillCompletion completion);
    void clearStoreAndRefillWithCompletion(FillCompletion completion);
    // Replaces the identities of these entries by what they hold now. The entries are read on
    // the calling thread; those whose fields were not loaded are read afresh from the vault.
    void saveRecordsForEntries(const QList<DMEntryPtr>& entries, SaveCompletion completion);
    void removeRecordsForEntries(const QList<DMEntryPtr>& entries, SaveCompletion completion);
    // Returns once the work queued so far has run.
    void waitUntilIdle();

    static QList<CredentialIdentity> credentialIdentitiesForEntry(const DMEntry& entry);
    // The service a web-site value names: an http(s) address without user, password, query or
    // fragment, or a bare host name as a domain. Other schemes name none.
    static std::optional<CredentialIdentity> serviceForWebsite(const QString& website);

  private:
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace rr
