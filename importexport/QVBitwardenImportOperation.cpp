/*
 * Maps a CSV of ten fixed positions to records, one per row. readHeader checks the column count
 * and makes the labels known to the sink before any row uses them. readRow then insists on exactly
 * ten cells, which is what lets it index the row directly, and leaves the cell of custom fields to
 * addCustomFields.
 */
#include "importexport/QVBitwardenImportOperation.h"

#include "importexport/CSVText.h"
#include "importexport/ImportServiceError.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

namespace rr {

namespace {
constexpr qsizetype kColumns = 10;
}

QVBitwardenImportOperation::QVBitwardenImportOperation(QUrl importURL)
    : CSVImportOperation(std::move(importURL)), m_labels(ColumnMappedLabels::withNamedLogin(L("Username"))),
      m_totpLabel(ImportLabel::named(L("2-Step Code"))), m_hiddenLabel(ImportLabel::named(L("Hidden Field")))
{
}

QString QVBitwardenImportOperation::operationName() const
{
    return L("Import Bitwarden CSV");
}

QString QVBitwardenImportOperation::unreadableFileDescription() const
{
    return L("Unable to process Bitwarden CSV");
}

void QVBitwardenImportOperation::readHeader(const QStringList& header, ImportSink& sink)
{
    requireHeaderColumns(header, kColumns);
    m_labels.ensureAll(sink);
    sink.ensureLabel(m_totpLabel);
    sink.ensureLabel(m_hiddenLabel);
    reportIncrement(1);
}

void QVBitwardenImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    // Every index from 0 to 9 below relies on this check; a row of nine cells would otherwise be
    // read past its end.
    if (row.size() != kColumns)
        throw ISDataFormatException(
            L("Row %1 should have 10 columns not %2").arg(currentRowNumber()).arg(row.size()));
    ImportRecord record;
    record.category = row[0].isEmpty() ? QStringLiteral("Bitwarden Unfiled") : row[0];
    if (!row[1].isEmpty())
        record.favorite = textIntegerValue(row[1]) != 0;
    // An entry of type "note", in any letter case, gets its name twice: as the record's name and
    // as a note field, ahead of the text from the notes cell.
    const bool isNoteType = row[2].compare(u"note", Qt::CaseInsensitive) == 0;
    if (!row[3].isEmpty()) {
        record.name = row[3];
        if (isNoteType)
            record.addField(m_labels.note, row[3]);
    }
    record.addFieldIfNotEmpty(m_labels.note, row[4]);
    addCustomFields(record, row[5]);
    record.addFieldIfNotEmpty(m_labels.website, row[6]);
    record.addFieldIfNotEmpty(m_labels.login, row[7]);
    record.addFieldIfNotEmpty(m_labels.password, row[8]);
    record.addFieldIfNotEmpty(m_totpLabel, row[9]);
    save(sink, record);
}

// "PIN: 1234" becomes a field labelled PIN with the value 1234, and ": 1234" goes under the
// hidden-field label. Lines that do not split into exactly two parts, or whose value is empty or
// the text "null", add no field.
void QVBitwardenImportOperation::addCustomFields(ImportRecord& record, const QString& cell) const
{
    if (cell.isEmpty())
        return;
    for (QString line : cell.split(u'\n')) {
        // Cells with CRLF line ends leave a carriage return behind after the split; it would
        // become part of the value and also defeat the "null" comparison.
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringList parts = line.split(QStringLiteral(": "));
        QVLog(QStringLiteral("Custom field count = %1").arg(parts.size()));
        if (parts.size() != 2 || parts[1].isEmpty() || parts[1] == u"null")
            continue;
        record.addField(parts[0].isEmpty() ? m_hiddenLabel : ImportLabel::named(parts[0]), parts[1]);
    }
}

} // namespace rr
