/*
 * Builds records from headerless rows with seven fixed cells and optional custom pairs after them.
 * beginReading announces the fixed labels; labels of custom fields are made row by row, since
 * their names are known only then.
 */
#include "importexport/QVKeeperImportOperation.h"

#include "platform/foundation/Localization.h"

namespace rr {

QVKeeperImportOperation::QVKeeperImportOperation(QUrl importURL)
    : CSVImportOperation(std::move(importURL)), m_labels(ColumnMappedLabels::withEmailLogin(L("Login")))
{
}

QString QVKeeperImportOperation::operationName() const
{
    return L("Import Keeper CSV");
}

QString QVKeeperImportOperation::unreadableFileDescription() const
{
    return L("Unable to process Keeper CSV");
}

void QVKeeperImportOperation::beginReading(ImportSink& sink)
{
    m_labels.ensureAll(sink);
}

void QVKeeperImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    ImportRecord record;
    // The first cell wins, then cell 6, then a fixed name. Direct indexing is fine after the test,
    // as value() gives empty text for a cell that does not exist.
    if (!row.value(0).isEmpty())
        record.category = row[0];
    else if (!row.value(6).isEmpty())
        record.category = row[6];
    else
        record.category = QStringLiteral("Keeper Import");

    // Tested after the category is chosen, so notes keep their folder; cell 1 is then the note's
    // text and not a title.
    if (row.size() == 2) {
        record.kind = ImportRecord::Kind::Note;
        record.addNoteText(row[1]);
        record.nameFromNoteTitle = true;
        save(sink, record);
        return;
    }
    if (row.size() > 1)
        record.name = row[1];
    record.addFieldIfNotEmpty(m_labels.login, row.value(2));
    record.addFieldIfNotEmpty(m_labels.password, row.value(3));
    record.addFieldIfNotEmpty(m_labels.website, row.value(4));
    record.addFieldIfNotEmpty(m_labels.note, row.value(5));
    // Custom fields: label and value pairs from cell 7; a last cell without its value is left.
    for (qsizetype i = 7; i + 1 < row.size(); i += 2)
        record.addFieldIfNotEmpty(ImportLabel::named(row[i]), row[i + 1]);
    save(sink, record);
}

} // namespace rr
