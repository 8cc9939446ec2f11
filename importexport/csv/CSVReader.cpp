/*
 * Pulls bytes from a source in chunks, decodes them to UTF-16 and runs a character-by-character
 * state machine that reports records and fields to a delegate as it goes. read() drives it: probe,
 * detect, decode, then consume(), and finishInput() at the end. Quote, escape and field state live
 * in members, so a field may span chunks. Failures go through fail(), whose false travels back up
 * to read(). Nothing resets this state, so one reader serves one read.
 */
#include "importexport/csv/CSVReader.h"

#include <algorithm>
#include <vector>

namespace rr::csv {

namespace {
constexpr size_t kChunkSize = 64 * 1024;
// Must not exceed kChunkSize, because the probe is gathered inside the one chunk buffer.
constexpr size_t kEncodingProbeSize = 512;
constexpr char16_t kQuote = u'"';
constexpr char16_t kBackslash = u'\\';

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t';
}
} // namespace

bool isLineBreak(char16_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

CSVReader::CSVReader(ByteSource& source, CSVReaderDelegate& delegate, CSVReaderOptions options)
    : m_source(source), m_delegate(delegate), m_options(options)
{
}

bool CSVReader::read()
{
    std::vector<uint8_t> buffer(kChunkSize);
    // The encoding is chosen on the first bytes; short reads are topped up to the probe size.
    size_t filled = 0;
    // Zero bytes ends the loop at the end of input and on failure alike; failed() tells the two
    // apart afterwards.
    while (filled < kEncodingProbeSize) {
        const size_t count = m_source.read(buffer.data() + filled, buffer.size() - filled);
        if (count == 0)
            break;
        filled += count;
    }
    // A failure here comes before documentBegan(), so readFailed() may be the delegate's first
    // call.
    if (m_source.failed())
        return fail(m_source.notRegularFile() ? CSVReadErrorKind::NotRegularFile
                                              : CSVReadErrorKind::ReadFailed);

    size_t bomLength = 0;
    m_encoding = TextDecoder::detect(buffer.data(), std::min(filled, kEncodingProbeSize), &bomLength);
    TextDecoder decoder(m_encoding);
    m_delegate.documentBegan();

    std::u16string text;
    text.reserve(kChunkSize);
    size_t start = bomLength;
    while (filled > 0) {
        text.clear();
        // The text before malformed bytes is read first, so the failure names its record.
        const bool decoded = decoder.decode(buffer.data() + start, filled - start, text);
        if (!consume(text))
            return false;
        // The decoder counts from after the byte-order mark; adding bomLength gives an offset in
        // the file.
        if (!decoded)
            return fail(CSVReadErrorKind::MalformedText, decoder.offset() + bomLength);
        start = 0;
        filled = m_source.read(buffer.data(), buffer.size());
    }
    if (m_source.failed())
        return fail(CSVReadErrorKind::ReadFailed);
    if (!decoder.finish())
        return fail(CSVReadErrorKind::MalformedText, decoder.offset() + bomLength);
    if (!finishInput())
        return false;
    m_delegate.documentEnded();
    return true;
}

bool CSVReader::consume(std::u16string_view text)
{
    for (const char16_t c : text) {
        if (!consumeCharacter(c))
            return false;
    }
    return true;
}

bool CSVReader::consumeCharacter(char16_t c)
{
    if (m_state == State::BetweenRecords) {
        // In CR LF the CR ends the record and the LF is dropped here, so the pair makes one break.
        if (isLineBreak(c))
            return true;
        beginRecord();
    }
    // Quotes, delimiters, backslashes and the ending line break count too: with a limit of 3, abc
    // followed by LF fails on the LF.
    if (++m_recordLength > m_options.maxRecordLength)
        return fail(CSVReadErrorKind::RecordTooLong);
    if (m_escapePending) {
        m_escapePending = false;
        appendToField(c);
        m_state = m_escapedFrom;
        return true;
    }

    switch (m_state) {
    case State::BetweenRecords:
        return true; // left above
    case State::FieldStart:
        if (c == kQuote) {
            m_state = State::Quoted;
            return true;
        }
        // A quote opens a quoted field only as its first character; in a"b it is kept as text.
        m_state = State::Unquoted;
        [[fallthrough]];
    case State::Unquoted:
        if (c == m_options.delimiter) {
            endField();
        } else if (isLineBreak(c)) {
            // endField() leaves FieldStart, so endRecord() must come after it to set
            // BetweenRecords.
            endField();
            endRecord();
        } else if (c == kBackslash && m_options.backslashEscapes) {
            m_escapePending = true;
            m_escapedFrom = State::Unquoted;
        } else {
            appendToField(c);
        }
        return true;
    case State::Quoted:
        if (c == kQuote) {
            // This quote closes the field or is half of a doubled one; the next character decides,
            // even if it comes in the next chunk.
            m_state = State::QuoteInQuoted;
        } else if (c == kBackslash && m_options.backslashEscapes) {
            m_escapePending = true;
            m_escapedFrom = State::Quoted;
        } else {
            appendToField(c);
        }
        return true;
    case State::QuoteInQuoted:
        if (c == kQuote) {
            appendToField(kQuote);
            m_state = State::Quoted;
            return true;
        }
        [[fallthrough]];
    case State::AfterQuoted:
        if (isSpace(c)) {
            m_state = State::AfterQuoted;
        } else if (c == m_options.delimiter) {
            endField();
        } else if (isLineBreak(c)) {
            endField();
            endRecord();
        } else {
            return fail(CSVReadErrorKind::UnexpectedCharacterAfterQuote);
        }
        return true;
    }
    return true;
}

bool CSVReader::finishInput()
{
    if (m_escapePending) {
        // A backslash as the very last character has nothing to escape: keep it.
        m_escapePending = false;
        if (m_escapedFrom == State::Quoted)
            return fail(CSVReadErrorKind::UnterminatedQuote);
        appendToField(kBackslash);
    }
    switch (m_state) {
    case State::BetweenRecords:
        return true;
    case State::Quoted:
        return fail(CSVReadErrorKind::UnterminatedQuote);
    // The last record needs no line break, and input ending right after a delimiter still yields
    // an empty last field.
    default:
        endField();
        endRecord();
        return true;
    }
}

void CSVReader::beginRecord()
{
    ++m_recordNumber;
    m_fieldIndex = 0;
    m_recordLength = 0;
    m_field.clear();
    m_state = State::FieldStart;
    m_delegate.recordBegan(m_recordNumber);
}

void CSVReader::appendToField(char16_t c)
{
    m_field.push_back(c);
}

void CSVReader::endField()
{
    // The view points into m_field, which is cleared next, so a delegate that keeps the text must
    // copy it.
    m_delegate.fieldRead(m_field, m_fieldIndex++);
    m_field.clear();
    m_state = State::FieldStart;
}

void CSVReader::endRecord()
{
    m_state = State::BetweenRecords;
    m_delegate.recordEnded();
}

// Reports at most one failure and returns false, so callers can return its result directly.
// Malformed bytes met after two finished records are reported for record 3.
bool CSVReader::fail(CSVReadErrorKind kind, uint64_t byteOffset)
{
    if (m_failed)
        return false;
    m_failed = true;
    // Bad bytes between two records belong to the next one.
    const bool inNextRecord = kind == CSVReadErrorKind::MalformedText && m_state == State::BetweenRecords;
    m_delegate.readFailed(CSVReadError{kind, m_recordNumber + (inNextRecord ? 1 : 0), byteOffset});
    return false;
}

} // namespace rr::csv
