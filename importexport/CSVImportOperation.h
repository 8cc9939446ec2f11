#pragma once

#include "importexport/QVCSVProcessor.h"
#include "importexport/QVImportOperation.h"

namespace rr {

// The import run of every CSV importer: the importer says how the file is read and turns the
// header and each row into records; this class does the rest.
class CSVImportOperation : public QVImportOperation, protected QVCSVProcessorDelegate {
  public:
    using QVImportOperation::QVImportOperation;

    // Reading limit per record, for tests; the reader's default otherwise.
    void setMaxRecordLength(size_t characters) { m_maxRecordLength = characters; }

  protected:
    struct ReaderSettings {
        bool hasHeader = true;
        bool validateColumnCount = true;
    };
    virtual ReaderSettings readerSettings() const { return {}; }
    // After the transaction has begun, before the first record.
    virtual void beginReading(ImportSink& sink) { (void)sink; }
    virtual void readHeader(const QStringList& header, ImportSink& sink) { (void)header, (void)sink; }
    virtual void readRow(const QStringList& row, ImportSink& sink) = 0;
    // Importers that wrap a reader failure (code -13) name it here; others pass the reader's
    // error on unchanged.
    virtual QString unreadableFileDescription() const { return {}; }

    // Ordinal of the record being read: 1 for a header, and blank lines not counted.
    int64_t currentRowNumber() const { return m_processor ? m_processor->currentRowNumber() : 0; }
    // Saves the record and reports one progress step.
    void save(ImportSink& sink, const ImportRecord& record);

    // The row count for the progress maximum, when a delegate wants it.
    void prepare() override;

  private:
    bool readInto(ImportSink& sink, Error* error) override;

    void processorDidReadHeader(QVCSVProcessor& processor, const QStringList& header) override;
    void processorDidReadRow(QVCSVProcessor& processor, const QStringList& row) override;
    void processorFinished(QVCSVProcessor& processor) override;
    void processorDidFailWithError(QVCSVProcessor& processor, const Error& error) override;

    QVCSVProcessor* m_processor = nullptr;
    ImportSink* m_sink = nullptr;
    std::optional<Error> m_readerError;
    std::optional<size_t> m_maxRecordLength;
};

} // namespace rr
