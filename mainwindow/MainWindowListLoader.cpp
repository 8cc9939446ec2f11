/*
 * Reads the records behind each source-list choice and turns a database failure into a text that
 * can be shown in the window. Every read forgets the previous failure, runs its query and, on a
 * DatabaseException, logs the detail, keeps a translated message and returns what it has. The
 * history takes one query per age bucket, so a bucket that fails leaves the others in the list.
 * Exceptions of other types pass on to the caller.
 */
#include "mainwindow/MainWindowListLoader.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Log.h"

#include <QCoreApplication>
#include <functional>

namespace rr {

namespace {

// The window's texts keep the window's translation context.
QString translated(const char* text)
{
    return QCoreApplication::translate("EditWindowController", text);
}

// The clause is a WHERE condition with its own ORDER BY. The lower bound of one bucket is the
// exclusive upper bound of the next, so they do not overlap: a record updated 45 days ago misses
// the first bucket and lands in the second.
struct HistoryBucket {
    const char* title;
    const char* clause;
};

// Updated times are UTC text, as SQLite's date('now') gives; a record updated later than now is
// in no bucket.
const HistoryBucket kHistoryBuckets[] = {
    {QT_TRANSLATE_NOOP("EditWindowController", "Within last 30 days"),
     "e.updated_at >= date('now', '-30 days') AND e.updated_at < datetime('now') ORDER BY e.updated_at DESC"},
    {QT_TRANSLATE_NOOP("EditWindowController", "Older than 30 days"),
     "e.updated_at >= date('now', '-60 days') AND e.updated_at < date('now', '-30 days') ORDER BY "
     "e.updated_at DESC"},
    {QT_TRANSLATE_NOOP("EditWindowController", "Older than 60 days"),
     "e.updated_at >= date('now', '-180 days') AND e.updated_at < date('now', '-60 days') ORDER BY "
     "e.updated_at "
     "DESC"},
    {QT_TRANSLATE_NOOP("EditWindowController", "Older than 180 days"),
     "e.updated_at >= date('now', '-365 days') AND e.updated_at < date('now', '-180 days') ORDER BY "
     "e.updated_at "
     "DESC"},
    {QT_TRANSLATE_NOOP("EditWindowController", "Older than a year"),
     "e.updated_at < date('now', '-365 days') ORDER BY et.touched_at ASC, e.updated_at DESC"},
};

} // namespace

void MainWindowListLoader::readFailed(const QString& what, const RurureruException& exception)
{
    // The message of a database failure names no record and no search text.
    QVLog(QStringLiteral("%1 could not be read: %2").arg(what, exception.message()));
    m_failure = translated("The list could not be read from the vault.");
}

QList<DMEntryPtr> MainWindowListLoader::read(const QString& what,
                                             const std::function<QList<DMEntryPtr>()>& reader)
{
    m_failure.clear();
    try {
        return reader();
    } catch (const DatabaseException& exception) {
        readFailed(what, exception);
    }
    return {};
}

QList<DMEntryPtr> MainWindowListLoader::favorites()
{
    return read(QStringLiteral("The favorites"), [] { return DMEntry::getFavorites(); });
}

QList<DMEntryPtr> MainWindowListLoader::recents()
{
    return read(QStringLiteral("The recent entries"), [] { return DMEntry::getRecentEntries(); });
}

QList<DMEntryPtr> MainWindowListLoader::notes()
{
    return read(QStringLiteral("The notes"), [] {
        return DMEntry::getEntriesWithSQL(
            QStringLiteral("SELECT %1 WHERE e.type = ? ORDER BY e.created_at DESC;").arg(DMEntrySelect()),
            {int(DMEntryTypeNote)});
    });
}

QList<DMEntryPtr> MainWindowListLoader::entriesOf(const DMCategoryPtr& category)
{
    // Capturing the category by reference is enough, since read() runs the reader before it
    // returns.
    return read(QStringLiteral("The category's entries"), [&category] {
        category->loadAssociations();
        return category->entries();
    });
}

HistoryList MainWindowListLoader::history()
{
    m_failure.clear();
    HistoryList history;
    for (const HistoryBucket& bucket : kHistoryBuckets) {
        QList<DMEntryPtr> found;
        try {
            found = DMEntry::getEntriesWhere(QString::fromLatin1(bucket.clause));
        } catch (const DatabaseException& exception) {
            // The loop goes on after a failure: found is still empty, so the bucket is skipped
            // like one without records. The failure was cleared once, before the loop, so a later
            // bucket that can be read does not wipe the message.
            readFailed(QStringLiteral("The history"), exception);
        }
        if (found.isEmpty())
            continue;
        // Titles take rows of their own: a bucket with three records adds four items.
        history.append({translated(bucket.title), nullptr});
        for (const DMEntryPtr& entry : std::as_const(found))
            history.append({QString(), entry});
    }
    return history;
}

} // namespace rr
