#pragma once

#include "importexport/CSVImportOperation.h"

#include <QHash>
#include <optional>

namespace rr {

// Fixed column names of the own layout, shared by the reader and the writer.
extern const QString CSVEntryColumn;
extern const QString CSVEntryIconColumn;
extern const QString CSVCategoryColumn;
extern const QString CSVCategoryIconColumn;
extern const QString CSVFavoriteColumn;
extern const QString CSVNoteEntryColumn;

// Reads the application's own CSV layout (several values of a label share a cell, split at "|")
// or plain CSV with the same columns (each cell one value).
class ImportOperation : public CSVImportOperation {
  public:
    explicit ImportOperation(QUrl fileURL);

    bool useRurureruCSV() const { return m_useRurureruCSV; }
    void setUseRurureruCSV(bool use) { m_useRurureruCSV = use; }
    // Icon file names that may be set; without them (no manifest) no icon is set.
    void setIcons(QStringList icons) { m_icons = std::move(icons); }

    QString operationName() const override;
    int statisticsAction() const override { return m_useRurureruCSV ? 78 : 81; }

  private:
    void prepare() override;
    void readHeader(const QStringList& header, ImportSink& sink) override;
    void readRow(const QStringList& row, ImportSink& sink) override;

    bool isFixedColumn(qsizetype index) const;
    std::optional<QString> listedIcon(const QStringList& row, qsizetype column) const;

    bool m_useRurureruCSV = true;
    std::optional<QStringList> m_icons;
    qsizetype m_headerSize = 0;
    qsizetype m_entryColumnIndex = -1;
    qsizetype m_categoryColumnIndex = -1;
    qsizetype m_noteEntryColumnIndex = -1;
    qsizetype m_entryIconColumnIndex = -1;
    qsizetype m_categoryIconColumnIndex = -1;
    qsizetype m_favoriteColumnIndex = -1;
    QHash<qsizetype, ImportLabel> m_labels; // by column
};

} // namespace rr
