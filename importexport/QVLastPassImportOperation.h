#pragma once

#include "importexport/CSVImportOperation.h"

namespace rr {

// LastPass CSV: columns by header name in any order; a structured note in "extra" (first line
// "NoteType:...") becomes one field per key.
class QVLastPassImportOperation : public CSVImportOperation {
  public:
    explicit QVLastPassImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 79; }

    // The fields of an "extra" text.
    std::vector<ImportField> fieldsOfNote(const QString& text) const;

  private:
    void beginReading(ImportSink& sink) override;
    void readHeader(const QStringList& header, ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;
    QString unreadableFileDescription() const override;

    QStringList m_headerArray;
    ImportLabel m_loginLabel;
    ImportLabel m_passwordLabel;
    ImportLabel m_websiteLabel;
    ImportLabel m_noteLabel;
    ImportLabel m_totpLabel;
};

} // namespace rr
