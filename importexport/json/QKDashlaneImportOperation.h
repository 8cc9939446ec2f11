#pragma once

#include "importexport/QVImportOperation.h"
#include "importexport/json/DashlaneExport.h"

namespace rr {

// A Dashlane JSON export: fixed categories and labels per section, every record a new entry.
class QKDashlaneImportOperation : public QVImportOperation {
  public:
    explicit QKDashlaneImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 120; }

  private:
    bool readInto(ImportSink& sink, Error* error) override;
    void save(ImportSink& sink, const ImportRecord& record);
    void importTypedSections(const DashlaneExport& data, ImportSink& sink);
    void importTextMaps(const std::optional<std::vector<json::TextMap>>& records, const QString& category,
                        const QString& baseName, ImportSink& sink);
};

} // namespace rr
