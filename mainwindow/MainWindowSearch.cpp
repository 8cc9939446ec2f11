/*
 * Searches the vault for the entry list and keeps the keys of the last results, so that a longer
 * text is looked for among those alone. Vault notifications raise a shared counter; results kept
 * under an older count, other scopes or an unrelated text are not narrowed. A search that throws
 * drops the kept results, and one that succeeds replaces them.
 */
#include "mainwindow/MainWindowSearch.h"

#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "platform/foundation/NotificationCenter.h"

#include <QSet>
#include <algorithm>

namespace rr {

namespace {

bool isAscii(const QString& value)
{
    return std::all_of(value.begin(), value.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

MainWindowSearch::~MainWindowSearch()
{
    // Observers are registered by the first search, so a window that never searched has none to
    // remove.
    if (m_vaultChangesObserved)
        NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

bool MainWindowSearch::setScope(int tag, bool on)
{
    switch (tag) {
    case EntriesTag:
        m_scopeEntries = on;
        break;
    case FieldsTag:
        m_scopeFields = on;
        break;
    case LabelsTag:
        m_scopeLabels = on;
        break;
    default:
        break;
    }
    if (m_scopeEntries || m_scopeFields || m_scopeLabels)
        return false;
    // Turning off Labels as the last scope brings back Entries and Fields, not Labels.
    m_scopeEntries = true;
    m_scopeFields = true;
    return true;
}

void MainWindowSearch::reset()
{
    m_canceled = false;
    m_selectedGUIDPriorToSearch.clear();
    m_last.reset();
}

void MainWindowSearch::observeVaultChanges()
{
    if (m_vaultChangesObserved)
        return;
    const std::shared_ptr<std::atomic<quint64>> changes = m_vaultChanges;
    for (const QString& name :
         {DataModelModifiedNotificationName, QKDatabaseMutatedOutsideOfModelNotification})
        NotificationCenter::defaultCenter().addObserver(static_cast<const void*>(this), name, nullptr,
                                                        [changes](const Notification&) { ++*changes; });
    m_vaultChangesObserved = true;
}

// Typing "ban" and then "bank" narrows; going back to "ban" searches the whole vault, since "ban"
// does not contain "bank".
QList<DMEntryPtr> MainWindowSearch::resultsForText(const QString& text)
{
    observeVaultChanges();
    // Read before the search: a change made while it runs leaves the stored count behind the
    // counter, so the next search starts afresh.
    const quint64 changes = m_vaultChanges->load();
    // What contains the longer text contains the shorter one, when both are compared alike
    // (ASCII texts fold only ASCII letters, the others every character).
    const bool narrowing = m_last && m_last->vaultChanges == changes && m_last->entries == m_scopeEntries &&
                           m_last->fields == m_scopeFields && m_last->labels == m_scopeLabels &&
                           isAscii(m_last->text) == isAscii(text) &&
                           text.contains(m_last->text, Qt::CaseInsensitive);
    QList<DMEntryPtr> results;
    QStringList fieldMatches;
    try {
        results = narrowing
                      ? DMEntry::searchEntriesForStringByFavoriteAmong(m_last->keys, text, m_scopeEntries,
                                                                       m_scopeFields, m_scopeLabels,
                                                                       &m_last->fieldMatches)
                      : DMEntry::searchEntriesForStringByFavorite(text, m_scopeEntries, m_scopeFields,
                                                                  m_scopeLabels, &fieldMatches);
    } catch (...) {
        // Results of a failed search are no base for the next one.
        m_last.reset();
        throw;
    }
    LastSearch last{text, m_scopeEntries, m_scopeFields, m_scopeLabels, changes, {}, {}};
    last.keys.reserve(results.size());
    for (const DMEntryPtr& entry : results)
        last.keys.append(entry->key());
    if (narrowing) {
        // A value without the shorter text holds no longer one: those left need no look again.
        const QSet<QString> found(last.keys.cbegin(), last.keys.cend());
        // If A, B and C had matching fields and only A and C are found now, A and C are kept, in
        // that order.
        for (const QString& key : std::as_const(m_last->fieldMatches))
            if (found.contains(key))
                fieldMatches.append(key);
    }
    last.fieldMatches = std::move(fieldMatches);
    // Replaced last, because the loop above still reads the previous field matches.
    m_last = std::move(last);
    return results;
}

} // namespace rr
