/*
 * Checks the import of files and pasted data as attachments: type detection, size limit,
 * compression, thumbnails and names. An import holds the contents from the start; when they exceed
 * the limit, compressAttachment() re-encodes an image as JPEG or packs other data with zlib.
 * Packed data can be unpacked only together with its original size, which is why size() and
 * storedData() may differ. The test data comes from fixed seeds, so sizes and results repeat from
 * run to run.
 */
#include "frameworks/RAViroDezad/QVAttachmentImport.h"

#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace rr;

namespace {

constexpr qint64 kLimit = QVAttachmentImport::kMaxAttachmentSize;

QByteArray png(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    // QImage writes through a device that is already open; the bytes land in data.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Noise does not compress: as PNG it stays about as large as its pixels.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // Each pixel gets three random colour bytes below a fixed top byte of FF.
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | (random.generate() & 0x00FFFFFFu);
    }
    return image;
}

// Every byte is overwritten, so the uninitialized start never shows. Like the noise image, the
// result hardly compresses.
QByteArray randomBytes(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>(random.generate());
    return data;
}

class QVAttachmentImportTest : public ::testing::Test {
  protected:
    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = home.path() + QLatin1Char('/') + name;
        QFile file(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns the path. The file is closed when it goes out of scope, so its
        // contents are complete for the caller.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    test::TemporaryHome home;
};

TEST_F(QVAttachmentImportTest, OnlyReadableFilesCanBeImported)
{
    // A missing file, a directory and an address that is not a local file all give null.
    EXPECT_EQ(QVAttachmentImport::fromURL(QUrl::fromLocalFile(home.path() + QStringLiteral("/missing.png"))),
              nullptr);
    EXPECT_EQ(QVAttachmentImport::fromURL(QUrl::fromLocalFile(home.path())), nullptr);
    EXPECT_EQ(QVAttachmentImport::fromURL(QUrl(QStringLiteral("https://files.example/a.png"))), nullptr);

    struct Case {
        QString name;
        QByteArray data;
        QString mimeType;
        int fileType;
    };
    // The last number is the kind of attachment: 0 for images, 1 for PDF, 2 for anything else.
    const QList<Case> cases = {
        {QStringLiteral("photo.png"), png(noise(8, 8)), QStringLiteral("image/png"), 0},
        // The contents decide, not a misleading extension.
        {QStringLiteral("scan.txt"), png(noise(8, 8)), QStringLiteral("image/png"), 0},
        {QStringLiteral("statement.pdf"), QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<<>>\nendobj\n"),
         QStringLiteral("application/pdf"), 1},
        {QStringLiteral("notes.txt"), QByteArray("plain words\n"), QStringLiteral("text/plain"), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto import = QVAttachmentImport::fromURL(QUrl::fromLocalFile(write(c.name, c.data)));
        ASSERT_NE(import, nullptr);
        EXPECT_EQ(import->name(), c.name);
        EXPECT_EQ(import->mimeType(), c.mimeType);
        EXPECT_EQ(import->fileType(), c.fileType);
        EXPECT_EQ(import->size(), c.data.size());
        EXPECT_FALSE(import->isTooLarge());
        // Below the limit the bytes are kept exactly as they were read.
        EXPECT_EQ(import->storedData(), c.data);
    }
}

TEST_F(QVAttachmentImportTest, TooLargeFileIsCompressedWithoutLossAndInflatesBack)
{
    // Grows line by line until it has just passed the limit. The lines are nearly alike, so zlib
    // can bring them far below it.
    QByteArray text;
    while (text.size() <= kLimit)
        text += "Account statement line " + QByteArray::number(text.size() % 977) + "\n";
    const auto import =
        QVAttachmentImport::fromURL(QUrl::fromLocalFile(write(QStringLiteral("log.txt"), text)));
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isTooLarge());
    // Being too large does not start the compression; the caller has to ask for it.
    EXPECT_FALSE(import->completedCompression());

    EXPECT_TRUE(import->compressAttachment());
    EXPECT_TRUE(import->completedCompression());
    EXPECT_TRUE(import->importErrorMessage().isNull());
    EXPECT_FALSE(import->isTooLarge());
    EXPECT_TRUE(import->isCompressed());
    // size() still gives the original length while storedData() has shrunk. The next check needs
    // that length to inflate the data.
    EXPECT_EQ(import->size(), text.size());
    EXPECT_LE(import->storedData().size(), kLimit);
    EXPECT_EQ(QVAttachmentImport::inflate(import->storedData(), import->size()), text);
    EXPECT_EQ(import->contents(), text);
}

TEST_F(QVAttachmentImportTest, FileThatStaysTooLargeFailsWithAClearMessage)
{
    // One byte over the limit, and random, so compression cannot bring it back under.
    QVAttachmentImport import(QStringLiteral("archive.bin"), randomBytes(kLimit + 1),
                              QStringLiteral("application/octet-stream"));
    ASSERT_TRUE(import.isTooLarge());
    EXPECT_FALSE(import.compressAttachment());
    // Completed means that the attempt is over, not that it worked; the return value and the error
    // message tell the two apart.
    EXPECT_TRUE(import.completedCompression());
    EXPECT_TRUE(import.isTooLarge());
    EXPECT_FALSE(import.isCompressed());
    EXPECT_TRUE(import.importErrorMessage().contains(QVAttachmentImport::maxAttachmentSizeFormatted()));
}

TEST_F(QVAttachmentImportTest, OversizedImageIsReencodedWithinTheLimit)
{
    // 1900 × 1900 pixels of three random bytes come to about 10.8 million bytes, and PNG cannot
    // shrink them much.
    const QByteArray original = png(noise(1900, 1900));
    ASSERT_GT(original.size(), kLimit);
    QVAttachmentImport import(QStringLiteral("Pasted Image.png"), original);
    ASSERT_EQ(import.mimeType(), QStringLiteral("image/png"));

    EXPECT_TRUE(import.compressAttachment());
    EXPECT_FALSE(import.isTooLarge());
    // A re-encoded image is an ordinary JPEG that needs no inflating. So it does not count as
    // compressed, and size() gives the new length, unlike for packed text.
    EXPECT_FALSE(import.isCompressed());
    EXPECT_EQ(import.mimeType(), QStringLiteral("image/jpeg"));
    // The extension follows the new format, or the name would contradict the contents.
    EXPECT_EQ(import.name(), QStringLiteral("Pasted Image.jpg"));
    EXPECT_EQ(import.size(), import.storedData().size());
    const QImage decoded = QImage::fromData(import.storedData(), "JPEG");
    ASSERT_FALSE(decoded.isNull());
    // The picture may have been scaled down to fit, but its proportions have to stay the same.
    EXPECT_NEAR(double(decoded.width()) / decoded.height(), 1.0, 0.01);
}

TEST_F(QVAttachmentImportTest, ThumbnailIsASmallPNGOfTheImageOrFirstPage)
{
    QImage wide(800, 400, QImage::Format_ARGB32);
    wide.fill(Qt::darkCyan);
    QVAttachmentImport image(QStringLiteral("wide.png"), png(wide));
    const QImage thumbnail = QImage::fromData(image.thumbnailData(), "PNG");
    ASSERT_FALSE(thumbnail.isNull());
    // The longer side is brought to 256 and the other follows: 800 × 400 times 0.32 is 256 × 128.
    EXPECT_EQ(thumbnail.size(), QSize(256, 128));
    EXPECT_EQ(thumbnail.pixelColor(10, 10), QColor(Qt::darkCyan));

    QByteArray pdf;
    {
        // The inner block matters: the painter, the writer and the buffer are destroyed in that
        // order at its end, which completes the PDF before it is read below.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(QPoint(0, 0), painter.viewport().size()), Qt::darkRed);
    }
    QVAttachmentImport document(QStringLiteral("statement.pdf"), pdf);
    ASSERT_EQ(document.fileType(), 1);
    const QImage page = QImage::fromData(document.thumbnailData(), "PNG");
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.height(), 256);
    // An A4 page is 210 by 297 mm, so at a height of 256 the width comes to about 181.
    EXPECT_NEAR(double(page.width()) / page.height(), 210.0 / 297.0, 0.01);
    // The centre is tested because the painted area may leave a margin at the page's edge.
    EXPECT_EQ(page.pixelColor(page.width() / 2, page.height() / 2), QColor(Qt::darkRed));

    QVAttachmentImport text(QStringLiteral("notes.txt"), QByteArray("words"));
    EXPECT_TRUE(text.thumbnailData().isEmpty());
    // The first 200 bytes still look like a PNG, but the pixel data is cut short. A picture that
    // cannot be decoded gives no thumbnail, and no error either.
    QVAttachmentImport damaged(QStringLiteral("broken.png"), png(wide).left(200),
                               QStringLiteral("image/png"));
    EXPECT_TRUE(damaged.thumbnailData().isEmpty());
}

TEST(QVAttachmentImportInflateTest, DamagedOrOversizedDataIsRefused)
{
    const QByteArray contents = QByteArray("secret note ").repeated(1000);
    const QByteArray packed = QVAttachmentImport::compress(contents);
    // 64 MiB of zeros pack into a tiny fraction of that, so the stored size says nothing about how
    // much memory inflating would take.
    const QByteArray zeros = QVAttachmentImport::compress(QByteArray(64 * 1024 * 1024, '\0'));
    struct Case {
        const char* what;
        QByteArray stored;
        qint64 expectedSize;
    };
    // The expected size has to match exactly. The contents are 12 × 1000 = 12000 bytes, so both
    // 11999 and 12001 are refused, as is a complete stream with one byte after it.
    const QList<Case> cases = {
        {"truncated", packed.left(packed.size() / 2), contents.size()},
        {"smaller than it inflates to", packed, contents.size() - 1},
        {"larger than it inflates to", packed, contents.size() + 1},
        {"not zlib data", contents, contents.size()},
        {"trailing bytes", packed + "x", contents.size()},
        {"a bomb that claims to be small", zeros, 1024 * 1024},
    };
    // The same packed data with its true size inflates, so the refusals below come from what each
    // case changes.
    EXPECT_EQ(QVAttachmentImport::inflate(packed, contents.size()), contents);
    for (const Case& c : cases)
        EXPECT_FALSE(QVAttachmentImport::inflate(c.stored, c.expectedSize).has_value()) << c.what;
}

TEST(QVAttachmentImportNameTest, NamesAreSafeToShowAndToWriteOut)
{
    // Four bytes in UTF-8 and two units in a QString, so a cut by bytes or by units could split
    // it.
    const QString emoji = QStringLiteral("\U0001F600");
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("scan.pdf"), QStringLiteral("scan.pdf")},
        {QStringLiteral("../../.ssh/id_rsa"), QStringLiteral(".._.._.ssh_id_rsa")},
        {QStringLiteral("a\\b.png"), QStringLiteral("a_b.png")},
        {QStringLiteral(".."), QStringLiteral("Attachment")},
        {QStringLiteral("  \t "), QStringLiteral("Attachment")},
        {QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe")},
        {QStringLiteral("line\nbreak.txt"), QStringLiteral("linebreak.txt")},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(QVAttachmentImport::safeName(name), safe) << name.toStdString();

    // The limit is 255 bytes, not characters. ".pdf" takes 4 of them, so at most 62 of the 100
    // emoji fit: 62 × 4 = 248, and one more would pass the remaining 251.
    for (const QString& base : {QString(300, QLatin1Char('a')), emoji.repeated(100)}) {
        const QString shortened = QVAttachmentImport::safeName(base + QStringLiteral(".pdf"));
        EXPECT_LE(shortened.toUtf8().size(), 255);
        EXPECT_TRUE(shortened.endsWith(QStringLiteral(".pdf")));
        EXPECT_EQ(QString::fromUtf8(shortened.toUtf8()), shortened); // no half of a character left
    }
    // The constructor and setName() both apply the same rules, so a name cannot get round them by
    // being set later.
    QVAttachmentImport import(QStringLiteral("a/b"), QByteArray("x"));
    EXPECT_EQ(import.name(), QStringLiteral("a_b"));
    import.setName(QStringLiteral("c/d"));
    EXPECT_EQ(import.name(), QStringLiteral("c_d"));
}

} // namespace
