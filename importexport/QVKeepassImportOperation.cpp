/*
 * Maps CSV rows to records purely by column position, all in one fixed category. readHeader checks
 * the number of columns and announces the category and labels before the first row arrives.
 */
#include "importexport/QVKeepassImportOperation.h"

#include "platform/foundation/Localization.h"

namespace rr {

namespace {
const QString kCategory = QStringLiteral("KeePass");
}

QVKeepassImportOperation::QVKeepassImportOperation(QUrl importURL)
    : CSVImportOperation(std::move(importURL)), m_labels(ColumnMappedLabels::withEmailLogin(L("Email")))
{
}

QString QVKeepassImportOperation::operationName() const
{
    return L("Import KeePass CSV");
}

QString QVKeepassImportOperation::unreadableFileDescription() const
{
    return L("Unable to process KeePass CSV");
}

void QVKeepassImportOperation::readHeader(const QStringList& header, ImportSink& sink)
{
    requireHeaderColumns(header, 5);
    sink.ensureCategory(kCategory);
    m_labels.ensureAll(sink);
    reportIncrement(1);
}

// value() returns empty text past the end of the row, so a short row is no error: with three
// cells, name, login and password are filled, and the website and note fields are left out.
void QVKeepassImportOperation::readRow(const QStringList& row, ImportSink& sink)
{
    ImportRecord record;
    record.category = kCategory;
    record.name = row.value(0);
    record.addFieldIfNotEmpty(m_labels.login, row.value(1));
    record.addFieldIfNotEmpty(m_labels.password, row.value(2));
    record.addFieldIfNotEmpty(m_labels.website, row.value(3));
    record.addFieldIfNotEmpty(m_labels.note, row.value(4));
    save(sink, record);
}

} // namespace rr
