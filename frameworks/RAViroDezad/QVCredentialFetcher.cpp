/*
 * Sorts the vault's entries into three lists by how closely their website fields fit the stored
 * request, and reads the user name, password and two-step code out of a chosen entry.
 * setCredentialInfo stores the request first; loadMatches then works on a copy of it and replaces
 * the three lists, which the getters hand out as copies. One mutex guards the request and the
 * lists. credentialForEntry touches none of this state, so an entry can be read without a match
 * having been run.
 */
#include "frameworks/RAViroDezad/QVCredentialFetcher.h"

#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "platform/foundation/Log.h"

#include <QMutexLocker>

namespace rr {

namespace {

QString hostWithoutWww(const QUrl& url)
{
    const QString host = url.host();
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

} // namespace

QVCredentialFetcher& QVCredentialFetcher::sharedFetcher()
{
    static QVCredentialFetcher fetcher;
    return fetcher;
}

void QVCredentialFetcher::setCredentialInfo(const QVCredentialInfo& info)
{
    QMutexLocker locker(&m_mutex);
    m_info = info;
}

QVCredentialInfo QVCredentialFetcher::credentialInfo() const
{
    QMutexLocker locker(&m_mutex);
    return m_info;
}

QVAgentCipherManager& QVCredentialFetcher::agentCipherManager() const
{
    return QVAgentCipherManager::sharedManager();
}

QVCredentialFetcher::LoadResult QVCredentialFetcher::loadMatches()
{
    // The copy lets the search run without holding the mutex. A request set meanwhile does not
    // change this run, whose lists then still belong to the earlier request.
    const QVCredentialInfo info = credentialInfo();
    QList<DMEntryPtr> exact, host, smart;
    if (!info.receivedFullURL().isEmpty()) {
        const QString smartText = info.smartMatchStringToSearch().toLower();
        try {
            // Favourites first, then by name: the order the lists keep.
            QList<DMEntryPtr> entries =
                DMEntry::searchEntriesForStringByFavoriteNoNotesAndReturnFirstLoginFieldValue({});
            for (const DMEntryPtr& entry : entries) {
                // An empty search text must be ruled out here and below, because contains() is
                // true for an empty string and every entry would match.
                bool isExact = false, isHost = false,
                     isSmart = !smartText.isEmpty() && entry->name().toLower().contains(smartText);
                for (const DMFieldPtr& field : entry->fields()) {
                    if (!field->isURL())
                        continue;
                    const QUrl url = QVCredentialInfo::comparableURL(field->value());
                    if (url.isEmpty())
                        continue;
                    isExact = isExact || url == info.receivedFullURL();
                    isHost = isHost || hostWithoutWww(url) == info.host();
                    isSmart = isSmart || (!smartText.isEmpty() && url.host().contains(smartText));
                }
                // The flags gather over all website fields, and the strongest one picks the list,
                // so an entry appears in one list at most.
                if (isExact)
                    exact.append(entry);
                else if (isHost)
                    host.append(entry);
                else if (isSmart)
                    smart.append(entry);
            }
        } catch (const std::exception& e) {
            // Lists of an earlier request are emptied on failure too, so they cannot be taken for
            // the result of this one.
            QVLog(QStringLiteral("Unable to load AutoFill matches: %1").arg(QString::fromUtf8(e.what())));
            QMutexLocker locker(&m_mutex);
            m_exact.clear();
            m_host.clear();
            m_smart.clear();
            return Failed;
        }
    }
    // Without a requested address the search is skipped, the lists become empty and the result is
    // NothingMatched.
    QMutexLocker locker(&m_mutex);
    m_exact = exact;
    m_host = host;
    m_smart = smart;
    return exact.isEmpty() && host.isEmpty() && smart.isEmpty() ? NothingMatched : Matched;
}

QList<DMEntryPtr> QVCredentialFetcher::exactMatchingEntries() const
{
    QMutexLocker locker(&m_mutex);
    return m_exact;
}

QList<DMEntryPtr> QVCredentialFetcher::hostMatchingEntries() const
{
    QMutexLocker locker(&m_mutex);
    return m_host;
}

QList<DMEntryPtr> QVCredentialFetcher::smartMatchingEntries() const
{
    QMutexLocker locker(&m_mutex);
    return m_smart;
}

void QVCredentialFetcher::resetMatches()
{
    QMutexLocker locker(&m_mutex);
    m_exact.clear();
    m_host.clear();
    m_smart.clear();
}

QVFetchedCredential QVCredentialFetcher::credentialForEntry(const DMEntry& entry)
{
    QVFetchedCredential credential;
    const QString user = entry.firstLoginFieldValue();
    if (!user.isEmpty())
        credential.user = user;
    for (const DMFieldPtr& field : entry.fields()) {
        // The first filled field in entry order wins; with none, password stays unset rather than
        // empty.
        if ((field->isPassword() || field->isPIN()) && !field->isBlank()) {
            credential.password = field->value();
            break;
        }
    }
    const QString key = entry.firstTOTPFieldValue();
    if (!key.isEmpty()) {
        // A key that cannot be parsed leaves the code empty and the seconds at 0; the other values
        // are still delivered.
        if (auto totp = QVTOTP::TOTPWithKey(key)) {
            credential.totp = totp->code();
            credential.secondsLeftForTOTP = totp->secondsLeft();
        }
    }
    return credential;
}

std::optional<QVFetchedCredential>
QVCredentialFetcher::credentialForRecordIdentifier(const QString& recordIdentifier) const
{
    if (recordIdentifier.isEmpty())
        return std::nullopt;
    DMEntryPtr entry = DMEntry::entryWithKey(recordIdentifier);
    // Notes are refused like unknown keys.
    if (!entry || entry->isNote())
        return std::nullopt;
    entry->loadAssociations();
    return credentialForEntry(*entry);
}

} // namespace rr
