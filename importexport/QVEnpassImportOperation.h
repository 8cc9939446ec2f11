#pragma once

#include "importexport/CSVImportOperation.h"
#include "importexport/ColumnMappedLabels.h"

namespace rr {

// Enpass CSV, headerless: a name, then label and value pairs ("*label" is masked); a
// two-cell record is a note.
class QVEnpassImportOperation : public CSVImportOperation {
  public:
    explicit QVEnpassImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 118; }

  private:
    ReaderSettings readerSettings() const override { return {false, false}; }
    void beginReading(ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;
    QString unreadableFileDescription() const override;
};

} // namespace rr
