#pragma once

#include "importexport/CSVImportOperation.h"
#include "importexport/ColumnMappedLabels.h"

namespace rr {

// RoboForm CSV: eight header columns; a record with only a name and a note is a note.
class QVRoboformImportOperation : public CSVImportOperation {
  public:
    explicit QVRoboformImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 79; }

  private:
    ReaderSettings readerSettings() const override { return {true, false}; }
    void readHeader(const QStringList& header, ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;
    QString unreadableFileDescription() const override;

    ColumnMappedLabels m_labels;
};

} // namespace rr
