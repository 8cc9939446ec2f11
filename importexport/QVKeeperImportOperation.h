#pragma once

#include "importexport/CSVImportOperation.h"
#include "importexport/ColumnMappedLabels.h"

namespace rr {

// Keeper CSV, headerless: folder, title, login, password, web address, notes, shared folder,
// then label and value pairs; a two-cell record is a note.
class QVKeeperImportOperation : public CSVImportOperation {
  public:
    explicit QVKeeperImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 88; }

  private:
    ReaderSettings readerSettings() const override { return {false, false}; }
    void beginReading(ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;
    QString unreadableFileDescription() const override;

    ColumnMappedLabels m_labels;
};

} // namespace rr
