/*
 * Takes a file or a block of bytes, settles its name and type, and brings it under the attachment
 * limit with zlib or, for images, by re-encoding. A file import starts with just its path, name,
 * type and size; loadContents reads the bytes once, when contents, storedData, compressAttachment
 * or thumbnailData first needs them. One non-recursive mutex guards the state that changes, so
 * methods release it before calling another method that locks, and do slow work on local copies.
 * Until compressAttachment has succeeded, storedData returns the contents as they are, even when
 * they exceed the limit.
 */
#include "frameworks/RAViroDezad/QVAttachmentImport.h"

// DMFileAttachment.h needs the entry class complete for its QPointer.
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/foundation/Localization.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPdfDocument>

#include <zlib.h>

namespace rr {

namespace {

// Images come from outside; a crafted one must not make the decoder allocate without bound.
constexpr int kImageAllocationLimitMB = 256;
// Counted in UTF-8 bytes, not characters: 100 characters of three bytes each already exceed it.
constexpr qsizetype kMaxNameBytes = 255;
constexpr int kInflateChunk = 64 * 1024;

// An empty array means the encoder failed. Quality -1 leaves the choice to Qt's default.
QByteArray encodeImage(const QImage& image, const char* format, int quality = -1)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality))
        return {};
    return encoded;
}

QImage readImage(const QByteArray& data, int maxSide = 0)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMB);
    // Applies the orientation stored in the file to the pixels. Without it a photo taken sideways
    // would stay sideways once re-encoded, because the new file carries no orientation of the old
    // one.
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scales down only, while decoding, which saves memory: with maxSide 256, a 4000x3000 image is
    // read at 256x192 and a 100x80 one is left alone. The box is square, so a later rotation still
    // fits it.
    if (maxSide > 0 && full.isValid() && (full.width() > maxSide || full.height() > maxSide))
        reader.setScaledSize(full.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    return reader.read();
}

// JPEG has no transparency: transparent parts become white, as they show on a page.
QImage opaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

// The smallest loss that brings the image within limit: first lower JPEG quality, then size.
std::optional<QByteArray> shrinkImage(const QByteArray& data, qint64 limit)
{
    const QImage image = readImage(data);
    if (image.isNull())
        return std::nullopt;
    const QImage flat = opaque(image);
    // Each size is tried at all three qualities before the next smaller one, at most 18 encodings.
    // Scaling starts from the full image each time, so that losses do not add up from step to
    // step.
    for (const double scale : {1.0, 0.75, 0.5, 0.35, 0.25, 0.15}) {
        const QImage scaled =
            scale == 1.0 ? flat
                         : flat.scaled(flat.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            break;
        for (const int quality : {85, 70, 50}) {
            const QByteArray jpeg = encodeImage(scaled, "JPEG", quality);
            if (!jpeg.isEmpty() && jpeg.size() <= limit)
                return jpeg;
        }
    }
    return std::nullopt;
}

QString withSuffix(const QString& name, const QString& suffix)
{
    const QFileInfo info(name);
    // The extra 1 removes the dot: "scan.png" becomes "scan.jpg", while "README", having no
    // suffix, becomes "README.jpg".
    const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
    return base + QLatin1Char('.') + suffix;
}

// The contents decide what a file is, so that an image sent as "scan.txt" still shows as an
// image; the name only refines them ("report.csv" is text, "letter.docx" a zip archive).
QString detectMimeType(const QString& fileName, const QMimeType& byContent)
{
    QMimeDatabase database;
    const QMimeType byName = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const bool nameKnown = byName.isValid() && !byName.isDefault();
    // The name wins in three cases: the contents say nothing, the file is empty, or the name's
    // type is a special case of the contents' type. An empty "notes.txt" is therefore still text,
    // but a PNG named "scan.txt" is not, as plain text does not derive from PNG.
    if (nameKnown && (byContent.isDefault() || byContent.name() == QLatin1String("application/x-zerosize") ||
                      byName.inherits(byContent.name())))
        return byName.name();
    return byContent.name();
}

} // namespace

std::shared_ptr<QVAttachmentImport> QVAttachmentImport::fromURL(const QUrl& url)
{
    if (!url.isLocalFile())
        return nullptr;
    const QFileInfo info(url.toLocalFile());
    if (!info.isFile() || !info.isReadable())
        return nullptr;
    // The default constructor is private, so std::make_shared could not call it.
    std::shared_ptr<QVAttachmentImport> import(new QVAttachmentImport());
    import->m_sourcePath = info.absoluteFilePath();
    import->m_name = safeName(info.fileName());
    // Opening the file proves that it can be read and gives type detection its data; the full
    // contents are left for loadContents.
    QFile file(info.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    import->m_mimeType = detectMimeType(info.fileName(), QMimeDatabase().mimeTypeForData(&file));
    import->m_size = info.size();
    return import;
}

// Null data is stored as an empty, non-null array, because null contents mean a failed read
// everywhere else in the class.
QVAttachmentImport::QVAttachmentImport(const QString& name, const QByteArray& data, const QString& mimeType)
    : m_name(safeName(name)), m_contents(data.isNull() ? QByteArray("") : data), m_contentsLoaded(true),
      m_size(data.size())
{
    m_mimeType = mimeType.isEmpty() ? detectMimeType(name, QMimeDatabase().mimeTypeForData(data)) : mimeType;
}

QString QVAttachmentImport::maxAttachmentSizeFormatted()
{
    return QLocale().formattedDataSize(kMaxAttachmentSize, 0, QLocale::DataSizeTraditionalFormat);
}

QString QVAttachmentImport::name() const
{
    QMutexLocker lock(&m_mutex);
    return m_name;
}

void QVAttachmentImport::setName(const QString& name)
{
    QMutexLocker lock(&m_mutex);
    m_name = safeName(name);
}

QString QVAttachmentImport::mimeType() const
{
    QMutexLocker lock(&m_mutex);
    return m_mimeType;
}

int QVAttachmentImport::fileType() const
{
    // mimeType takes the lock, so this must not be called while holding it.
    return DMFileAttachment::fileTypeForMimeType(mimeType());
}

qint64 QVAttachmentImport::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_size;
}

bool QVAttachmentImport::isTooLarge() const
{
    QMutexLocker lock(&m_mutex);
    // Compares what would be stored, not what size() reports: 12 MB of text packed into 3 MB is no
    // longer too large. Exactly 10,485,760 bytes still fits.
    return (m_isCompressed ? m_compressed.size() : m_size) > kMaxAttachmentSize;
}

bool QVAttachmentImport::isCompressed() const
{
    QMutexLocker lock(&m_mutex);
    return m_isCompressed;
}

QString QVAttachmentImport::importErrorMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_errorMessage;
}

// The file is read without holding the lock, so that the interface can ask for the name and
// state of an import while a large file is read for compression.
bool QVAttachmentImport::loadContents() const
{
    {
        // A failed read is remembered too, as loaded but null contents, so the file is not tried
        // again.
        QMutexLocker lock(&m_mutex);
        if (m_contentsLoaded)
            return !m_contents.isNull();
    }
    QFile file(m_sourcePath);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) {
        // Read one byte more than compression accepts, to know the file grew past it.
        data = file.read(kMaxCompressibleSize + 1);
        // After an error the part already read is thrown away, so a truncated file is never taken
        // for a whole one. A file that is merely empty becomes a non-null array and counts as
        // read.
        if (file.error() != QFileDevice::NoError)
            data = QByteArray();
        else if (data.isNull())
            data = QByteArray("");
    }
    QMutexLocker lock(&m_mutex);
    // Two threads may both have read the file. The first result stays, and a late one must not
    // overwrite it, since compressAttachment may have replaced the contents by a JPEG in the
    // meantime.
    if (!m_contentsLoaded) {
        m_contents = data;
        m_contentsLoaded = true;
        // The file may have grown or shrunk since fromURL took its size.
        if (!data.isNull())
            m_size = data.size();
    }
    return !m_contents.isNull();
}

QByteArray QVAttachmentImport::contents() const
{
    if (!loadContents())
        return QByteArray();
    QMutexLocker lock(&m_mutex);
    return m_contents;
}

QByteArray QVAttachmentImport::storedData() const
{
    if (!loadContents())
        return QByteArray();
    QMutexLocker lock(&m_mutex);
    return m_isCompressed ? m_compressed : m_contents;
}

// Takes the lock itself, so callers must not hold it. The message is set before the flag, so
// whoever sees completion also finds the reason. Returning false lets callers leave in one
// statement.
bool QVAttachmentImport::fail(const QString& message)
{
    {
        QMutexLocker lock(&m_mutex);
        m_errorMessage = message;
    }
    m_completed.store(true, std::memory_order_release);
    return false;
}

bool QVAttachmentImport::compressAttachment()
{
    if (!isTooLarge()) {
        m_completed.store(true, std::memory_order_release);
        return true;
    }
    // The recorded size rejects a huge file before any of it is read into memory; the check below
    // repeats this on the bytes actually read, in case the file has grown.
    if (size() > kMaxCompressibleSize)
        return fail(L("The file is too large to be compressed."));
    const QByteArray original = contents();
    if (original.isNull())
        return fail(L("The file could not be read."));
    if (original.size() > kMaxCompressibleSize)
        return fail(L("The file is too large to be compressed."));

    // Packing runs on a local copy without the lock, so other threads can go on asking for the
    // state. An empty result means zlib failed.
    const QByteArray packed = compress(original);
    if (!packed.isEmpty() && packed.size() <= kMaxAttachmentSize) {
        QMutexLocker lock(&m_mutex);
        // m_contents and m_size keep describing the unpacked file; the size is what inflate later
        // needs as its expected size.
        m_compressed = packed;
        m_isCompressed = true;
    } else if (fileType() == DMFileAttachmentTypeImage) {
        const std::optional<QByteArray> jpeg = shrinkImage(original, kMaxAttachmentSize);
        if (!jpeg)
            return fail(L("The image could not be made smaller than %1.").arg(maxAttachmentSizeFormatted()));
        // The JPEG becomes the contents themselves and m_isCompressed stays false, as nothing has
        // to be inflated on reading. Size, type and name change under the same lock, so no reader
        // sees them disagree.
        QMutexLocker lock(&m_mutex);
        m_contents = *jpeg;
        m_size = jpeg->size();
        m_mimeType = QStringLiteral("image/jpeg");
        m_name = safeName(withSuffix(m_name, QStringLiteral("jpg")));
        // The next request draws the thumbnail from the new image.
        m_thumbnail.reset();
    } else {
        return fail(L("The file could not be compressed below %1.").arg(maxAttachmentSizeFormatted()));
    }
    m_completed.store(true, std::memory_order_release);
    return true;
}

QByteArray QVAttachmentImport::thumbnailData() const
{
    {
        QMutexLocker lock(&m_mutex);
        // An empty thumbnail is cached as well, so a file that yields none is not decoded again.
        if (m_thumbnail)
            return *m_thumbnail;
    }
    const int type = fileType();
    const QByteArray thumbnail = type == DMFileAttachmentTypeImage ? thumbnailForImageData(contents())
                                 : type == DMFileAttachmentTypePDF ? thumbnailForPDFData(contents())
                                                                   : QByteArray();
    QMutexLocker lock(&m_mutex);
    m_thumbnail = thumbnail;
    return thumbnail;
}

QByteArray QVAttachmentImport::thumbnailForImageData(const QByteArray& data)
{
    QImage image = readImage(data, kThumbnailSide);
    if (image.isNull())
        return {};
    // Some decoders ignore the scaled size.
    if (image.width() > kThumbnailSide || image.height() > kThumbnailSide)
        image = image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return encodeImage(image, "PNG");
}

// The first page, read from memory: the document never reaches the disk unencrypted.
QByteArray QVAttachmentImport::thumbnailForPDFData(const QByteArray& data)
{
    // The document reads from the buffer while rendering, so both are declared before it and are
    // destroyed after it.
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return {};
    const QSizeF page = document.pagePointSize(0);
    if (page.isEmpty())
        return {};
    // A US Letter page of 612x792 points becomes 198x256. The minimum of one pixel matters for
    // extreme shapes: 10x10000 would otherwise round to a width of 0.
    const QSize size =
        page.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    const QImage rendered = document.render(0, size);
    if (rendered.isNull())
        return {};
    return encodeImage(opaque(rendered), "PNG");
}

QByteArray QVAttachmentImport::compress(const QByteArray& contents)
{
    // compressBound gives the worst case, so the output always has room. compress2 then sets
    // length to the bytes really written, and the rest is cut off.
    uLongf length = compressBound(static_cast<uLong>(contents.size()));
    QByteArray packed(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &length,
                  reinterpret_cast<const Bytef*>(contents.constData()), static_cast<uLong>(contents.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    packed.truncate(static_cast<qsizetype>(length));
    return packed;
}

std::optional<QByteArray> QVAttachmentImport::inflate(const QByteArray& stored, qint64 expectedSize)
{
    // Both sizes are checked before anything is reserved, which also keeps the later casts to
    // zlib's 32-bit counters in range.
    if (expectedSize < 0 || expectedSize > kMaxCompressibleSize || stored.size() > kMaxCompressibleSize)
        return std::nullopt;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return std::nullopt;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(expectedSize));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stored.constData()));
    stream.avail_in = static_cast<uInt>(stored.size());
    QByteArray chunk(kInflateChunk, Qt::Uninitialized);
    int result = Z_OK;
    // Inflates chunk by chunk and stops as soon as the output passes the expected size, so a
    // crafted blob cannot make it allocate more than that.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        result = ::inflate(&stream, Z_NO_FLUSH);
        // Input that runs out before the end of the stream gives Z_BUF_ERROR here, which ends the
        // loop as a failure.
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        const qsizetype produced = chunk.size() - static_cast<qsizetype>(stream.avail_out);
        // With 100,000 bytes expected, the first chunk adds 65,536 and the second 34,464; a single
        // byte more is refused before it is appended.
        if (out.size() + produced > expectedSize) {
            result = Z_DATA_ERROR;
            break;
        }
        out.append(chunk.constData(), produced);
    }
    inflateEnd(&stream);
    // Requires a finished stream, exactly the expected length and no bytes left over after it.
    if (result != Z_STREAM_END || out.size() != expectedSize || stream.avail_in != 0)
        return std::nullopt;
    return out;
}

QString QVAttachmentImport::safeName(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        // Control and format characters (such as a right-to-left override that makes
        // "txt.exe" read as "exe.txt") are dropped; separators would name a folder.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        safe.append(c == QLatin1Char('/') || c == QLatin1Char('\\') ? QLatin1Char('_') : c);
    }
    // Trimming follows the removal of hidden characters, so spaces behind one are caught too. "."
    // and ".." would name folders and are replaced, as is an empty result.
    safe = safe.trimmed();
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        return L("Attachment");
    if (safe.toUtf8().size() <= kMaxNameBytes)
        return safe;
    // Shortened from the end of the base name, so that the extension still tells the type.
    const QString suffix = QFileInfo(safe).suffix();
    // A suffix of more than 16 characters is treated as part of the name and may be cut.
    const QString tail = suffix.isEmpty() || suffix.size() > 16 ? QString() : QLatin1Char('.') + suffix;
    QString base = safe.left(safe.size() - tail.size());
    // For 300 letters "a" followed by ".pdf", 251 letters remain. If cutting leaves the first half
    // of a surrogate pair at the end, that goes too, since alone it is not a valid character.
    while (!base.isEmpty() && (base + tail).toUtf8().size() > kMaxNameBytes) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + tail;
}

} // namespace rr
