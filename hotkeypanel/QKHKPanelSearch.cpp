/*
 * Runs each search on the database queue and brings its answer back to the main thread. search()
 * and cancel() raise a shared counter, and a search goes on only while the counter still shows the
 * number it took, checked before the query and again before delivery. A dropped search does not
 * call its completion, so callers must not wait for one.
 */
#include "hotkeypanel/QKHKPanelSearch.h"

#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

#include <QCollator>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <exception>

namespace rr {

QKHKPanelSearch::QKHKPanelSearch(QObject* parent)
    : QObject(parent), m_generation(std::make_shared<std::atomic<quint64>>(0))
{
}

QKHKPanelSearch::~QKHKPanelSearch()
{
    cancel();
}

void QKHKPanelSearch::cancel()
{
    ++*m_generation;
}

QKHKPanelSearch::Answer QKHKPanelSearch::answerForText(const QString& text)
{
    Answer answer{text, {}, true};
    if (text.isEmpty())
        return answer;
    Results found = DMEntry::searchEntrySummariesForStringByFavoriteNoNotesExcludingEmptyEntries(text);
    // The vault sorts names by their ASCII letters only; the list follows the user's language.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed {
        DMEntrySummary* entry;
        QCollatorSortKey key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(found.size()));
    // keyed points into found, so found must not change until the entries are moved out below.
    // Each sort key is made once here instead of at each comparison.
    for (DMEntrySummary& entry : found)
        keyed.push_back({&entry, collator.sortKey(entry.name)});
    // The sort is stable, so names that collate as equal keep the vault's order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.entry->is_favorite != b.entry->is_favorite)
            return a.entry->is_favorite;
        return a.key.compare(b.key) < 0;
    });
    answer.entries.reserve(found.size());
    for (const Keyed& item : keyed)
        answer.entries.append(std::move(*item.entry));
    return answer;
}

DMEntryPtr QKHKPanelSearch::entryForResult(const DMEntrySummary& result)
{
    DMEntryPtr entry;
    QThread* interface = QCoreApplication::instance()->thread();
    // The block writes to a local by reference, so it has to finish before inQueue returns.
    DataModel::manager().inQueue([&] {
        entry = DMEntry::entryWithKey(result.key);
        if (!entry)
            return;
        // The fields are loaded while the record still belongs to the queue. The move is made here
        // too, because a QObject can only be pushed away from its current thread, not pulled from
        // another.
        entry->loadAssociations();
        // The interface uses the record from now on.
        entry->moveToThread(interface);
    });
    return entry;
}

void QKHKPanelSearch::search(const QString& text, Completion done)
{
    const quint64 generation = ++*m_generation;
    const std::shared_ptr<std::atomic<quint64>> latest = m_generation;
    QPointer<QKHKPanelSearch> self(this);
    DataModel::manager().inQueueAsync([self, latest, generation, text, done = std::move(done)] {
        if (latest->load() != generation)
            return; // typed further before this one ran
        Answer answer{text, {}, true};
        try {
            answer = answerForText(text);
        } catch (const std::exception& exception) {
            // The text searched for stays out of the log; the panel shows that it failed.
            QVLog(QStringLiteral("The hot-key panel's search failed: %1")
                      .arg(QString::fromUtf8(exception.what())));
            // The throw came before the assignment, so answer still holds the text and no entries.
            answer.ok = false;
        }
        Dispatch::main([self, latest, generation, answer = std::move(answer), done] {
            // The text may have changed, or the panel gone, while the query ran or this block
            // waited.
            if (!self || latest->load() != generation)
                return;
            done(answer);
        });
    });
}

} // namespace rr
