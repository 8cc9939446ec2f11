#pragma once

#include "importexport/CSVImportOperation.h"
#include "importexport/ColumnMappedLabels.h"

namespace rr {

// KeePass CSV: five columns by position (title, login, password, web address, notes).
class QVKeepassImportOperation : public CSVImportOperation {
  public:
    explicit QVKeepassImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 79; }

  private:
    void readHeader(const QStringList& header, ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;
    QString unreadableFileDescription() const override;

    ColumnMappedLabels m_labels;
};

} // namespace rr
