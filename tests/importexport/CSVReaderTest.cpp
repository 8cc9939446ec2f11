// The streaming reader: dialect, line breaks, failures and encodings.
#include "importexport/csv/CSVReader.h"
#include "tests/importexport/ImportTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

namespace rr::csv {
namespace {

using Records = std::vector<std::vector<QString>>;

// Holds what one read told its delegate, together with the encoding the reader chose. It is copied
// out of the collector, so it outlives the reader and lets two reads of the same bytes be
// compared. A failed read keeps the records gathered before the error.
struct Collected {
    Records records;
    std::optional<CSVReadError> error;
    bool ended = false;
    TextEncoding encoding = TextEncoding::UTF8;
};

class Collector : public CSVReaderDelegate {
  public:
    Collected result;
    void recordBegan(int64_t ordinal) override
    {
        // Ordinals start at 1: before the first record is stored the size is 0, so 0 + 1 is
        // expected.
        EXPECT_EQ(ordinal, int64_t(result.records.size()) + 1);
        // The row is added as soon as the record begins. A record that fails before its first
        // field is complete therefore remains as an empty row, which the failure cases rely on.
        result.records.emplace_back();
    }
    void fieldRead(std::u16string_view text, size_t index) override
    {
        // A field's index must equal the number of fields already stored, so a skipped or repeated
        // field is noticed.
        EXPECT_EQ(index, result.records.back().size());
        // Copies the text, since a string view does not own its characters.
        result.records.back().push_back(QString::fromUtf16(text.data(), text.size()));
    }
    void documentEnded() override { result.ended = true; }
    void readFailed(const CSVReadError& error) override { result.error = error; }
};

// Hands over one byte per read after the first, so that every character crosses a chunk border.
class TrickleSource : public ByteSource {
  public:
    explicit TrickleSource(const std::string& bytes) : m_bytes(bytes) {}
    size_t read(uint8_t* buffer, size_t capacity) override
    {
        // The first read may fill the whole buffer, which gives the encoding probe as much as it
        // asks for. Later reads give one byte, and once all bytes are used the minimum is 0, which
        // signals the end.
        const size_t count = std::min(m_first ? capacity : size_t(1), m_bytes.size() - m_position);
        m_first = false;
        std::copy_n(m_bytes.data() + m_position, count, buffer);
        m_position += count;
        return count;
    }

  private:
    std::string m_bytes;
    size_t m_position = 0;
    bool m_first = true;
};

// Checks the reader's contract on every read: read() returns true exactly when no error was
// reported, and documentEnded comes exactly when it returned true.
Collected readWith(ByteSource& source, CSVReaderOptions options)
{
    Collector collector;
    CSVReader reader(source, collector, options);
    const bool complete = reader.read();
    EXPECT_EQ(complete, !collector.result.error.has_value());
    EXPECT_EQ(collector.result.ended, complete);
    collector.result.encoding = reader.encoding();
    return collector.result;
}

// Reads the same bytes twice, once from memory and once in trickles, so each case also tests that
// characters cut by a chunk border are joined again. The result returned is that of the first
// read.
Collected readBytes(const std::string& bytes, CSVReaderOptions options = {})
{
    MemoryByteSource whole(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    Collected result = readWith(whole, options);
    TrickleSource trickle(bytes);
    const Collected trickled = readWith(trickle, options);
    EXPECT_EQ(trickled.records, result.records) << "chunk borders changed the records";
    return result;
}

// An inner {} makes a record with no fields, while {""} makes a record with one empty field. The
// cases depend on that difference.
Records records(std::initializer_list<std::vector<const char*>> rows)
{
    Records result;
    for (const auto& row : rows) {
        result.emplace_back();
        for (const char* cell : row)
            result.back().push_back(QString::fromUtf8(cell));
    }
    return result;
}

struct DialectCase {
    const char* name;
    std::string input;
    bool backslashEscapes;
    Records expected;
};

// Runs each input under its own escape setting. A delimiter always leads to another field, so a
// line with a lone comma gives two empty ones. A pair of quotes gives a record with one empty
// field, but a blank line gives no record.
TEST(CSVReader, ReadsTheDialect)
{
    // Some literals are cut into pieces because a hex escape takes in every hex digit that
    // follows: "\x0b" and "b" written together would be read as one number.
    const DialectCase cases[] = {
        {"plain records", "a,b\nc,d", false, records({{"a", "b"}, {"c", "d"}})},
        {"blank lines and CRLF make no records", "a,b\r\n\r\n\nc,d\r\n", false,
         records({{"a", "b"}, {"c", "d"}})},
        {"quoted delimiter, line break and doubled quote", "\"x,y\nz\",\"say \"\"hi\"\"\"", false,
         records({{"x,y\nz", "say \"hi\""}})},
        {"a quote opens a field only as its first character", "a, \"b\",ab\"c", false,
         records({{"a", " \"b\"", "ab\"c"}})},
        {"spaces after a closing quote are dropped", "\"a\"  ,\"b\" \t\nc", false,
         records({{"a", "b"}, {"c"}})},
        {"empty fields are empty text", ",\na,\n\"\"", false, records({{"", ""}, {"a", ""}, {""}})},
        {"whitespace is part of a field", " \t x ", false, records({{" \t x "}})},
        {"every newline character ends a record",
         "a\x0b"
         "b\x0c"
         "c\xc2\x85"
         "d\xe2\x80\xa8"
         "e\xe2\x80\xa9"
         "f",
         false, records({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}})},
        {"backslashes are text when escapes are off", "a\\,b\\\"", false, records({{"a\\", "b\\\""}})},
        {"escaped delimiter, quote and line break", "a\\,b,c\\\"d\\\ne,\"q\\\"\"", true,
         records({{"a,b", "c\"d\ne", "q\""}})},
        {"a last backslash stays", "a\\", true, records({{"a\\"}})},
        {"an empty input has no records", "", false, {}},
        {"only line breaks", "\n\r\n", false, {}},
    };
    for (const DialectCase& c : cases) {
        CSVReaderOptions options;
        options.backslashEscapes = c.backslashEscapes;
        const Collected result = readBytes(c.input, options);
        EXPECT_FALSE(result.error) << c.name;
        EXPECT_EQ(result.records, c.expected) << c.name;
    }
}

// The record number starts at 1 and skips blank lines: in "a,b", a blank line, then an open quote,
// the failure is in record 2. The records before it include the fields already finished in the
// failing one, here c, but not the field that was still open.
struct FailureCase {
    const char* name;
    std::string input;
    CSVReadErrorKind kind;
    int64_t record;
    Records before; // what was read before the failure
};

TEST(CSVReader, FailsOnMalformedInputAndReportsTheRecord)
{
    // 600 characters put the bad bytes behind the 512-byte probe. Within the probe they would make
    // the reader choose Mac OS Roman, in which every byte is a character, and nothing would fail.
    const std::string longCell(600, 'a');
    // Inputs with zero bytes give their length, since a plain C string would end at the first
    // zero. The cut UTF-16 input decodes an "a" first, so a record has begun and an empty row is
    // expected. The lone surrogate and the value 0x110000, one past the last code point, fail
    // before any record begins.
    const FailureCase cases[] = {
        {"a character after a closing quote", "a\n\"ab\"x,c", CSVReadErrorKind::UnexpectedCharacterAfterQuote,
         2, records({{"a"}, {}})},
        {"an unclosed quote at the end", "a,b\n\nc,\"open\nrest", CSVReadErrorKind::UnterminatedQuote, 2,
         records({{"a", "b"}, {"c"}})},
        {"an escape inside an unclosed quote", "\"a\\", CSVReadErrorKind::UnterminatedQuote, 1,
         records({{}})},
        {"bytes that are not UTF-8 after the probe", longCell + "\n\xff\xfe", CSVReadErrorKind::MalformedText,
         2, records({{longCell.c_str()}})},
        {"UTF-16 cut in the middle of a unit",
         std::string("\xff\xfe"
                     "a\0b",
                     5),
         CSVReadErrorKind::MalformedText, 1, records({{}})},
        {"UTF-16 with a lone surrogate",
         std::string("\xfe\xff\xdc\x00", 4),
         CSVReadErrorKind::MalformedText,
         1,
         {}},
        {"UTF-32 beyond the last code point",
         std::string("\0\0\xfe\xff\0\x11\0\0", 8),
         CSVReadErrorKind::MalformedText,
         1,
         {}},
    };
    for (const FailureCase& c : cases) {
        CSVReaderOptions options;
        // Needed for the input that ends right after a backslash inside quotes; the others have no
        // backslash.
        options.backslashEscapes = true;
        const Collected result = readBytes(c.input, options);
        // An ASSERT, because the lines below dereference the error.
        ASSERT_TRUE(result.error) << c.name;
        EXPECT_EQ(result.error->kind, c.kind) << c.name;
        EXPECT_EQ(result.error->record, c.record) << c.name;
        EXPECT_EQ(result.records, c.before) << c.name;
    }
}

TEST(CSVReader, RefusesARecordBeyondTheLimit)
{
    CSVReaderOptions options;
    options.maxRecordLength = 9; // delimiters and the closing line break count
    // The first record just fits: 4 + 1 + 3 characters and the line break make 9. The count starts
    // again for the second record, which has 8.
    const Collected fits = readBytes("1234,678\n12345678", options);
    EXPECT_FALSE(fits.error);
    // Quotes and line breaks inside a field count as well: 1 + 4 + 1 + 4 + 1 = 11, which is over
    // 9.
    const Collected tooLong = readBytes("1234,678\n\"1234\n6789\"", options);
    ASSERT_TRUE(tooLong.error);
    EXPECT_EQ(tooLong.error->kind, CSVReadErrorKind::RecordTooLong);
    EXPECT_EQ(tooLong.error->record, 2);
}

struct EncodingCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    std::string firstCell; // UTF-8
};

TEST(CSVReader, ChoosesTheEncodingByMarkOrByProbe)
{
    // The two-byte character starts at byte 512, so a 512-byte probe sees only its first half.
    // That must not be taken as a sign that the text is not UTF-8.
    const std::string cutAtProbe = std::string(511, 'a') + "\xc3\xa9";
    // The UTF-32 little-endian mark begins with the two bytes of the UTF-16 one, so the longer
    // mark has to win. The pair D83D DD11 stands for U+1F511. In the Mac OS Roman case, 8E cannot
    // start a UTF-8 character, so the probe rejects UTF-8.
    const EncodingCase cases[] = {
        {"UTF-8 mark is not part of the first field",
         "\xef\xbb\xbf"
         "caf\xc3\xa9",
         TextEncoding::UTF8, "caf\xc3\xa9"},
        {"UTF-16 little-endian",
         std::string("\xff\xfe"
                     "c\0\xe9\0",
                     6),
         TextEncoding::UTF16LE, "c\xc3\xa9"},
        {"UTF-16 big-endian with a pair", std::string("\xfe\xff\0k\xd8\x3d\xdd\x11", 8),
         TextEncoding::UTF16BE, "k\xf0\x9f\x94\x91"},
        {"UTF-32 little-endian", std::string("\xff\xfe\0\0k\0\0\0", 8), TextEncoding::UTF32LE, "k"},
        {"UTF-32 big-endian", std::string("\0\0\xfe\xff\0\x01\xf5\x11", 8), TextEncoding::UTF32BE,
         "\xf0\x9f\x94\x91"},
        {"no mark, valid UTF-8", "caf\xc3\xa9", TextEncoding::UTF8, "caf\xc3\xa9"},
        {"no mark, not UTF-8: Mac OS Roman", "Caf\x8e M\x87s \xa5", TextEncoding::MacRoman,
         "Caf\xc3\xa9 M\xc3\xa1s \xe2\x80\xa2"},
        {"a character cut by the end of the probe is still UTF-8", cutAtProbe, TextEncoding::UTF8,
         cutAtProbe},
    };
    for (const EncodingCase& c : cases) {
        const Collected result = readBytes(c.bytes);
        EXPECT_FALSE(result.error) << c.name;
        EXPECT_EQ(result.encoding, c.encoding) << c.name;
        // Guards the access to the first cell below.
        ASSERT_EQ(result.records.size(), 1u) << c.name;
        EXPECT_EQ(result.records[0][0], QString::fromStdString(c.firstCell)) << c.name;
    }
}

// An exception from a callback must leave read() unchanged and not be turned into a reader error;
// readFailed would fail the test at once. Here the first field, a, already throws.
TEST(CSVReader, LetsDelegateExceptionsThrough)
{
    struct Throwing : CSVReaderDelegate {
        void fieldRead(std::u16string_view, size_t) override { throw std::runtime_error("stop"); }
        void readFailed(const CSVReadError&) override { ADD_FAILURE(); }
    } delegate;
    const std::string bytes = "a,b";
    MemoryByteSource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    CSVReader reader(source, delegate);
    EXPECT_THROW(reader.read(), std::runtime_error);
}

} // namespace
} // namespace rr::csv
