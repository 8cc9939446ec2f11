#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rr::csv {

enum class TextEncoding { UTF8, UTF16LE, UTF16BE, UTF32LE, UTF32BE, MacRoman };

// Turns the bytes of an import file into UTF-16, chunk by chunk. Malformed input is refused,
// never replaced, so that no value is silently changed on its way into the vault.
class TextDecoder {
  public:
    // The encoding of a file from its first bytes: a byte-order mark decides; without one the
    // file is UTF-8 when the probe decodes as UTF-8 (a character cut at its end allowed), else
    // Mac OS Roman. bomLength receives the number of bytes to skip.
    static TextEncoding detect(const uint8_t* probe, size_t length, size_t* bomLength);

    explicit TextDecoder(TextEncoding encoding) : m_encoding(encoding) {}
    TextEncoding encoding() const { return m_encoding; }

    // Appends the decoded text of the next bytes to out; false on malformed input.
    bool decode(const uint8_t* bytes, size_t length, std::u16string& out);
    // False when the input ended inside a character.
    bool finish() const { return m_pendingLength == 0 && m_highSurrogate == 0; }
    // Bytes consumed before the malformed input, for the error message.
    uint64_t offset() const { return m_offset; }

  private:
    bool decodeUtf8(const uint8_t* bytes, size_t length, std::u16string& out);
    bool decodeUtf16(const uint8_t* bytes, size_t length, std::u16string& out, bool bigEndian);
    bool decodeUtf32(const uint8_t* bytes, size_t length, std::u16string& out, bool bigEndian);
    void appendCodePoint(char32_t codePoint, std::u16string& out);

    TextEncoding m_encoding;
    uint8_t m_pending[4] = {};
    size_t m_pendingLength = 0;
    char16_t m_highSurrogate = 0; // UTF-16 only: a lead surrogate waiting for its trail
    uint64_t m_offset = 0;
};

// Length of the valid UTF-8 sequence starting at bytes (1 to 4), 0 when malformed, or -1 when
// the sequence is a valid beginning cut off by the end of the buffer.
int utf8SequenceLength(const uint8_t* bytes, size_t available, char32_t* codePoint);

} // namespace rr::csv
