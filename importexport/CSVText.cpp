/*
 * Text rules shared by the CSV importers and writers: quoting whole cells, packing several values
 * into one cell, and reading flags and integers leniently. Escaping a cell's inner separators is a
 * separate step from CSV quoting, and the two functions do not call each other.
 */
#include "importexport/CSVText.h"

#include "importexport/csv/CSVReader.h"

#include <limits>

namespace rr {

namespace {
const QChar kSeparator = u'|';
const QChar kEscape = u'\\';

bool isWhitespace(QChar c)
{
    // A tab is a control character, not a space separator, so it needs its own test.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

qsizetype skipWhitespace(const QString& text, qsizetype position = 0)
{
    while (position < text.size() && isWhitespace(text[position]))
        ++position;
    return position;
}
} // namespace

bool isBlank(const QString& text)
{
    return skipWhitespace(text) == text.size();
}

QString stringByEscapingForCSV(const QString& text)
{
    // Quotes are handled first because they need doubling as well as enclosing: a"b becomes
    // "a""b". The loop below then only has to look for characters that need enclosing; an empty
    // text comes back unquoted.
    if (text.contains(u'"')) {
        QString doubled = text;
        doubled.replace(u'"', QStringLiteral("\"\""));
        return u'"' + doubled + u'"';
    }
    for (const QChar c : text) {
        if (c == u',' || csv::isLineBreak(c.unicode()) || isWhitespace(c))
            return u'"' + text + u'"';
    }
    return text;
}

QString stringByEscapingInnerFieldSeparator(const QString& text)
{
    if (!text.contains(kSeparator))
        return text;
    QString escaped = text;
    escaped.replace(kSeparator, QStringLiteral("\\|"));
    return escaped;
}

QStringList splitInnerFields(const QString& cell)
{
    qsizetype position = 0;
    auto readValue = [&] {
        QString value;
        while (position < cell.size()) {
            const QChar c = cell[position];
            if (c == kSeparator)
                break;
            // Only a backslash directly before a separator is an escape; any other backslash is
            // kept as text. The cell a\|b|c therefore gives "a|b" and "c".
            if (c == kEscape && position + 1 < cell.size() && cell[position + 1] == kSeparator) {
                value += kSeparator;
                position += 2;
                continue;
            }
            value += c;
            ++position;
        }
        return value;
    };
    QStringList values;
    // An empty value ends the loop, so the trailing separator in "a|" adds nothing after "a".
    for (QString value = readValue(); !value.isEmpty(); value = readValue()) {
        values.append(value);
        if (position >= cell.size())
            break;
        ++position; // the separator
    }
    return values;
}

bool textBoolValue(const QString& text)
{
    qsizetype position = skipWhitespace(text);
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        ++position;
    // Skipping zeros lets the first other character decide: "007" and "-1" are true, while "000"
    // and "0.5" are false.
    while (position < text.size() && text[position] == u'0')
        ++position;
    if (position >= text.size())
        return false;
    const QChar c = text[position];
    return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
}

qint64 textIntegerValue(const QString& text)
{
    qsizetype position = skipWhitespace(text);
    bool negative = false;
    if (position < text.size() && (text[position] == u'+' || text[position] == u'-'))
        negative = text[position++] == u'-';
    constexpr qint64 limit = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; position < text.size() && text[position] >= u'0' && text[position] <= u'9'; ++position) {
        const int digit = text[position].unicode() - u'0';
        // Tested before multiplying, so value * 10 + digit cannot overflow. With
        // 922337203685477580 read so far, a 7 still fits and gives the maximum, while an 8
        // saturates; for a negative text that result is the minimum, which is exactly the number
        // written.
        if (value > (limit - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : limit;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace rr
