#pragma once

#include "importexport/CSVImportOperation.h"

#include <QHash>
#include <QSet>

namespace rr {

// 1Password CSV: columns by header name; "Title" names the entry, "Type" its category, and every
// other column but "Favorite" and "Archived" becomes a label.
class QV1PasswordImportOperation : public CSVImportOperation {
  public:
    explicit QV1PasswordImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 91; }

  private:
    ReaderSettings readerSettings() const override { return {true, false}; }
    void readHeader(const QStringList& header, ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;

    QStringList m_headerRow;
    qsizetype m_entryColumnIndex = -1;
    qsizetype m_categoryColumnIndex = -1;
    QSet<qsizetype> m_columnsToExclude;
    QHash<QString, ImportLabel> m_labels; // by header text, "Untitled" for an empty one
};

} // namespace rr
