#include "hotkeypanel/QKHKPanelSearch.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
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
    Answer answer{text, {}, {}, true};
    if (text.isEmpty())
        return answer;
    Results entries = DMEntry::searchEntriesForStringByFavoriteNoNotesExcludingEmptyEntries(text);
    // The vault sorts names by their ASCII letters only; the list follows the user's language.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed {
        DMEntryPtr entry;
        QCollatorSortKey key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(entries.size()));
    for (DMEntryPtr& entry : entries)
        keyed.push_back({entry, collator.sortKey(entry->name())});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.entry->is_favorite() != b.entry->is_favorite())
            return a.entry->is_favorite();
        return a.key.compare(b.key) < 0;
    });
    QHash<QString, QString> categories;
    for (const DMCategoryPtr& category : DMCategory::getCategories())
        categories.insert(category->key(), category->name());
    answer.entries.reserve(entries.size());
    answer.categoryNames.reserve(entries.size());
    for (Keyed& item : keyed) {
        answer.categoryNames.append(categories.value(item.entry->category_id()));
        answer.entries.append(std::move(item.entry));
    }
    return answer;
}

void QKHKPanelSearch::search(const QString& text, Completion done)
{
    const quint64 generation = ++*m_generation;
    const std::shared_ptr<std::atomic<quint64>> latest = m_generation;
    QPointer<QKHKPanelSearch> self(this);
    DataModel::manager().inQueueAsync([self, latest, generation, text, done = std::move(done)] {
        if (latest->load() != generation)
            return; // typed further before this one ran
        Answer answer{text, {}, {}, true};
        try {
            answer = answerForText(text);
        } catch (const std::exception& exception) {
            // The text searched for stays out of the log; the panel shows that it failed.
            QVLog(QStringLiteral("The hot-key panel's search failed: %1")
                      .arg(QString::fromUtf8(exception.what())));
            answer.ok = false;
        }
        // The records go to the interface, which uses them from now on.
        QThread* main = QCoreApplication::instance()->thread();
        for (const DMEntryPtr& entry : std::as_const(answer.entries))
            entry->moveToThread(main);
        Dispatch::main([self, latest, generation, answer = std::move(answer), done] {
            if (!self || latest->load() != generation)
                return;
            done(answer);
        });
    });
}

} // namespace rr
