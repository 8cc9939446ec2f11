#pragma once

#include "importexport/CSVImportOperation.h"
#include "importexport/ColumnMappedLabels.h"

namespace rr {

// mSecure CSV: category, title, notes, web address, login and password by position.
class QVmSecureImportOperation : public CSVImportOperation {
  public:
    explicit QVmSecureImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 80; }

  private:
    ReaderSettings readerSettings() const override { return {true, false}; }
    void readHeader(const QStringList& header, ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;
    QString unreadableFileDescription() const override;

    ColumnMappedLabels m_labels;
};

} // namespace rr
