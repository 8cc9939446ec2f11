/*
 * Turns XML property lists into QVariant trees and back. Reader pulls tokens from a single
 * QXmlStreamReader: a value is entered on its start tag and left on its end tag, and the first
 * failure is kept while a null QVariant travels up through the callers. Writer walks a QVariant
 * tree and streams elements into a buffer, answering false and keeping a reason when it meets
 * something it cannot express. The free functions at the end wrap these two, deal with files and
 * bare elements, and hand the error out. Both directions share one depth limit.
 */
#include "platform/foundation/PropertyList.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <optional>

namespace rr::PropertyList {

namespace {

const QString kDomain = QStringLiteral("NSCocoaErrorDomain");
constexpr int kReadCorruptError = 3840;
constexpr int kWriteInvalidError = 3851;
// These two tell a missing file from one that exists but cannot be opened; malformed content uses
// the read code above in both cases, buffer or file.
constexpr int kFileReadNoSuchFileError = 260;
constexpr int kFileReadUnknownError = 256;
// Deeper documents are refused rather than risking the stack.
constexpr int kMaximumDepth = 256;

// Lets the public functions report without checking first whether the caller passed an error to
// fill.
void report(Error* error, Error value)
{
    if (error)
        *error = std::move(value);
}

// Takes an optional sign, then decimal digits or hexadecimal ones after 0x, and parses the
// magnitude as unsigned so that the whole qint64 range can be checked. The base is fixed, so “010”
// is ten and “-0x10” is -16.
std::optional<qint64> parseInteger(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    // One sign has already been taken; without this check a second one, as in “--5” or “0x-5”,
    // would be left for toULongLong to interpret.
    if (text.isEmpty() || text.front() == u'-' || text.front() == u'+')
        return std::nullopt;
    bool ok = false;
    const qulonglong magnitude = text.toULongLong(&ok, base);
    // The negative side reaches one further: 9223372036854775808 is refused as it stands but
    // accepted after a minus sign.
    const qulonglong limit = qulonglong(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    if (!ok || magnitude > limit)
        return std::nullopt;
    // The lowest value is returned directly, because its magnitude does not fit in qint64 and so
    // cannot be converted first and negated afterwards.
    if (negative)
        return magnitude == limit ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    return qint64(magnitude);
}

std::optional<double> parseReal(const QString& text)
{
    // The words for NaN and the infinities are matched here in any letter case; the rest is left
    // to the number parser.
    const QString lower = text.toLower();
    if (lower == u"nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (lower == u"inf" || lower == u"+inf" || lower == u"infinity" || lower == u"+infinity")
        return std::numeric_limits<double>::infinity();
    if (lower == u"-inf" || lower == u"-infinity")
        return -std::numeric_limits<double>::infinity();
    QLocale c = QLocale::c();
    // The C locale keeps the decimal point independent of the user's settings, and rejecting group
    // separators makes “1,000” an error instead of a thousand.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

std::optional<QDateTime> parseDate(const QString& text)
{
    // A time and a zone are required: a bare day would silently become local midnight.
    static const QRegularExpression form(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    // The pattern checks only the shape. A date such as 2023-02-30T00:00:00Z gets past it and is
    // caught by isValid().
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    // The offset is folded into the time: 2024-05-01T12:00:00+02:00 becomes 10:00:00 UTC on the
    // same day.
    return date.toUTC();
}

// Converting to UTC first gives the text its closing Z, which parseDate() needs; a local time
// would be printed without a zone and refused on reading. Milliseconds appear only when they are
// not zero.
QString formatDate(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    return utc.toString(utc.time().msec() ? Qt::ISODateWithMs : Qt::ISODate);
}

QString formatReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("+infinity") : QStringLiteral("-infinity");
    // The shortest digits that still read back as the same double, so 0.1 is written as 0.1 and no
    // precision is lost.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A recursive descent parser for one document. Failure is signalled by an invalid QVariant, an
// empty optional or false, and whoever returns it first has already recorded the error, so callers
// just pass it on.
class Reader {
  public:
    explicit Reader(const QByteArray& xml) : m_xml(xml) {}

    // Expects exactly one value inside the plist root. Each nextTag() call moves the shared
    // position, so the checks below depend on their order: root start, value start, the value
    // itself, root end.
    QVariant document()
    {
        if (!nextTag())
            return {};
        if (!m_xml.isStartElement() || m_xml.name() != u"plist")
            return fail(L("the root element is “%1”, not “plist”").arg(m_xml.name()));
        if (!nextTag())
            return {};
        if (m_xml.isEndElement())
            return fail(L("the property list holds no value"));
        // The local variable hides the method of the same name, hence this->.
        QVariant value = this->value(0);
        if (!value.isValid() || !nextTag())
            return {};
        if (!m_xml.isEndElement())
            return fail(L("the property list holds more than one value"));
        // The rest is read to the end because a fault after the root's end tag, such as a second
        // root element, shows up only when the parser gets there.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            return failWithXmlError();
        return value;
    }

    const Error& error() const { return m_error; }

  private:
    // Only the first error is kept, since it lies closest to the cause. A line of 0 means the
    // parser's current line; callers that have already read past the culprit pass the line they
    // saved. The null result lets them write “return fail(...)”.
    QVariant fail(const QString& reason, qint64 line = 0)
    {
        if (!m_error.isNull())
            return {};
        if (line == 0)
            line = m_xml.lineNumber();
        m_error = Error(kDomain, kReadCorruptError,
                        L("The data couldn’t be read because it isn’t in the correct format."),
                        L("Line %1: %2.").arg(line).arg(reason), {{QStringLiteral("line"), line}});
        return {};
    }

    QVariant failWithXmlError() { return fail(L("not well-formed XML (%1)").arg(m_xml.errorString())); }

    // Moves to the next start or end tag; only white space, comments and declarations may come between.
    bool nextTag()
    {
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
                return true;
            case QXmlStreamReader::Characters:
                // Indentation between tags arrives as character data too, so only text with
                // something other than white space is an error.
                if (!m_xml.isWhitespace()) {
                    fail(L("unexpected text “%1”").arg(m_xml.text().trimmed().left(40)));
                    return false;
                }
                break;
            case QXmlStreamReader::Invalid:
                failWithXmlError();
                return false;
            default:
                break;
            }
        }
        if (m_xml.hasError())
            failWithXmlError();
        else
            fail(L("the document ends too early"));
        return false;
    }

    // The text of a leaf element, up to its end tag.
    std::optional<QString> text()
    {
        // Copied before reading on, because name() follows the current token and the error below
        // must name the outer element.
        const QString element = m_xml.name().toString();
        QString text;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::Characters:
                // Content may arrive in several pieces, for instance when a comment splits it, so
                // they are joined: “a<!-- x -->b” gives “ab”.
                text += m_xml.text();
                break;
            case QXmlStreamReader::EndElement:
                return text;
            case QXmlStreamReader::StartElement:
                fail(L("“%1” cannot hold the element “%2”").arg(element, m_xml.name()));
                return std::nullopt;
            case QXmlStreamReader::Invalid:
                failWithXmlError();
                return std::nullopt;
            default:
                break;
            }
        }
        failWithXmlError();
        return std::nullopt;
    }

    // The value whose start tag is the current token; null on failure.
    QVariant value(int depth)
    {
        // The outermost value has depth 0 and each container adds one, so 257 levels are accepted
        // and the next is refused.
        if (depth > kMaximumDepth)
            return fail(L("the values are nested too deeply"));
        const QString element = m_xml.name().toString();
        if (element == u"dict")
            return dictionary(depth);
        if (element == u"array")
            return array(depth);
        // dictionary() consumes its keys itself, so a key that arrives here stands in an array or
        // directly under the root.
        if (element == u"key")
            return fail(L("a key outside a dictionary"));
        if (element != u"string" && element != u"integer" && element != u"real" && element != u"true" &&
            element != u"false" && element != u"date" && element != u"data")
            return fail(L("unknown element “%1”").arg(element));

        // Saved now because text() moves on to the end tag, which may be several lines further
        // down.
        const qint64 line = m_xml.lineNumber();
        const std::optional<QString> content = text();
        if (!content)
            return {};
        // Returned untrimmed, since white space in a string is content. An empty string still
        // makes a valid QVariant, which is why callers test isValid() and not isNull().
        if (element == u"string")
            return *content;
        if (element == u"true" || element == u"false") {
            if (!content->trimmed().isEmpty())
                return fail(L("“%1” must be empty").arg(element), line);
            return element == u"true";
        }
        const QString trimmed = content->trimmed();
        if (element == u"integer") {
            if (const auto integer = parseInteger(trimmed))
                return QVariant::fromValue<qint64>(*integer);
            return fail(L("“%1” is not an integer").arg(trimmed.left(40)), line);
        }
        if (element == u"real") {
            if (const auto real = parseReal(trimmed))
                return *real;
            return fail(L("“%1” is not a real number").arg(trimmed.left(40)), line);
        }
        if (element == u"date") {
            if (const auto date = parseDate(trimmed))
                return *date;
            return fail(L("“%1” is not a date").arg(trimmed.left(40)), line);
        }
        // Line breaks and indentation inside the data are allowed; anything else must be base64.
        QByteArray base64 = content->toLatin1();
        base64.replace(' ', "").replace('\t', "").replace('\n', "").replace('\r', "");
        // Without the abort flag Qt would skip characters outside the alphabet and return damaged
        // bytes as if they were good.
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(L("the data is not valid base64"), line);
        return *decoded;
    }

    // Reads key and value pairs until the dict's own end tag. The nested value() call stops on the
    // value's end tag, so the next nextTag() finds either another key or the end. The map sorts by
    // key, so the order in the document is not kept.
    QVariant dictionary(int depth)
    {
        QVariantMap map;
        for (;;) {
            if (!nextTag())
                return {};
            if (m_xml.isEndElement())
                return map;
            if (m_xml.name() != u"key")
                return fail(L("a “%1” in a dictionary has no key").arg(m_xml.name()));
            const qint64 keyLine = m_xml.lineNumber();
            const std::optional<QString> key = text();
            if (!key || !nextTag())
                return {};
            // After a key's end tag, the dict's end tag or another key means the value was left
            // out. The test must come before value(), which would report the second key as lying
            // outside a dictionary.
            if (m_xml.isEndElement() || m_xml.name() == u"key")
                return fail(L("the key “%1” has no value").arg(key->left(40)), keyLine);
            // A repeated key is an error because insert() would silently replace the earlier
            // value.
            if (map.contains(*key))
                return fail(L("the key “%1” appears twice").arg(key->left(40)), keyLine);
            QVariant value = this->value(depth + 1);
            if (!value.isValid())
                return {};
            map.insert(*key, value);
        }
    }

    // Order and duplicates are kept. An empty array gives an empty list, which is a valid value
    // and not a failure.
    QVariant array(int depth)
    {
        QVariantList list;
        for (;;) {
            if (!nextTag())
                return {};
            if (m_xml.isEndElement())
                return list;
            QVariant value = this->value(depth + 1);
            if (!value.isValid())
                return {};
            list.append(value);
        }
    }

    QXmlStreamReader m_xml;
    Error m_error;
};

// Streams a value as it goes, without checking the tree beforehand. After a failure the buffer can
// hold half a document, so callers must discard it.
class Writer {
  public:
    explicit Writer(QByteArray* output) : m_xml(output) {}

    QXmlStreamWriter& xml() { return m_xml; }
    const QString& failure() const { return m_failure; }

    // Picks the element by the exact stored type and not by what the QVariant could be converted
    // to. The depth limit is the one Reader applies, so nothing is written that would be too deep
    // to read back.
    bool value(const QVariant& value, int depth = 0)
    {
        if (depth > kMaximumDepth)
            return fail(L("the values are nested too deeply"));
        switch (value.typeId()) {
        case QMetaType::QVariantMap:
            return dictionary(value.toMap(), depth);
        case QMetaType::QVariantHash: {
            // A hash has no fixed order; sorting the entries makes equal contents give equal
            // output.
            QVariantMap sorted;
            const QVariantHash hash = value.toHash();
            for (auto entry = hash.begin(); entry != hash.end(); ++entry)
                sorted.insert(entry.key(), entry.value());
            return dictionary(sorted, depth);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return array(value.toList(), depth);
        case QMetaType::QString:
            return text(QStringLiteral("string"), value.toString());
        case QMetaType::Bool:
            // The stream writer leaves this tag open until the next write, so something must
            // follow it before the buffer is complete.
            m_xml.writeEmptyElement(value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
            return true;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // Reader returns integers as qint64, so 9223372036854775808 and above could be written
            // but not read back.
            if (value.toULongLong() > qulonglong(std::numeric_limits<qint64>::max()))
                return fail(L("the integer %1 is too large").arg(value.toULongLong()));
            m_xml.writeTextElement(QStringLiteral("integer"), QString::number(value.toLongLong()));
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            m_xml.writeTextElement(QStringLiteral("real"), formatReal(value.toDouble()));
            return true;
        case QMetaType::QDateTime:
            if (!value.toDateTime().isValid())
                return fail(L("the date is not valid"));
            m_xml.writeTextElement(QStringLiteral("date"), formatDate(value.toDateTime()));
            return true;
        case QMetaType::QByteArray:
            m_xml.writeTextElement(QStringLiteral("data"),
                                   QString::fromLatin1(value.toByteArray().toBase64()));
            return true;
        default:
            break;
        }
        if (!value.isValid())
            return fail(L("an empty value cannot be written"));
        return fail(L("a value of type %1 cannot be written").arg(QString::fromLatin1(value.typeName())));
    }

  private:
    bool fail(const QString& reason)
    {
        m_failure = reason;
        return false;
    }

    // Keys go through text() as well, so they get the same character checks and escaping as
    // strings. On failure the element stays open, which is harmless only because the output is
    // dropped.
    bool dictionary(const QVariantMap& map, int depth)
    {
        m_xml.writeStartElement(QStringLiteral("dict"));
        for (auto entry = map.begin(); entry != map.end(); ++entry)
            if (!text(QStringLiteral("key"), entry.key()) || !value(entry.value(), depth + 1))
                return false;
        m_xml.writeEndElement();
        return true;
    }

    bool array(const QVariantList& list, int depth)
    {
        m_xml.writeStartElement(QStringLiteral("array"));
        for (const QVariant& item : list)
            if (!value(item, depth + 1))
                return false;
        m_xml.writeEndElement();
        return true;
    }

    // Checks the whole content before writing anything. Tab, line feed and carriage return are the
    // only control characters below U+0020 let through.
    bool text(const QString& element, const QString& content)
    {
        for (qsizetype i = 0; i < content.size(); ++i) {
            const char16_t c = content.at(i).unicode();
            const bool controlCharacter = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
            // A character outside the basic plane is stored as two halves. Each half is accepted
            // only next to its partner, so U+1F600, stored as D83D DE00, passes while D83D alone
            // is refused.
            const bool lowSurrogateAlone =
                QChar::isLowSurrogate(c) && (i == 0 || !content.at(i - 1).isHighSurrogate());
            const bool highSurrogateAlone =
                QChar::isHighSurrogate(c) && (i + 1 == content.size() || !content.at(i + 1).isLowSurrogate());
            if (controlCharacter || c == 0xFFFE || c == 0xFFFF || lowSurrogateAlone || highSurrogateAlone)
                return fail(L("the text holds the character U+%1, which XML cannot hold")
                                .arg(uint(c), 4, 16, QLatin1Char('0')));
        }
        m_xml.writeStartElement(element);
        // A bare carriage return would come back as a line feed: written as a character reference.
        const QStringList pieces = content.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // Each gap between pieces stands for one carriage return: “a\rb” is split into “a” and
            // “b” and written as a&#13;b. Empty pieces at either end keep a leading or trailing
            // one.
            if (i > 0)
                m_xml.writeEntityReference(QStringLiteral("#13"));
            if (!pieces[i].isEmpty())
                m_xml.writeCharacters(pieces[i]);
        }
        m_xml.writeEndElement();
        return true;
    }

    QXmlStreamWriter m_xml;
    QString m_failure;
};

// Wraps Writer's plain reason, so each failed write has the same domain, code and message.
Error writeError(const QString& reason)
{
    return Error(kDomain, kWriteInvalidError,
                 L("The data couldn’t be written because it isn’t in the correct format."), reason);
}

} // namespace

// The error is touched only on failure; after a success it keeps whatever it held before.
QVariant read(const QByteArray& xml, Error* error)
{
    Reader reader(xml);
    QVariant value = reader.document();
    if (!value.isValid())
        report(error, reader.error());
    return value;
}

QVariant readFromFile(const QString& path, Error* error)
{
    QFile file(path);
    const QString name = QFileInfo(path).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            report(error,
                   Error(kDomain, kFileReadNoSuchFileError,
                         L("The file “%1” couldn’t be opened because there is no such file.").arg(name)));
        else
            report(error, Error(kDomain, kFileReadUnknownError,
                                L("The file “%1” couldn’t be opened.").arg(name), file.errorString()));
        return {};
    }
    // Parse errors are caught in a local first, so the caller gets one error that names the file
    // but keeps the code, the reason and the line number. The message shows only the file name;
    // the full path goes into the user info.
    Error parseError;
    QVariant value = read(file.readAll(), &parseError);
    if (!value.isValid()) {
        QVariantMap userInfo = parseError.userInfo();
        userInfo.insert(QStringLiteral("NSFilePath"), path);
        report(error,
               Error(parseError.domain(), parseError.code(),
                     L("The file “%1” couldn’t be opened because it isn’t in the correct format.").arg(name),
                     parseError.localizedFailureReason(), userInfo));
    }
    return value;
}

// Builds the whole document in memory, so a value refused halfway through yields an empty result
// and not a truncated document.
QByteArray write(const QVariant& value, Error* error)
{
    QByteArray output;
    Writer writer(&output);
    QXmlStreamWriter& xml = writer.xml();
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(-1); // tabs
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("plist"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    if (!writer.value(value)) {
        report(error, writeError(writer.failure()));
        return {};
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return output;
}

bool writeToFile(const QVariant& value, const QString& path, Error* error)
{
    // A successful write has at least the XML declaration, so empty data can only mean failure.
    // The error is then already set, and the file is not touched.
    const QByteArray data = write(value, error);
    return !data.isEmpty() && AtomicFile::write(path, data, error);
}

// Uses Writer without the document start, the plist root or automatic formatting, so no
// indentation is added to the text around it.
QString writeElement(const QVariant& value, Error* error)
{
    QByteArray output;
    Writer writer(&output);
    if (!writer.value(value)) {
        report(error, writeError(writer.failure()));
        return {};
    }
    writer.xml().writeEndDocument(); // closes an empty element such as <true/>
    return QString::fromUtf8(output);
}

QVariant readElement(const QString& element, Error* error)
{
    // Wrapping the element lets the document parser apply its rules here too, so “<true/><false/>”
    // is refused as more than one value. The wrapper adds no line break, so reported lines count
    // from the start of the element.
    return read("<plist version=\"1.0\">" + element.toUtf8() + "</plist>", error);
}

} // namespace rr::PropertyList
