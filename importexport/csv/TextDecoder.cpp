/*
 * Picks a text encoding from the first bytes of an input and converts chunks to UTF-16, stopping
 * at the first malformed sequence. decode() dispatches on the encoding given at construction; the
 * UTF-8, UTF-16 and UTF-32 paths keep bytes cut off by a chunk end in m_pending, and UTF-16 also
 * holds a lead surrogate in m_highSurrogate. Chunks must therefore arrive in order through one
 * decoder. m_offset moves only past complete characters, so after a failure it marks where the bad
 * one starts.
 */
#include "importexport/csv/TextDecoder.h"

#include <cstring>

namespace rr::csv {

namespace {

// Mac OS Roman, bytes 0x80 to 0xFF (the public Unicode mapping; 0xF0 is the private-use logo).
const char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// The default range fits an ordinary continuation byte; the caller narrows it for the second byte
// after some leads.
bool isContinuation(uint8_t byte, uint8_t low = 0x80, uint8_t high = 0xBF)
{
    return byte >= low && byte <= high;
}

bool isLeadSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isTrailSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// Needs at least one available byte, since bytes[0] is read unchecked. codePoint is written only
// when the result is positive.
int utf8SequenceLength(const uint8_t* bytes, size_t available, char32_t* codePoint)
{
    const uint8_t lead = bytes[0];
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    int length = 0;
    // The allowed range of the second byte excludes overlong forms, surrogates and values
    // beyond U+10FFFF.
    uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 could only start overlong forms and F5 upward would pass U+10FFFF, so they end in
    // the 0 below, as does a lone continuation byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // Bytes are checked in order, so a bad one is found before a cut: E2 41 gives 0 although a
    // byte is missing, while E2 82 gives -1.
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= available)
            return -1;
        if (!isContinuation(bytes[i], i == 1 ? low : 0x80, i == 1 ? high : 0xBF))
            return 0;
    }
    // The mask keeps the lead's payload bits. For E2 82 AC it is 0x0F, leaving 2; adding six bits
    // twice gives 0x82, then 0x20AC.
    char32_t value = lead & (0xFF >> (length + 1));
    for (int i = 1; i < length; ++i)
        value = (value << 6) | (bytes[i] & 0x3F);
    *codePoint = value;
    return length;
}

TextEncoding TextDecoder::detect(const uint8_t* probe, size_t length, size_t* bomLength)
{
    auto startsWith = [&](std::initializer_list<uint8_t> mark) {
        return length >= mark.size() && std::memcmp(probe, mark.begin(), mark.size()) == 0;
    };
    struct Mark {
        std::initializer_list<uint8_t> bytes;
        TextEncoding encoding;
    };
    // UTF-32 before UTF-16: FF FE 00 00 also begins like a UTF-16 little-endian mark.
    const Mark marks[] = {
        {{0x00, 0x00, 0xFE, 0xFF}, TextEncoding::UTF32BE},
        {{0xFF, 0xFE, 0x00, 0x00}, TextEncoding::UTF32LE},
        {{0xEF, 0xBB, 0xBF}, TextEncoding::UTF8},
        {{0xFE, 0xFF}, TextEncoding::UTF16BE},
        {{0xFF, 0xFE}, TextEncoding::UTF16LE},
    };
    for (const Mark& mark : marks) {
        if (startsWith(mark.bytes)) {
            *bomLength = mark.bytes.size();
            return mark.encoding;
        }
    }
    *bomLength = 0;
    // Pure ASCII and an empty probe count as UTF-8. One impossible sequence settles on MacRoman,
    // where every byte has a character.
    size_t i = 0;
    while (i < length) {
        char32_t codePoint;
        const int sequence = utf8SequenceLength(probe + i, length - i, &codePoint);
        if (sequence == 0)
            return TextEncoding::MacRoman;
        if (sequence < 0)
            break; // a character cut by the end of the probe
        i += sequence;
    }
    return TextEncoding::UTF8;
}

void TextDecoder::appendCodePoint(char32_t codePoint, std::u16string& out)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 leaves 0xF600 here: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
    // give DE00.
    codePoint -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

bool TextDecoder::decode(const uint8_t* bytes, size_t length, std::u16string& out)
{
    switch (m_encoding) {
    case TextEncoding::UTF8:
        return decodeUtf8(bytes, length, out);
    case TextEncoding::UTF16LE:
    case TextEncoding::UTF16BE:
        return decodeUtf16(bytes, length, out, m_encoding == TextEncoding::UTF16BE);
    case TextEncoding::UTF32LE:
    case TextEncoding::UTF32BE:
        return decodeUtf32(bytes, length, out, m_encoding == TextEncoding::UTF32BE);
    case TextEncoding::MacRoman:
        // One byte is one character here, so nothing can be malformed or cut by a chunk end.
        for (size_t i = 0; i < length; ++i)
            out.push_back(bytes[i] < 0x80 ? char16_t(bytes[i]) : kMacRoman[bytes[i] - 0x80]);
        m_offset += length;
        return true;
    }
    return false;
}

bool TextDecoder::decodeUtf8(const uint8_t* bytes, size_t length, std::u16string& out)
{
    size_t i = 0;
    // Finish a character that the previous chunk cut.
    while (m_pendingLength > 0 && i < length) {
        // Bytes are added singly until the sequence is complete or wrong; four bytes settle it
        // either way, so m_pending cannot overflow. With E2 82 held, AC completes U+20AC.
        m_pending[m_pendingLength++] = bytes[i++];
        char32_t codePoint;
        const int sequence = utf8SequenceLength(m_pending, m_pendingLength, &codePoint);
        if (sequence == 0)
            return false;
        if (sequence > 0) {
            appendCodePoint(codePoint, out);
            // The held bytes were not counted when they were stored, so the whole sequence is
            // added now.
            m_offset += sequence;
            m_pendingLength = 0;
        }
    }
    while (i < length) {
        if (bytes[i] < 0x80) {
            out.push_back(bytes[i++]);
            ++m_offset;
            continue;
        }
        char32_t codePoint;
        const int sequence = utf8SequenceLength(bytes + i, length - i, &codePoint);
        if (sequence == 0)
            return false;
        if (sequence < 0) {
            // At most three bytes are left here; they wait for the next decode() call, and
            // finish() returns false if none completes them.
            m_pendingLength = length - i;
            std::memcpy(m_pending, bytes + i, m_pendingLength);
            return true;
        }
        appendCodePoint(codePoint, out);
        i += sequence;
        m_offset += sequence;
    }
    return true;
}

bool TextDecoder::decodeUtf16(const uint8_t* bytes, size_t length, std::u16string& out, bool bigEndian)
{
    for (size_t i = 0; i < length; ++i) {
        m_pending[m_pendingLength++] = bytes[i];
        if (m_pendingLength < 2)
            continue;
        m_pendingLength = 0;
        const char16_t unit = bigEndian ? char16_t(m_pending[0] << 8 | m_pending[1])
                                        : char16_t(m_pending[1] << 8 | m_pending[0]);
        // Zero can stand for no waiting lead, because leads start at 0xD800.
        if (m_highSurrogate) {
            if (!isTrailSurrogate(unit))
                return false;
            out.push_back(m_highSurrogate);
            out.push_back(unit);
            m_highSurrogate = 0;
            // Both halves are counted together, so a lead without its trail is reported at the
            // lead's own offset.
            m_offset += 4;
        } else if (isLeadSurrogate(unit)) {
            m_highSurrogate = unit;
        } else if (isTrailSurrogate(unit)) {
            return false;
        } else {
            out.push_back(unit);
            m_offset += 2;
        }
    }
    return true;
}

bool TextDecoder::decodeUtf32(const uint8_t* bytes, size_t length, std::u16string& out, bool bigEndian)
{
    for (size_t i = 0; i < length; ++i) {
        m_pending[m_pendingLength++] = bytes[i];
        if (m_pendingLength < 4)
            continue;
        m_pendingLength = 0;
        const uint8_t* b = m_pending;
        // The highest byte is widened first, since 0x80 or more shifted left by 24 does not fit
        // the int it promotes to.
        const char32_t value = bigEndian ? char32_t(b[0]) << 24 | char32_t(b[1]) << 16 | b[2] << 8 | b[3]
                                         : char32_t(b[3]) << 24 | char32_t(b[2]) << 16 | b[1] << 8 | b[0];
        // Surrogate values are halves of UTF-16 pairs, not characters, and appendCodePoint() would
        // emit them unchecked.
        if (value > 0x10FFFF || isLeadSurrogate(value) || isTrailSurrogate(value))
            return false;
        appendCodePoint(value, out);
        m_offset += 4;
    }
    return true;
}

} // namespace rr::csv
