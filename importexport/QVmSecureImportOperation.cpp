/*
 * Turns each mSecure CSV row into one ImportRecord by position and saves it to the sink. The
 * header's text is ignored; its arrival serves to set up the default category and the labels
 * before the first row needs them.
 */
#include "importexport/QVmSecureImportOperation.h"

#include "platform/foundation/Localization.h"

namespace rr {

namespace {
const QString kCategory = QStringLiteral("mSecure");
}

QVmSecureImportOperation::QVmSecureImportOperation(QUrl importURL)
    : CSVImportOperation(std::move(importURL)), m_labels(ColumnMappedLabels::withEmailLogin(L("Email")))
{
}

QString QVmSecureImportOperation::operationName() const
{
    return L("Import mSecure CSV");
}

QString QVmSecureImportOperation::unreadableFileDescription() const
{
    return L("Unable to process mSecure CSV");
}

void QVmSecureImportOperation::readHeader(const QStringList&, ImportSink& sink)
{
    sink.ensureCategory(kCategory);
    m_labels.ensureAll(sink);
}

void QVmSecureImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    ImportRecord record;
    // Every cell the record reaches counts, also an empty one (an empty category name, an
    // empty field).
    record.category = row.isEmpty() ? kCategory : row[0];
    if (row.size() > 2)
        record.name = row[2];
    // Cells 3 to 6 take these labels in this order, and the bound of 7 keeps i - 3 inside the
    // array. A row of five cells gets a note and a website field.
    const ImportLabel* columns[] = {&m_labels.note, &m_labels.website, &m_labels.login, &m_labels.password};
    for (qsizetype i = 3; i < std::min<qsizetype>(row.size(), 7); ++i)
        record.addField(*columns[i - 3], row[i]);
    save(sink, record);
}

} // namespace rr
