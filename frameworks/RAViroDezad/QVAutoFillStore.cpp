/*
 * Turns vault entries into the identities the AutoFill host offers, pairing an entry's first login
 * value with each URL field that serviceForWebsite accepts. A fill reads the vault on the store's
 * queue, while saveRecordsForEntries reads its records on the calling thread and queues just the
 * write. Fills, saves and removals share one serial queue, so they take effect in the order they
 * were queued. Database exceptions are caught here, and completions report the failure instead.
 */
#include "frameworks/RAViroDezad/QVAutoFillStore.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SerialQueue.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace rr {

namespace {

Error vaultError(const QString& reason)
{
    return Error(CredentialIdentityStoreErrorDomain, CredentialIdentityStoreErrorInternal,
                 L("The vault's credentials could not be read."), reason);
}

// Null entries are skipped. Callers take the keys before queuing, so the queued work does not
// touch the records.
QStringList keysOf(const QList<DMEntryPtr>& entries)
{
    QStringList keys;
    for (const DMEntryPtr& entry : entries) {
        if (entry)
            keys.append(entry->key());
    }
    return keys;
}

// An entry as it is stored, with its fields, when the given record holds none loaded.
DMEntryPtr withFields(const DMEntryPtr& entry)
{
    // A new record is not in the vault yet, so it is used as it stands. The result is null when
    // the vault no longer holds the entry.
    if (entry->loadedAssociations() || entry->isNewRecord())
        return entry;
    DMEntryPtr stored = DMEntry::entryWithKey(entry->key());
    if (stored)
        stored->loadAssociations();
    return stored;
}

} // namespace

QVAutoFillStore::QVAutoFillStore() : m_queue(std::make_unique<SerialQueue>(QStringLiteral("autofill-store")))
{
}

QVAutoFillStore::~QVAutoFillStore() = default;

void QVAutoFillStore::setupSharedStoreWithCompletion(const SetupCompletion& completion)
{
    // Created on the first call and shared by all later ones; completion has run by the time this
    // returns.
    static QVAutoFillStore shared;
    if (completion)
        completion(&shared);
}

std::optional<CredentialIdentity> QVAutoFillStore::serviceForWebsite(const QString& website)
{
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QString value = website.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (schemePrefix.match(value).hasMatch()) {
        const QUrl url(value, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return std::nullopt;
        // The list is a plain file outside the vault: a password in the address, or a token
        // in its query, must not be copied there.
        const QUrl service = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
        return CredentialIdentity{service.toString(), CredentialIdentity::ServiceType::URL, {}, {}};
    }
    // A bare host, perhaps with a port or path. "mailto:" and "javascript:" values parse with
    // user information or an invalid port and are refused.
    const QUrl url(QStringLiteral("http://") + value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return CredentialIdentity{url.host(), CredentialIdentity::ServiceType::Domain, {}, {}};
}

QList<CredentialIdentity> QVAutoFillStore::credentialIdentitiesForEntry(const DMEntry& entry)
{
    QList<CredentialIdentity> identities;
    if (entry.type() != DMEntryTypeEntry)
        return identities;
    const QString user = entry.firstLoginFieldValue();
    // The host offers an identity by its user name; without one there is nothing to show.
    if (user.isEmpty())
        return identities;
    for (const DMFieldPtr& field : entry.fields()) {
        if (!field->isURL())
            continue;
        std::optional<CredentialIdentity> identity = serviceForWebsite(field->value());
        if (!identity)
            continue;
        identity->user = user;
        identity->recordIdentifier = entry.key();
        // The comparison comes after the address was stripped, so two fields that differ only in
        // their query give one identity.
        if (!identities.contains(*identity))
            identities.append(*identity);
    }
    return identities;
}

void QVAutoFillStore::fillStoreWithCurrentDataWithCompletion(FillCompletion completion)
{
    m_queue->async([completion = std::move(completion)] {
        QList<CredentialIdentity> identities;
        Error error;
        VeilDBManager& vault = DataModel::manager();
        // Asked when the work runs, not when it is queued, because the vault may be locked in
        // between.
        if (!vault.isDatabaseUnlocked()) {
            error = vaultError(L("The vault is locked."));
        } else {
            try {
                const QList<DMEntryPtr> entries =
                    DMEntry::getEntriesWhere(QStringLiteral("e.type = ?;"), {int(DMEntryTypeEntry)});
                // Loads the fields of all the entries in one call; credentialIdentitiesForEntry
                // reads them and does not load any itself.
                DMEntry::loadAssociations(entries);
                for (const DMEntryPtr& entry : entries)
                    identities.append(credentialIdentitiesForEntry(*entry));
            } catch (const DatabaseException& e) {
                error = vaultError(e.message());
            }
        }
        // After a failed read the replacement is skipped, so the host keeps its previous list
        // instead of getting an empty or partial one.
        const bool filled =
            !error && CredentialIdentityStore().replaceCredentialIdentities(identities, &error);
        if (!filled)
            QVLog(QStringLiteral("The AutoFill credential list was not filled: %1").arg(error.fullText()));
        if (completion)
            completion(filled ? identities.size() : 0, filled, error);
    });
}

void QVAutoFillStore::clearStoreAndRefillWithCompletion(FillCompletion completion)
{
    // Replacing is clearing and refilling in one step, so the host never sees an empty list.
    fillStoreWithCurrentDataWithCompletion(std::move(completion));
}

void QVAutoFillStore::saveRecordsForEntries(const QList<DMEntryPtr>& entries, SaveCompletion completion)
{
    QList<CredentialIdentity> identities;
    bool read = true;
    try {
        for (const DMEntryPtr& entry : entries) {
            // An entry that is gone from the vault adds no identities, but its key is still in the
            // list below, so its old ones are removed.
            if (const DMEntryPtr loaded = entry ? withFields(entry) : nullptr)
                identities.append(credentialIdentitiesForEntry(*loaded));
        }
    } catch (const DatabaseException& e) {
        QVLog(QStringLiteral("AutoFill credentials of changed entries were not read: %1").arg(e.message()));
        read = false;
    }
    m_queue->async([keys = keysOf(entries), identities, read, completion = std::move(completion)] {
        CredentialIdentityStore store;
        Error error;
        // Removal must come first: it works by entry key and would also delete identities just
        // saved. An entry going from three sites to two loses all three, then gains two. If
        // reading failed, neither step runs and the old identities stay.
        const bool saved = read && store.removeCredentialIdentitiesForRecordIdentifiers(keys, &error) &&
                           store.saveCredentialIdentities(identities, &error);
        if (error)
            QVLog(QStringLiteral("AutoFill credentials were not saved: %1").arg(error.fullText()));
        if (completion)
            completion(saved);
    });
}

void QVAutoFillStore::removeRecordsForEntries(const QList<DMEntryPtr>& entries, SaveCompletion completion)
{
    // The keys are copied now, so the entries may be destroyed before the removal runs.
    m_queue->async([keys = keysOf(entries), completion = std::move(completion)] {
        Error error;
        const bool removed =
            CredentialIdentityStore().removeCredentialIdentitiesForRecordIdentifiers(keys, &error);
        if (!removed)
            QVLog(QStringLiteral("AutoFill credentials were not removed: %1").arg(error.fullText()));
        if (completion)
            completion(removed);
    });
}

void QVAutoFillStore::waitUntilIdle()
{
    // The queue is serial, so this empty task gets its turn only after everything queued before
    // it.
    m_queue->sync([] {});
}

} // namespace rr
