#pragma once

#include "importexport/QKExportOperation.h"

#include <QByteArray>

namespace rr {

// Writes a UTF-8 text file with one block per entry: its name, its category and one line per
// field, values as stored. The whole vault is read a page at a time.
class QKPlainTextExportOperation : public QKExportOperation {
  public:
    using QKExportOperation::QKExportOperation;

    static constexpr int kEntriesPerPage = 10;
    int statisticsAction() const { return 84; }

    void main() override;

    // The block of one entry, whose fields and category are loaded.
    static QByteArray block(const DMEntry& entry);

  private:
    void writeFile();
};

} // namespace rr
