/*
 * Checks the reading and writing of XML property lists, in memory and in files. Values go through
 * write and read and must come back equal, a hand-written document covers forms other programs may
 * use, and tables of bad input check the refusals. An error carries a domain, a code and a reason;
 * for malformed text it also carries the line. The small builders at the top supply the documents
 * and values that several tests share.
 */
#include "platform/foundation/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rr;

namespace {
QByteArray document(const char* body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n") + body +
           "\n</plist>\n";
}

// Covers the zero byte and the values above 127. As 256 is 85 times 3 plus 1, the base64 form also
// ends in padding.
QByteArray allBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Holds values that are easily lost on the way. An XML parser turns a raw carriage return into a
// newline, so the writer must escape it, and the outer spaces of a text must not be trimmed. Both
// ends of the 64-bit range, the smallest positive double, infinities, a leap day, milliseconds,
// empty containers and an empty key are here too. NaN is absent because it is not equal to itself
// and would spoil the comparison.
QVariantMap everyType()
{
    return {
        {QStringLiteral("text"), QStringLiteral(" leading, trailing \t<&>\"' \r\n and \r alone, ✓ 🔑 ")},
        {QStringLiteral("empty text"), QString()},
        {QStringLiteral("integers"), QVariantList{qint64(0), qint64(-1), std::numeric_limits<qint64>::max(),
                                                  std::numeric_limits<qint64>::min()}},
        {QStringLiteral("reals"), QVariantList{0.1, -1e300, 5e-324, std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity()}},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("date"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)},
        {QStringLiteral("date with ms"), QDateTime(QDate(1999, 12, 31), QTime(0, 0, 1, 250), Qt::UTC)},
        {QStringLiteral("data"), allBytes()},
        {QStringLiteral("no data"), QByteArray()},
        {QStringLiteral("nested"),
         QVariantMap{
             {QStringLiteral("empty dict"), QVariantMap()},
             {QStringLiteral("empty array"), QVariantList()},
             {QStringLiteral("arrays"), QVariantList{QVariantList{QStringLiteral("a")}, QVariantMap()}}}},
        {QString(), QStringLiteral("an empty key")},
    };
}
} // namespace

TEST(PropertyList, EveryTypeSurvivesARoundTrip)
{
    const QVariantMap original = everyType();
    Error error;
    const QByteArray xml = PropertyList::write(original, &error);
    ASSERT_FALSE(xml.isEmpty()) << error.fullText().toStdString();
    const QVariant back = PropertyList::read(xml, &error);
    ASSERT_TRUE(back.isValid()) << error.fullText().toStdString() << "\n" << xml.toStdString();
    EXPECT_EQ(back.toMap(), original) << xml.toStdString();
    // QVariant can find numbers of different types equal, so the comparison above does not prove
    // the type and it is checked apart.
    EXPECT_EQ(back.toMap().value(QStringLiteral("integers")).toList().value(2).typeId(), QMetaType::LongLong);

    const QVariant nan = PropertyList::read(PropertyList::write(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    // Other Qt types of the same kinds come back as the documented ones.
    const QVariant widened = PropertyList::read(PropertyList::write(
        QVariantList{int(5), QStringList{QStringLiteral("x")}, QVariantHash{{QStringLiteral("k"), 1u}}}));
    EXPECT_EQ(widened.toList().value(0).typeId(), QMetaType::LongLong);
    EXPECT_EQ(widened.toList().value(1), QVariant(QVariantList{QStringLiteral("x")}));
    EXPECT_EQ(widened.toList().value(2).toMap().value(QStringLiteral("k")).toLongLong(), 1);
}

TEST(PropertyList, ReadsAHandWrittenDocument)
{
    // Uses forms the reader must accept: a DOCTYPE and a comment before the root, text in a CDATA
    // section, a hexadecimal integer with spaces around it, an exponent, a date with a zone
    // offset, and base64 broken over two indented lines.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Example//DTD PLIST 1.0//EN" "plist.dtd">
<!-- written by hand -->
<plist version="1.0">
<dict>
	<key>QKIconFilesKey</key>
	<array>
		<string>Bank.png</string>
		<string><![CDATA[a < b]]></string>
	</array>
	<key>Number</key>
	<integer> 0x1F </integer>
	<key>Negative</key>
	<integer>-300</integer>
	<key>Ratio</key>
	<real>2.5E3</real>
	<key>When</key>
	<date>2023-11-14T22:13:20+01:00</date>
	<key>Bytes</key>
	<data>
	AAEC
	/w==
	</data>
	<key>On</key>
	<true/>
</dict>
</plist>
)";
    Error error;
    const QVariantMap map = PropertyList::read(xml, &error).toMap();
    // A refused document would give an empty map through toMap, so the error is checked first to
    // show the reason and not a row of missing values.
    ASSERT_TRUE(error.isNull()) << error.fullText().toStdString();
    EXPECT_EQ(map.value(QStringLiteral("QKIconFilesKey")),
              QVariant(QVariantList{QStringLiteral("Bank.png"), QStringLiteral("a < b")}));
    // 0x1F is 16 plus 15, and the spaces around it are ignored.
    EXPECT_EQ(map.value(QStringLiteral("Number")).toLongLong(), 31);
    EXPECT_EQ(map.value(QStringLiteral("Negative")).toLongLong(), -300);
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("Ratio")).toDouble(), 2500.0);
    // 22:13:20 at an offset of +01:00 is 21:13:20 in UTC.
    EXPECT_EQ(map.value(QStringLiteral("When")).toDateTime(),
              QDateTime(QDate(2023, 11, 14), QTime(21, 13, 20), Qt::UTC));
    // Equality of dates compares the moment and not how it is expressed, so the conversion to UTC
    // needs its own check.
    EXPECT_EQ(map.value(QStringLiteral("When")).toDateTime().timeSpec(), Qt::UTC);
    // The length is given because the bytes begin with a zero, at which a plain C string would
    // end. The two base64 lines decode to 00 01 02 and ff.
    EXPECT_EQ(map.value(QStringLiteral("Bytes")).toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(map.value(QStringLiteral("On")), QVariant(true));
}

TEST(PropertyList, MalformedDocumentsAreRefusedNamingTheLine)
{
    // The reason is a fragment that must occur in the message, which leaves the rest of the
    // wording free.
    struct Case {
        const char* what;
        QByteArray xml;
        int line;
        const char* reason;
    };
    // The 300 arrays are never closed and stand on one line. The expected reason is the depth, so
    // the reader has to give up before it reaches the missing end tags.
    QByteArray deep = "<plist version=\"1.0\">";
    for (int i = 0; i < 300; ++i)
        deep += "<array>";
    const Case cases[] = {
        {"binary", QByteArray("bplist00\xd1\x01\x02", 11), 1, "not well-formed XML"},
        {"empty", QByteArray(), 1, "not well-formed XML"},
        {"json", "{\"a\": 1}", 1, "not well-formed XML"},
        {"truncated", document("<dict>\n<key>a</key>\n<string>b").left(80), 4, "not well-formed XML"},
        {"mismatched tags", document("<array>\n<string>x</array>"), 4, "not well-formed XML"},
        {"wrong root", "<?xml version=\"1.0\"?>\n<dict></dict>", 2,
         "the root element is “dict”, not “plist”"},
        {"no value", document(""), 4, "holds no value"},
        {"two values", document("<true/>\n<false/>"), 4, "more than one value"},
        {"unknown element", document("<dict>\n<key>a</key>\n<number>1</number>\n</dict>"), 5,
         "unknown element “number”"},
        {"key without value", document("<dict>\n<key>title</key>\n</dict>"), 4,
         "the key “title” has no value"},
        {"key after key", document("<dict>\n<key>a</key>\n<key>b</key><string/>\n</dict>"), 4,
         "the key “a” has no value"},
        {"value without key", document("<dict>\n<string>x</string>\n</dict>"), 4,
         "a “string” in a dictionary has no key"},
        {"duplicate key", document("<dict>\n<key>a</key><true/>\n<key>a</key><false/>\n</dict>"), 5,
         "the key “a” appears twice"},
        {"key in array", document("<array>\n<key>a</key>\n</array>"), 4, "a key outside a dictionary"},
        {"text in array", document("<array>\nloose\n</array>"), 5, "unexpected text “loose”"},
        {"element in string", document("<string>a<b/></string>"), 3, "“string” cannot hold the element “b”"},
        {"letters in integer", document("<integer>12a</integer>"), 3, "“12a” is not an integer"},
        {"empty integer", document("<integer></integer>"), 3, "“” is not an integer"},
        {"fraction as integer", document("<integer>1.5</integer>"), 3, "“1.5” is not an integer"},
        {"integer too large", document("<integer>9223372036854775808</integer>"), 3, "is not an integer"},
        {"double sign", document("<integer>--1</integer>"), 3, "is not an integer"},
        {"bad real", document("<real>1,000</real>"), 3, "“1,000” is not a real number"},
        {"bad base64", document("<data>\nAB*C\n</data>"), 3, "the data is not valid base64"},
        {"padding inside base64", document("<data>AA==AAAA</data>"), 3, "the data is not valid base64"},
        {"bad month", document("<date>2024-13-01T00:00:00Z</date>"), 3,
         "“2024-13-01T00:00:00Z” is not a date"},
        {"day without time", document("<date>2024-01-02</date>"), 3, "is not a date"},
        {"time without zone", document("<date>2024-01-02T10:00:00</date>"), 3, "is not a date"},
        {"true with content", document("<true>yes</true>"), 3, "“true” must be empty"},
        {"too deep", deep, 1, "nested too deeply"},
    };
    for (const Case& c : cases) {
        // A fresh error for each case, so that nothing left from the case before can satisfy the
        // checks.
        Error error;
        const QVariant value = PropertyList::read(c.xml, &error);
        EXPECT_FALSE(value.isValid()) << c.what;
        EXPECT_EQ(error.domain(), QStringLiteral("NSCocoaErrorDomain")) << c.what;
        EXPECT_EQ(error.code(), 3840) << c.what;
        EXPECT_EQ(error.userInfo().value(QStringLiteral("line")).toInt(), c.line)
            << c.what << ": " << error.localizedFailureReason().toStdString();
        // The line is given twice, as a number in the user info for code and at the start of the
        // reason for people, and the two must agree.
        EXPECT_TRUE(error.localizedFailureReason().startsWith(QStringLiteral("Line %1: ").arg(c.line)))
            << c.what << ": " << error.localizedFailureReason().toStdString();
        EXPECT_TRUE(error.localizedFailureReason().contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << error.localizedFailureReason().toStdString();
    }
}

TEST(PropertyList, ValuesWithoutAPropertyListFormAreNotWritten)
{
    const struct {
        const char* what;
        QVariant value;
    } cases[] = {
        {"url", QUrl(QStringLiteral("https://example.org"))},
        {"nothing", QVariant()},
        {"control character", QStringLiteral("bell\a")},
        {"lone surrogate", QString(QChar(0xD800))},
        {"invalid date", QDateTime()},
        {"too large", QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"nested url", QVariantMap{{QStringLiteral("k"), QVariantList{QUrl()}}}},
        {"key with control character", QVariantMap{{QStringLiteral("\x01"), 1}}},
    };
    for (const auto& c : cases) {
        Error error;
        // An empty result is how write reports failure; no partial document is returned.
        EXPECT_TRUE(PropertyList::write(c.value, &error).isEmpty()) << c.what;
        EXPECT_EQ(error.code(), 3851) << c.what;
        EXPECT_FALSE(error.localizedFailureReason().isEmpty()) << c.what;
    }
}

TEST(PropertyList, FilesAreWrittenAtomicallyAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Properties.plist"));
    Error error;
    ASSERT_TRUE(PropertyList::writeToFile(everyType(), path, &error)) << error.fullText().toStdString();
    EXPECT_EQ(PropertyList::readFromFile(path, &error).toMap(), everyType());

    // A value that cannot be written leaves the old file as it was.
    EXPECT_FALSE(PropertyList::writeToFile(QVariantMap{{QStringLiteral("k"), QUrl()}}, path, &error));
    EXPECT_EQ(PropertyList::readFromFile(path).toMap(), everyType());
    // One file in the folder means that neither the successful write nor the refused one left a
    // temporary behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // The folder "missing" is not created for the caller.
    EXPECT_FALSE(
        PropertyList::writeToFile(QVariantMap(), dir.filePath(QStringLiteral("missing/x.plist")), &error));
    EXPECT_FALSE(error.isNull());
}

TEST(PropertyList, FileErrorsNameTheFile)
{
    QTemporaryDir dir;
    Error error;
    EXPECT_FALSE(PropertyList::readFromFile(dir.filePath(QStringLiteral("absent.plist")), &error).isValid());
    // A file that is absent has another code than one with malformed contents, which gives 3840
    // below, so a caller can tell the two apart.
    EXPECT_EQ(error.code(), 260);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("absent.plist")));

    const QString broken = dir.filePath(QStringLiteral("broken.plist"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(document("<dict>\n<key>a</key>\n</dict>"));
    // Written data may still sit in the buffer of QFile, so the file is closed before it is read
    // by name.
    file.close();
    EXPECT_FALSE(PropertyList::readFromFile(broken, &error).isValid());
    EXPECT_EQ(error.code(), 3840);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("broken.plist")));
    EXPECT_TRUE(error.localizedFailureReason().startsWith(QStringLiteral("Line 4:")));
}
