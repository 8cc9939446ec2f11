#pragma once

#include "importexport/QKExportOperation.h"

namespace rr {

class DMEntry;
class ExportFile;

// Writes the own CSV layout (skeinCSV: several values of a label in one cell, split by "|") or
// plain CSV (several values in one cell on separate lines): five fixed columns, one column per
// label of the vault, then the note text.
class QKCSVExportOperation : public QKExportOperation {
  public:
    using QKExportOperation::QKExportOperation;

    bool skeinCSV() const { return m_skeinCSV; }
    void setSkeinCSV(bool skeinCSV) { m_skeinCSV = skeinCSV; }
    int statisticsAction() const { return m_skeinCSV ? 83 : 82; }

    void main() override;

  private:
    void writeFile();
    QStringList labelColumns() const;
    QByteArray line(DMEntry& entry, const QStringList& labelColumns) const;

    bool m_skeinCSV = false;
};

} // namespace rr
