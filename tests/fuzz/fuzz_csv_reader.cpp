// libFuzzer target for the CSV reader: it must never crash, read out of bounds or loop, must keep
// its callback order, and must read the same records whatever the chunk sizes of its input.
#include "importexport/csv/CSVReader.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using rr::csv::ByteSource;
using rr::csv::CSVReader;
using rr::csv::CSVReaderDelegate;
using rr::csv::CSVReaderOptions;
using rr::csv::CSVReadError;
using rr::csv::MemoryByteSource;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Result {
    std::vector<std::vector<std::u16string>> records;
    bool failed = false;
    bool ended = false;
    bool operator==(const Result&) const = default;
};

class Checker : public CSVReaderDelegate {
  public:
    Result result;
    void documentBegan() override
    {
        check(!m_began);
        m_began = true;
    }
    void recordBegan(int64_t ordinal) override
    {
        check(!m_inRecord && !result.failed);
        check(ordinal == int64_t(result.records.size()) + 1);
        m_inRecord = true;
        result.records.emplace_back();
    }
    void fieldRead(std::u16string_view text, size_t index) override
    {
        check(m_inRecord && index == result.records.back().size());
        result.records.back().emplace_back(text);
    }
    void recordEnded() override
    {
        check(m_inRecord && !result.records.back().empty());
        m_inRecord = false;
    }
    void documentEnded() override
    {
        check(!m_inRecord && !result.failed && !result.ended);
        result.ended = true;
    }
    void readFailed(const CSVReadError&) override
    {
        check(!result.failed && !result.ended);
        result.failed = true;
    }

  private:
    bool m_began = false;
    bool m_inRecord = false;
};

// Hands the input over in small pieces of varying size.
class ChunkedSource : public ByteSource {
  public:
    ChunkedSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t read(uint8_t* buffer, size_t capacity) override
    {
        const size_t piece = 1 + (m_calls++ * 7 + m_size) % 13;
        const size_t count = std::min({capacity, piece, m_size - m_position});
        std::copy_n(m_data + m_position, count, buffer);
        m_position += count;
        return count;
    }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
    size_t m_calls = 0;
};

Result readAll(ByteSource& source, CSVReaderOptions options)
{
    Checker checker;
    CSVReader reader(source, checker, options);
    const bool complete = reader.read();
    check(complete == checker.result.ended && complete != checker.result.failed);
    return checker.result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const bool escapes : {false, true}) {
        CSVReaderOptions options;
        options.backslashEscapes = escapes;
        options.maxRecordLength = escapes ? 64 : options.maxRecordLength;
        MemoryByteSource whole(data, size);
        const Result expected = readAll(whole, options);
        ChunkedSource chunked(data, size);
        // The reader tops short reads up to its encoding probe, so the pieces read alike.
        check(readAll(chunked, options) == expected);
    }
    return 0;
}
