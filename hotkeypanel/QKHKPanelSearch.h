#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace rr {

// The panel's searches. Each edit starts one on the database queue, so that no decrypted record
// is read on the interface thread and typing never waits for the vault; a search whose text was
// replaced before it ran is skipped, and an answer for an older text is dropped. Main thread.
class QKHKPanelSearch : public QObject {
    Q_OBJECT
  public:
    using Results = QList<DMEntrySummary>;
    struct Answer {
        QString text;
        Results entries;
        bool ok = true; // NO when the search failed
    };
    // On the main thread.
    using Completion = std::function<void(const Answer& answer)>;

    explicit QKHKPanelSearch(QObject* parent = nullptr);
    ~QKHKPanelSearch() override;

    // Entries (no notes, none without fields) whose name or field values contain text,
    // favourites first, then by name as the user's language sorts it. An empty text finds none.
    void search(const QString& text, Completion done);
    // Drops every answer still to come (the vault locks).
    void cancel();

    // The search itself, on the calling thread: what the panel lists for text. Raises
    // DatabaseException.
    static Answer answerForText(const QString& text);
    // The entry of a result, with its fields, read on the database queue for the interface;
    // nullptr when it is no longer in the vault. Raises DatabaseException.
    static DMEntryPtr entryForResult(const DMEntrySummary& result);

  private:
    std::shared_ptr<std::atomic<quint64>> m_generation;
};

} // namespace rr
