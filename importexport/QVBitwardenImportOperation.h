/*
 * Declares the importer for the ten-column layout, whose labels are built once in the constructor
 * and shared by all rows.
 */
#pragma once

#include "importexport/CSVImportOperation.h"
#include "importexport/ColumnMappedLabels.h"

namespace rr {

// Bitwarden CSV in its ten-column layout, with custom fields as "name: value" lines.
class QVBitwardenImportOperation : public CSVImportOperation {
  public:
    explicit QVBitwardenImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 79; }

  private:
    ReaderSettings readerSettings() const override { return {true, false}; }
    void readHeader(const QStringList& header, ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;
    QString unreadableFileDescription() const override;
    // Appends to the record one field per usable line of the cell; an empty cell adds nothing.
    void addCustomFields(ImportRecord& record, const QString& cell) const;

    ColumnMappedLabels m_labels;
    ImportLabel m_totpLabel;
    // Label for custom fields whose name is empty.
    ImportLabel m_hiddenLabel;
};

} // namespace rr
