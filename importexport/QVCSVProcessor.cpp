/*
 * Adapts the callbacks of the low-level CSV reader to a delegate that works with whole rows.
 * process() drives the read; fields gather in m_headerRow or m_currentRow, and the end of a record
 * hands the finished list on. Failures take two paths: the reader's own errors are translated and
 * passed to the delegate, while a wrong column count is thrown through process() to its caller.
 */
#include "importexport/QVCSVProcessor.h"

#include "importexport/ImportServiceError.h"
#include "platform/foundation/Localization.h"

#include <QFile>

namespace rr {

const QString CSVReaderErrorDomain = QStringLiteral("CSVReaderErrorDomain");

QVCSVProcessor::QVCSVProcessor(QUrl fileURL, QVCSVProcessorDelegate* delegate)
    : m_fileURL(std::move(fileURL)), m_delegate(delegate)
{
}

// The delegate is called without a null check, so it must be set and outlive the call. Settings
// are copied into the options here, so changes made later do not reach a running read.
void QVCSVProcessor::process()
{
    m_delegate->processorStarted(*this);
    csv::FileByteSource source(QFile::encodeName(m_fileURL.toLocalFile()).toStdString());
    csv::CSVReaderOptions options;
    options.backslashEscapes = m_backslashEscapes;
    options.maxRecordLength = m_maxRecordLength;
    csv::CSVReader reader(source, *this, options);
    reader.read();
}

void QVCSVProcessor::documentBegan()
{
    m_currentRowNumber = 0;
}

// Ordinals start at 1 and count the header, so with a header the first data row is number 2. They
// count records, not text lines: a quoted field may span several lines.
void QVCSVProcessor::recordBegan(int64_t ordinal)
{
    m_currentRowNumber = ordinal;
    m_parsingHeader = ordinal == 1 && m_hasHeader;
    if (m_parsingHeader)
        m_headerRow.clear();
    else
        m_currentRow.clear();
}

// fromUtf16 copies the characters, so the lists do not depend on how long the reader keeps its
// view.
void QVCSVProcessor::fieldRead(std::u16string_view text, size_t)
{
    (m_parsingHeader ? m_headerRow : m_currentRow).append(QString::fromUtf16(text.data(), text.size()));
}

void QVCSVProcessor::recordEnded()
{
    if (m_parsingHeader) {
        m_delegate->processorDidReadHeader(*this, m_headerRow);
        return;
    }
    // A header of 5 columns and a row of 4 cells throws here. Without a header nothing fills
    // m_headerRow, so headerless files need this validation turned off.
    if (m_validateColumnCount && m_currentRow.size() != m_headerRow.size())
        throw ISDataFormatException(L("The header row has %1 columns, but row %2 has %3, unable to proceed")
                                        .arg(m_headerRow.size())
                                        .arg(m_currentRowNumber)
                                        .arg(m_currentRow.size()));
    m_delegate->processorDidReadRow(*this, m_currentRow);
}

void QVCSVProcessor::documentEnded()
{
    m_delegate->processorFinished(*this);
}

void QVCSVProcessor::readFailed(const csv::CSVReadError& error)
{
    m_delegate->processorDidFailWithError(*this, errorForReadFailure(error));
}

// The error code is the kind's number plus one, so a kind with the value 0 does not end up as code
// 0. The switch has no default, which lets the compiler warn when a new kind is not handled.
Error QVCSVProcessor::errorForReadFailure(const csv::CSVReadError& failure)
{
    QString description;
    switch (failure.kind) {
    case csv::CSVReadErrorKind::UnexpectedCharacterAfterQuote:
        description = L("Unexpected character after a quoted field in record %1").arg(failure.record);
        break;
    case csv::CSVReadErrorKind::UnterminatedQuote:
        description = L("Unterminated quoted field in record %1").arg(failure.record);
        break;
    case csv::CSVReadErrorKind::MalformedText:
        description = L("The file holds bytes that are not valid text at byte %1 (record %2)")
                          .arg(failure.byteOffset)
                          .arg(failure.record);
        break;
    case csv::CSVReadErrorKind::RecordTooLong:
        description = L("Record %1 is too long to import").arg(failure.record);
        break;
    case csv::CSVReadErrorKind::ReadFailed:
        description = L("The file could not be read");
        break;
    case csv::CSVReadErrorKind::NotRegularFile:
        // As the JSON and archive loaders say it.
        return Error(CSVReaderErrorDomain, static_cast<int>(failure.kind) + 1,
                     L("The file could not be read"), L("not a regular file"));
    }
    return Error(CSVReaderErrorDomain, static_cast<int>(failure.kind) + 1, description);
}

} // namespace rr
