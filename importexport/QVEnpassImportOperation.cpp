/*
 * Builds records from rows without a header, where the number of cells decides the shape: two
 * cells make a note, other rows a name followed by label and value pairs. Both categories are
 * announced to the sink in beginReading, as there is no header callback to do it in.
 */
#include "importexport/QVEnpassImportOperation.h"

#include "platform/foundation/Localization.h"

namespace rr {

namespace {
const QString kCategory = QStringLiteral("Enpass Import");
const QString kNotesCategory = QStringLiteral("Enpass Notes Import");
} // namespace

QVEnpassImportOperation::QVEnpassImportOperation(QUrl importURL) : CSVImportOperation(std::move(importURL)) {}

QString QVEnpassImportOperation::operationName() const
{
    return L("Import Enpass CSV");
}

QString QVEnpassImportOperation::unreadableFileDescription() const
{
    return L("Unable to process Enpass CSV");
}

void QVEnpassImportOperation::beginReading(ImportSink& sink)
{
    sink.ensureCategory(kCategory);
    sink.ensureCategory(kNotesCategory);
}

void QVEnpassImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    ImportRecord record;
    if (row.size() == 2) {
        record.kind = ImportRecord::Kind::Note;
        record.category = kNotesCategory;
        record.addNoteText(row[1]);
        record.nameFromNoteTitle = true;
        save(sink, record);
        return;
    }
    record.category = kCategory;
    record.name = row.value(0);
    // Cells "Site", "User", "bob", "*PIN", "1234" give User = bob and a masked PIN = 1234. The
    // bound i + 1 < size leaves out a last label without a value.
    for (qsizetype i = 1; i + 1 < row.size(); i += 2) {
        QString name = row[i];
        const bool masked = name.startsWith(u'*');
        if (masked)
            name.remove(0, 1);
        record.addFieldIfNotEmpty(ImportLabel::namedMasked(name, masked), row[i + 1]);
    }
    save(sink, record);
}

} // namespace rr
