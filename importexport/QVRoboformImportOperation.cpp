/*
 * Turns each RoboForm CSV row into one ImportRecord by column position and passes it to the sink.
 * The header comes first: its width is checked and the labels that the rows refer to are ensured.
 * A row then becomes an entry filed by its folder, or a note.
 */
#include "importexport/QVRoboformImportOperation.h"

#include "importexport/ImportServiceError.h"
#include "platform/foundation/Localization.h"

namespace rr {

QVRoboformImportOperation::QVRoboformImportOperation(QUrl importURL)
    : CSVImportOperation(std::move(importURL)), m_labels(ColumnMappedLabels::withNamedLogin(L("Username")))
{
}

QString QVRoboformImportOperation::operationName() const
{
    return L("Import Roboform CSV");
}

QString QVRoboformImportOperation::unreadableFileDescription() const
{
    return L("Unable to process Roboform CSV");
}

void QVRoboformImportOperation::readHeader(const QStringList& header, ImportSink& sink)
{
    requireHeaderColumns(header, 8);
    m_labels.ensureAll(sink);
    reportIncrement(1);
}

void QVRoboformImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    // Index 6, the folder, is the last cell read, so seven cells are enough here although the
    // header must have eight.
    if (row.size() < 7)
        throw ISDataFormatException(
            L("Row %1 should have at least 7 columns not %2").arg(currentRowNumber()).arg(row.size()));
    ImportRecord record;
    record.name = row[0];
    record.addFieldIfNotEmpty(m_labels.website, row[1]);
    record.addFieldIfNotEmpty(m_labels.login, row[3]);
    record.addFieldIfNotEmpty(m_labels.password, row[4]);
    record.addFieldIfNotEmpty(m_labels.note, row[5]);
    // "/Work/Mail" becomes the category "Work/Mail": only the leading slash goes.
    const QString& folder = row[6];
    if (!folder.isEmpty())
        record.category = folder.startsWith(u'/') ? folder.mid(1) : folder;

    // A folder alone is enough to make an entry: a name and a note in "/Home" give an entry in
    // "Home", the same row without the folder a note in "Roboform Notes".
    const bool isNote = row[1].isEmpty() && row[3].isEmpty() && row[4].isEmpty() && folder.isEmpty();
    if (isNote) {
        record.kind = ImportRecord::Kind::Note;
        record.addNoteText(row[5]);
        record.nameFromNoteTitle = true;
        record.category = QStringLiteral("Roboform Notes");
    } else if (folder.isEmpty()) {
        record.category = QStringLiteral("Roboform Unfiled");
    }
    save(sink, record);
}

} // namespace rr
