#pragma once

#include "importexport/QVCSVProcessor.h"

#include <cstdint>

namespace rr {

// Counts the data records of a CSV file for a progress maximum; a failed read leaves the count
// at the rows read so far and reports nothing.
class CSVFileRowCounter : private QVCSVProcessorDelegate {
  public:
    // hasHeader: whether the first record is a header the count leaves out (headerless files
    // count every record).
    explicit CSVFileRowCounter(const QUrl& fileURL, bool hasHeader = true);

    QVCSVProcessor& processor() { return m_processor; }
    uint64_t rowCount() const { return m_rowCount; }
    void process() { m_processor.process(); }

  private:
    void processorDidReadRow(QVCSVProcessor&, const QStringList&) override { ++m_rowCount; }
    void processorFinished(QVCSVProcessor&) override {}
    void processorDidFailWithError(QVCSVProcessor&, const Error&) override {}

    QVCSVProcessor m_processor;
    uint64_t m_rowCount = 0;
};

} // namespace rr
