#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/QVCredentialInfo.h"

#include <QMutex>
#include <optional>

namespace rr {

class QVAgentCipherManager;

// The values of an entry that a credential request delivers.
struct QVFetchedCredential {
    std::optional<QString> user;
    std::optional<QString> password;
    QString totp; // the current two-step code, empty without one
    int secondsLeftForTOTP = 0;
};

// Matches vault entries to a credential request and reads their credentials. loadMatches may
// run on any thread; the lists it fills are read afterwards on the main thread.
class QVCredentialFetcher {
  public:
    enum LoadResult : quint64 { Matched = 0, Failed = 1, NothingMatched = 2 };

    static QVCredentialFetcher& sharedFetcher();

    void setCredentialInfo(const QVCredentialInfo& info);
    QVCredentialInfo credentialInfo() const;

    // Entries with a website field of exactly the requested address; then, of the rest, those of
    // the same host; then those whose name or website holds the site's name. Favourites first,
    // then by name, in each list.
    LoadResult loadMatches();
    QList<DMEntryPtr> exactMatchingEntries() const;
    QList<DMEntryPtr> hostMatchingEntries() const;
    QList<DMEntryPtr> smartMatchingEntries() const;
    void resetMatches();

    // The entry's first login value (e-mail or user name field) and first password or PIN.
    static QVFetchedCredential credentialForEntry(const DMEntry& entry);
    // Nothing when no entry has that key.
    std::optional<QVFetchedCredential> credentialForRecordIdentifier(const QString& recordIdentifier) const;

    QVAgentCipherManager& agentCipherManager() const;

  private:
    QVCredentialFetcher() = default;
    mutable QMutex m_mutex;
    QVCredentialInfo m_info;
    QList<DMEntryPtr> m_exact;
    QList<DMEntryPtr> m_host;
    QList<DMEntryPtr> m_smart;
};

} // namespace rr
