#pragma once

#include "importexport/csv/ByteSource.h"
#include "importexport/csv/TextDecoder.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace rr::csv {

enum class CSVReadErrorKind {
    UnexpectedCharacterAfterQuote, // a quoted field followed by anything but a delimiter or a line end
    UnterminatedQuote,             // the input ended inside a quoted field
    MalformedText,                 // bytes that are not valid in the file's encoding
    RecordTooLong,                 // a record beyond the reader's limit
    ReadFailed,                    // the file could not be opened or read
    NotRegularFile,                // a FIFO, a device or a folder: refused before reading
};

struct CSVReadError {
    CSVReadErrorKind kind;
    int64_t record = 0;      // ordinal of the record being read, from 1; 0 before the first
    uint64_t byteOffset = 0; // MalformedText: where the bad bytes begin
};

// Callbacks in reading order; the reader lets the delegate's exceptions pass through.
class CSVReaderDelegate {
  public:
    virtual ~CSVReaderDelegate() = default;
    virtual void documentBegan() {}
    virtual void recordBegan(int64_t ordinal) { (void)ordinal; }
    virtual void fieldRead(std::u16string_view text, size_t index) = 0;
    virtual void recordEnded() {}
    virtual void documentEnded() {}
    // Last call of a failed read: nothing follows, not even recordEnded.
    virtual void readFailed(const CSVReadError& error) = 0;
};

struct CSVReaderOptions {
    char16_t delimiter = u',';
    // A backslash makes the next character literal (a quote, the delimiter, a line break).
    bool backslashEscapes = false;
    // Characters in one record; a file without line breaks must not take all memory.
    size_t maxRecordLength = size_t(16) << 20;
};

// A streaming CSV reader: quoted fields may hold delimiters and line breaks, a doubled quote
// inside one is one quote, unquoted fields come as written (no trimming), and any run of line
// breaks ends one record, so blank lines make none.
class CSVReader {
  public:
    CSVReader(ByteSource& source, CSVReaderDelegate& delegate, CSVReaderOptions options = {});

    // Reads to the end or to the first failure; true when the whole input was read.
    bool read();
    TextEncoding encoding() const { return m_encoding; }

  private:
    enum class State { BetweenRecords, FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted };

    bool consume(std::u16string_view text);
    bool consumeCharacter(char16_t c);
    bool finishInput();
    void beginRecord();
    void appendToField(char16_t c);
    void endField();
    void endRecord();
    bool fail(CSVReadErrorKind kind, uint64_t byteOffset = 0);

    ByteSource& m_source;
    CSVReaderDelegate& m_delegate;
    CSVReaderOptions m_options;
    TextEncoding m_encoding = TextEncoding::UTF8;
    State m_state = State::BetweenRecords;
    State m_escapedFrom = State::Unquoted;
    bool m_escapePending = false;
    std::u16string m_field;
    size_t m_fieldIndex = 0;
    size_t m_recordLength = 0;
    int64_t m_recordNumber = 0;
    bool m_failed = false;
};

// Any newline character ends a record: LF, VT, FF, CR, NEL and the Unicode line and
// paragraph separators.
bool isLineBreak(char16_t c);

} // namespace rr::csv
