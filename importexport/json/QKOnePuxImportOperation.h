#pragma once

#include "importexport/QVImportOperation.h"
#include "importexport/archive/ZipArchiveReader.h"
#include "importexport/json/OnePuxExport.h"

namespace rr {

// A 1PUX archive: "export.attributes", "export.data" and the documents under "files/", each read
// from the archive into memory; nothing is unpacked to disk.
class QKOnePuxImportOperation : public QVImportOperation {
  public:
    static constexpr int64_t kLatestSupportedVersion = 3;
    // Documents larger than this are imported without their file.
    static constexpr qint64 kMaxAttachmentSize = 10 * 1024 * 1024;
    static constexpr qint64 kMaxDocumentSize = json::kMaxDocumentSize;

    explicit QKOnePuxImportOperation(QUrl importURL);
    QString operationName() const override;
    int statisticsAction() const override { return 121; }

    void setArchiveLimits(const ZipArchiveLimits& limits) { m_limits = limits; }

    static QString localizedNameForCategoryType(int64_t categoryType);
    static QString iconNameForCategoryType(int64_t categoryType);
    static ImportLabel typeWithOnePuxFieldCode(const QString& fieldCode,
                                               const std::optional<std::string>& name);

  private:
    bool readInto(ImportSink& sink, Error* error) override;
    template <class Document>
    std::optional<Document> loadMember(ZipArchiveReader& archive, const QString& member, Error& error) const;
    bool importItem(const OnePuxItem& item, ZipArchiveReader& archive, ImportSink& sink, Error* error);
    // A missing or too large document is left out, and the user told; a damaged archive fails
    // the import.
    bool attachDocument(const OnePuxDocumentAttributes& document, ZipArchiveReader& archive,
                        ImportRecord& record, Error* error);

    ZipArchiveLimits m_limits;
};

} // namespace rr
