#pragma once

#include "importexport/csv/CSVReader.h"
#include "platform/foundation/Error.h"

#include <QStringList>
#include <QUrl>

namespace rr {

extern const QString CSVReaderErrorDomain;

class QVCSVProcessor;

// Row callbacks of a CSV read, all on the thread that called process(). Exceptions thrown here
// end the read and leave process() unchanged.
class QVCSVProcessorDelegate {
  public:
    virtual ~QVCSVProcessorDelegate() = default;
    virtual void processorStarted(QVCSVProcessor& processor) { (void)processor; }
    virtual void processorDidReadHeader(QVCSVProcessor& processor, const QStringList& header)
    {
        (void)processor, (void)header;
    }
    virtual void processorDidReadRow(QVCSVProcessor& processor, const QStringList& row) = 0;
    virtual void processorFinished(QVCSVProcessor& processor) = 0;
    virtual void processorDidFailWithError(QVCSVProcessor& processor, const Error& error) = 0;
};

// Reads a CSV file record by record and hands the header and the rows to its delegate. A cell
// is always text: an empty field is empty text, and a short row simply has fewer cells.
class QVCSVProcessor : private csv::CSVReaderDelegate {
  public:
    QVCSVProcessor(QUrl fileURL, QVCSVProcessorDelegate* delegate);

    const QUrl& fileURL() const { return m_fileURL; }
    bool hasHeader() const { return m_hasHeader; }
    void setHasHeader(bool hasHeader) { m_hasHeader = hasHeader; }
    bool validateColumnCount() const { return m_validateColumnCount; }
    void setValidateColumnCount(bool validate) { m_validateColumnCount = validate; }
    bool recognizesBackslashesAsEscapes() const { return m_backslashEscapes; }
    void setRecognizesBackslashesAsEscapes(bool escapes) { m_backslashEscapes = escapes; }
    void setMaxRecordLength(size_t characters) { m_maxRecordLength = characters; }

    bool parsingHeader() const { return m_parsingHeader; }
    int64_t currentRowNumber() const { return m_currentRowNumber; }
    const QStringList& headerRow() const { return m_headerRow; }
    const QStringList& currentRow() const { return m_currentRow; }

    // Reads the whole file synchronously; ends with processorFinished or processorDidFailWithError.
    void process();

    static Error errorForReadFailure(const csv::CSVReadError& failure);

  private:
    void documentBegan() override;
    void recordBegan(int64_t ordinal) override;
    void fieldRead(std::u16string_view text, size_t index) override;
    void recordEnded() override;
    void documentEnded() override;
    void readFailed(const csv::CSVReadError& error) override;

    QUrl m_fileURL;
    QVCSVProcessorDelegate* m_delegate;
    bool m_hasHeader = true;
    bool m_validateColumnCount = true;
    bool m_backslashEscapes = false;
    size_t m_maxRecordLength = csv::CSVReaderOptions().maxRecordLength;
    bool m_parsingHeader = false;
    int64_t m_currentRowNumber = 0;
    QStringList m_headerRow;
    QStringList m_currentRow;
};

} // namespace rr
