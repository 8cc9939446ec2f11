/*
 * Sets up the reader for a count, without holding rows to one column count.
 */
#include "importexport/CSVFileRowCounter.h"

namespace rr {

CSVFileRowCounter::CSVFileRowCounter(const QUrl& fileURL, bool hasHeader) : m_processor(fileURL, this)
{
    m_processor.setHasHeader(hasHeader);
    m_processor.setValidateColumnCount(false);
}

} // namespace rr
