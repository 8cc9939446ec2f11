/*
 * Implements attachment records whose metadata, contents and thumbnail travel separately: a
 * listing row fills the metadata, while contents and thumbnail are fetched by key on request.
 * m_dataLoaded says the contents are in memory, m_dataChanged that the next save must write them.
 * New contents enter through setData, which sets both flags. A save writes the metadata row, then
 * the contents when they changed, and didSave clears the change flag. A non-empty m_compressedData
 * is stored in place of m_data, which stays inflated in memory.
 */
#include "frameworks/RAViroDezad/DMFileAttachment.h"

#include "frameworks/RAViroDezad/QVAttachmentImport.h"

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QPainter>

namespace rr {

namespace {
constexpr int kThumbnailSide = 256;
// Attachments arrive by sync and import: a crafted image must not make the decoder allocate
// without bound.
constexpr int kImageAllocationLimitMB = 256;

// assign() reads these columns by position, 0 to 8, so a change of order here has to be made there
// as well.
const QString kColumns = QStringLiteral("a.id, a.entry_id, a.name, a.mime_type, a.file_type, a.idx, a.size, "
                                        "a.created_at, a.updated_at");
} // namespace

DMFileAttachment::DMFileAttachment(const QString& key) : DataModel(key)
{
    if (isNewRecord())
        markChanged();
}

DMFileAttachmentPtr DMFileAttachment::create(const QString& name, const QByteArray& data,
                                             const QString& mimeType)
{
    auto attachment = std::make_shared<DMFileAttachment>();
    attachment->m_name = name;
    // Without a given type the name's suffix decides: "scan.pdf" gives application/pdf, a name
    // without a suffix application/octet-stream.
    attachment->setData(data,
                        mimeType.isEmpty() ? mimeTypeForPathExtension(QFileInfo(name).suffix()) : mimeType);
    return attachment;
}

DMFileAttachmentPtr DMFileAttachment::createFromImport(const QVAttachmentImport& import)
{
    auto attachment =
        create(QVAttachmentImport::safeName(import.name()), import.contents(), import.mimeType());
    // These fields are set after create(), because setData derives the file type from the MIME
    // type and clears the thumbnail and the compressed copy; set earlier, they would be lost.
    attachment->m_fileType = import.fileType();
    attachment->m_thumbnail = import.thumbnailData();
    attachment->m_attemptedThumbnail = true;
    if (import.isCompressed())
        attachment->m_compressedData = import.storedData();
    return attachment;
}

void DMFileAttachment::setName(const QString& name)
{
    if (changeAttribute(m_name, name) && emitting())
        emit nameChanged(name);
}

QString DMFileAttachment::filename() const
{
    if (!QFileInfo(m_name).suffix().isEmpty())
        return m_name;
    // "report" of type application/pdf becomes "report.pdf". A type with no known suffix leaves
    // the name as it is.
    const QString suffix = QMimeDatabase().mimeTypeForName(m_mimeType).preferredSuffix();
    return suffix.isEmpty() ? m_name : m_name + QLatin1Char('.') + suffix;
}

void DMFileAttachment::setIdx(int idx)
{
    changeAttribute(m_idx, idx);
}

void DMFileAttachment::setEntry_id(const QString& entryKey)
{
    changeAttribute(m_entryId, entryKey);
}

void DMFileAttachment::setData(const QByteArray& data, const QString& mimeType)
{
    m_data = data;
    // A compressed copy of the old contents would win over m_data in writeChanges.
    m_compressedData.clear();
    m_size = data.size();
    m_dataLoaded = true;
    m_dataChanged = true;
    // An empty type keeps the previous MIME and file type, so contents can be replaced without
    // naming the type again.
    if (!mimeType.isEmpty()) {
        m_mimeType = mimeType;
        m_fileType = fileTypeForMimeType(mimeType);
    }
    // The old thumbnail no longer shows these contents.
    m_thumbnail.clear();
    m_attemptedThumbnail = false;
    markChanged();
    if (emitting())
        emit dataChanged();
}

void DMFileAttachment::loadBinaryData()
{
    // No row exists yet, so the contents given to setData stay as they are.
    if (isNewRecord()) {
        m_dataLoaded = true;
        return;
    }
    const auto rows = manager().rowsFor(
        QStringLiteral("SELECT data, compressed, size FROM attachments WHERE id = ?;"), {key()});
    // A missing row yields empty contents and still counts as loaded.
    m_data = rows.isEmpty() ? QByteArray() : rows.first().value(0).toByteArray();
    if (!rows.isEmpty() && rows.first().value(1).toBool()) {
        // The size column holds the inflated length. When inflating fails, the contents become
        // empty while m_size keeps its value; loadForStoringAgain takes that mismatch as a reason
        // to read again.
        const std::optional<QByteArray> inflated =
            QVAttachmentImport::inflate(m_data, rows.first().value(2).toLongLong());
        if (!inflated)
            QVLog(QStringLiteral("A compressed attachment could not be read back"));
        m_data = inflated.value_or(QByteArray());
    }
    m_dataLoaded = true;
}

void DMFileAttachment::loadBinaryDataWithCompletion(std::function<void(bool)> completion)
{
    // Null when no shared pointer holds this object; the caller then has to keep it alive until
    // the completion has run, since the lambda uses this.
    std::shared_ptr<DMFileAttachment> keepAlive = weak_from_this().lock();
    manager().inQueueAsync([this, keepAlive, completion = std::move(completion)] {
        bool loaded = false;
        try {
            loadBinaryData();
            // True means that the read did not throw; a missing row also gets here, with empty
            // contents.
            loaded = true;
        } catch (const DatabaseException& e) {
            QVLog(QStringLiteral("Unable to read an attachment: %1").arg(e.message()));
        }
        if (completion)
            completion(loaded);
    });
}

void DMFileAttachment::releaseBinaryData()
{
    // On the database queue, after any read still running there.
    std::shared_ptr<DMFileAttachment> keepAlive = weak_from_this().lock();
    manager().inQueueAsync([this, keepAlive] {
        // Tested on the queue and not by the caller, since a read queued earlier may still change
        // these flags. m_size stays, and the cleared m_dataLoaded tells later users to load again.
        if (m_dataChanged || isNewRecord() || !m_dataLoaded)
            return;
        m_data = QByteArray();
        m_dataLoaded = false;
    });
}

QByteArray DMFileAttachment::jpegDataOfImage(const QImage& image, int quality)
{
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the writer reads the image.
    QPainter(&opaque).drawImage(0, 0, image);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    return writer.write(opaque) ? jpeg : QByteArray();
}

QImage DMFileAttachment::readImage(const QByteArray& data, int fitInside)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // An image that needs more than this fails to decode, and read() answers a null image.
    reader.setAllocationLimit(kImageAllocationLimitMB);
    const QSize full = reader.size();
    // The size is asked for before decoding, so a large image is scaled while it is read: 4000 x
    // 3000 with fitInside 256 is read as 256 x 192. Smaller images are not enlarged.
    if (fitInside > 0 && full.isValid() && (full.width() > fitInside || full.height() > fitInside))
        reader.setScaledSize(full.scaled(fitInside, fitInside, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    return image.width() > 0 && image.height() > 0 ? image : QImage();
}

QByteArray DMFileAttachment::makeThumbnail(const QByteArray& data)
{
    const QImage image = readImage(data, kThumbnailSide);
    if (image.isNull())
        return {};
    // Scaling here covers formats whose size the reader could not tell beforehand; readImage
    // returns those at full size.
    const QImage fitted =
        image.width() > kThumbnailSide || image.height() > kThumbnailSide
            ? image.scaled(kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : image;
    QByteArray encoded;
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    fitted.save(&out, "PNG");
    return encoded;
}

void DMFileAttachment::loadThumbnailData()
{
    // Set before the read, so an attempt that yields nothing counts too and callers can avoid
    // repeating it.
    m_attemptedThumbnail = true;
    VeilDBManager& db = manager();
    db.inQueue([&] {
        if (!isNewRecord())
            m_thumbnail =
                db.getScalar(QStringLiteral("SELECT thumbnail FROM attachments WHERE id = ?;"), {key()})
                    .toByteArray();
        // Only an image without a stored thumbnail goes on to have its contents loaded and
        // decoded.
        if (!m_thumbnail.isEmpty() || m_fileType != DMFileAttachmentTypeImage)
            return;
        if (!m_dataLoaded)
            loadBinaryData();
        m_thumbnail = makeThumbnail(m_data);
        // Written straight to the row, without marking the record changed. A new record has no row
        // yet; its thumbnail is stored with the contents by writeChanges.
        if (!m_thumbnail.isEmpty() && !isNewRecord())
            db.execute(QStringLiteral("UPDATE attachments SET thumbnail = ? WHERE id = ?;"),
                       {m_thumbnail, key()});
    });
    // The signal and the notification are sent even when no thumbnail resulted, so receivers must
    // expect empty thumbnailData().
    if (emitting())
        emit thumbnailUpdated();
    NotificationCenter::defaultCenter().post(QKAttachmentUpdatedThumbnail, this);
}

DMFileAttachmentPtr DMFileAttachment::copy()
{
    if (!m_dataLoaded)
        loadBinaryData();
    // The entry key is not carried over: the copy needs setEntry_id before it can be saved. Its
    // thumbnail starts empty as well.
    auto attachment = create(m_name, m_data, m_mimeType);
    attachment->m_idx = m_idx;
    return attachment;
}

void DMFileAttachment::loadForStoringAgain()
{
    // Empty contents with a size above zero are read once more although they count as loaded.
    if (!m_dataLoaded || (m_data.isEmpty() && m_size > 0))
        loadBinaryData();
}

void DMFileAttachment::markToStoreAgain()
{
    // Such a record is already due to be inserted with its contents. This also makes a second call
    // do nothing.
    if (isNewRecord() && m_dataChanged)
        return;
    // The contents must be in memory by now: with a new key and the new-record flag,
    // loadBinaryData no longer reads a row. The flag makes the next save insert, and m_dataChanged
    // makes it write the contents too.
    setKey(newKey());
    setNewRecord(true);
    // Read back inflated: stored as small as it was before.
    if (m_compressedData.isEmpty() && m_data.size() > QVAttachmentImport::maxAttachmentSize())
        m_compressedData = QVAttachmentImport::compress(m_data);
    m_dataChanged = true;
    markChanged();
}

QString DMFileAttachment::mimeTypeForPathExtension(const QString& extension)
{
    if (extension.isEmpty())
        return QStringLiteral("application/octet-stream");
    // MatchExtension looks at the name alone, so "file.png" need not exist to give image/png.
    return QMimeDatabase()
        .mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension)
        .name();
}

int DMFileAttachment::fileTypeForMimeType(const QString& mimeType)
{
    if (mimeType.startsWith(QLatin1String("image/")))
        return DMFileAttachmentTypeImage;
    if (mimeType == QLatin1String("application/pdf"))
        return DMFileAttachmentTypePDF;
    return DMFileAttachmentTypeOther;
}

bool DMFileAttachment::isFileURLSupportedType(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    // Unlike mimeTypeForPathExtension, this lookup may also read the file's contents to decide.
    const QString mime = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name();
    return fileTypeForMimeType(mime) != DMFileAttachmentTypeOther;
}

QString DMFileAttachment::selectClause()
{
    return QStringLiteral("SELECT %1 FROM attachments a").arg(kColumns);
}

void DMFileAttachment::assign(const SQLCursor& row)
{
    setKey(row.text(0));
    m_entryId = row.text(1);
    m_name = row.text(2);
    m_mimeType = row.text(3);
    m_fileType = int(row.integer(4));
    m_idx = int(row.integer(5));
    m_size = row.integer(6);
    assignTimestamps(row.text(7), row.text(8));
    setNewRecord(false);
    setDirty(false);
}

DMFileAttachmentPtr DMFileAttachment::fromRow(const SQLCursor& row)
{
    auto attachment = std::make_shared<DMFileAttachment>(row.text(0));
    attachment->assign(row);
    return attachment;
}

bool DMFileAttachment::writeChanges()
{
    if (!isDirty() && !isNewRecord())
        return false;
    if (m_entryId.isEmpty())
        throw DatabaseException(QStringLiteral("An attachment is saved with its entry"));
    if (isNewRecord())
        stampCreation();
    VeilDBManager& db = manager();
    // The conflict branch updates the row in place, so created_at and the stored contents survive
    // a change of metadata.
    db.execute(
        QStringLiteral(
            "INSERT INTO attachments (id, entry_id, name, mime_type, file_type, idx, size, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET "
            "entry_id = excluded.entry_id, name = excluded.name, mime_type = excluded.mime_type, "
            "file_type = excluded.file_type, idx = excluded.idx, size = excluded.size, "
            "updated_at = excluded.updated_at;"),
        {key(), m_entryId, m_name, m_mimeType, m_fileType, m_idx, m_size, created_at(), updated_at()});
    // Skipped for a mere rename: m_data may not be loaded then, and writing it would replace the
    // stored contents with nothing. The compressed column tells loadBinaryData whether to inflate.
    if (m_dataChanged)
        db.execute(
            QStringLiteral("UPDATE attachments SET data = ?, compressed = ?, thumbnail = ? WHERE id = ?;"),
            {m_compressedData.isEmpty() ? m_data : m_compressedData, !m_compressedData.isEmpty(),
             m_thumbnail.isEmpty() ? QVariant() : QVariant(m_thumbnail), key()});
    return true;
}

void DMFileAttachment::didSave()
{
    // From here on the contents exist in the vault, and releaseBinaryData may drop them.
    m_dataChanged = false;
    DataModel::didSave();
}

// A destroyed attachment leaves its entry's list, so that the entry's next save does not
// store it again.
void DMFileAttachment::didDestroy()
{
    // m_owner is a guarded pointer and turns null when the entry is deleted first.
    if (m_owner)
        m_owner->forgetAttachment(this);
}

void DMFileAttachment::readBase()
{
    const bool found = readFirstRow(selectClause() + QStringLiteral(" WHERE a.id = ?;"), {key()},
                                    [&](const SQLCursor& row) { assign(row); });
    if (!found)
        throw DatabaseException(QStringLiteral("The attachment no longer exists"));
}

bool DMFileAttachment::applyAttribute(const QString& attribute, const QVariant& value)
{
    // Only the name can be set this way; false reports that the attribute was not handled.
    if (attribute == QLatin1String("name")) {
        m_name = value.toString();
        if (emitting())
            emit nameChanged(m_name);
        return true;
    }
    return false;
}

// Defined here, where DMEntry is complete, as a guarded pointer needs.
DMEntry* DMFileAttachment::entry() const
{
    return m_owner;
}

void DMFileAttachment::setOwner(DMEntry* owner)
{
    m_owner = owner;
}

} // namespace rr
