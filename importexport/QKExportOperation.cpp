/*
 * Gives exports their shared frame: recordsToExport picks the records, and writeAndReport runs a
 * subclass's writer and turns its outcome into a report to the delegate. A writer signals failure
 * by throwing, since its function returns nothing. writeAndReport does not report the start; a
 * subclass that wants it reported calls reportStarted first.
 */
#include "importexport/QKExportOperation.h"

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace rr {

QKExportOperation::QKExportOperation(QUrl exportURL, QList<std::shared_ptr<DMEntry>> entries)
    : m_exportURL(std::move(exportURL)), m_entries(std::move(entries))
{
}

QString QKExportOperation::operationName() const
{
    switch (m_type) {
    case ExportFavorites:
        return L("Export Favorites");
    case ExportSelectedEntries:
        return L("Export Selected Entries");
    default:
        return L("Export Database");
    }
}

void QKExportOperation::main()
{
    QVLog("We shouldn't be calling main on the generic export operation, only subclasses");
    if (ExportOperationDelegate* delegate = m_delegate.get())
        delegate->exportFailed(
            NamedException(QStringLiteral("ExportFailed"), L("Unknown Export Operation Attempted")));
}

QList<std::shared_ptr<DMEntry>> QKExportOperation::recordsToExport() const
{
    // A type other than these two, such as 7 given to setType, is handled as a whole-vault export,
    // in line with operationName's default.
    if (m_type != ExportFavorites && m_type != ExportSelectedEntries) {
        return DMEntry::getEntriesWithSQL(
            QStringLiteral("SELECT %1 ORDER BY UPPER(c.name), UPPER(e.name), e.id;")
                .arg(DMEntry::DMEntrySelect()));
    }
    // An empty favourites or selection export must not fall back to the whole vault.
    if (m_entries.isEmpty())
        throw NamedException(QStringLiteral("ExportFailed"), L("There are no entries to export."));
    // Read afresh on this thread: the given records belong to the window.
    QList<std::shared_ptr<DMEntry>> records;
    for (const std::shared_ptr<DMEntry>& entry : m_entries) {
        // A key for which entryWithKey gives null is left out, so the result can be shorter than
        // m_entries, or even empty.
        if (DMEntryPtr stored = DMEntry::entryWithKey(entry->key()))
            records.append(stored);
    }
    return records;
}

void QKExportOperation::writeAndReport(const std::function<void()>& write, const QString& failureName,
                                       int statisticsAction)
{
    auto failed = [&](const QString& name, const QString& reason) {
        QVLog(QStringLiteral("Export failed with exception: %1: %2").arg(name, reason));
        // failureName replaces the name only in the report; the log keeps the exception's own.
        // With ImageExportFailed given, an empty selection is logged as ExportFailed and reported
        // as ImageExportFailed.
        reportFailed(NamedException(failureName.isEmpty() ? name : failureName, reason));
    };
    try {
        write();
        clearEntries();
        reportCompleted();
        // From this worker thread.
        if (statisticsAction > 0)
            QVStatisticsMessenger::postAction(statisticsAction);
    } catch (const NamedException& exception) {
        failed(exception.name(), exception.reason());
    } catch (const std::exception& exception) {
        failed(QStringLiteral("ExportFailed"), QString::fromUtf8(exception.what()));
    }
}

void QKExportOperation::reportStarted()
{
    m_delegate.post([](ExportOperationDelegate& d) { d.exportStarted(); });
}

void QKExportOperation::reportCompleted()
{
    m_delegate.post([](ExportOperationDelegate& d) { d.exportCompleted(); });
}

void QKExportOperation::reportFailed(const NamedException& exception)
{
    // Captured by value: the posted call can run after this function has returned and the caller's
    // exception is gone.
    m_delegate.post([exception](ExportOperationDelegate& d) { d.exportFailed(exception); });
}

} // namespace rr
