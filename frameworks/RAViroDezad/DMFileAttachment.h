#pragma once

#include "frameworks/RAViroDezad/DataModel.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>

namespace rr {

class QVAttachmentImport;

class DMEntry;
class DMFileAttachment;
using DMFileAttachmentPtr = std::shared_ptr<DMFileAttachment>;

enum DMFileAttachmentType : int {
    DMFileAttachmentTypeImage = 0,
    DMFileAttachmentTypePDF = 1,
    DMFileAttachmentTypeOther = 2
};

// Posted (object: the attachment) when its thumbnail was read or made.
inline const QString QKAttachmentUpdatedThumbnail = QStringLiteral("QKAttachmentUpdatedThumbnail");

// A file attached to an entry. The listing holds name, type and size; the contents and the
// thumbnail are read only when asked for.
//
// Its update stamp is set by whoever changes it (a rename sets it, the rename's undo puts the
// old one back), never by a save.
class DMFileAttachment : public DataModel, public std::enable_shared_from_this<DMFileAttachment> {
    Q_OBJECT

  public:
    explicit DMFileAttachment(const QString& key = {});
    static DMFileAttachmentPtr create(const QString& name, const QByteArray& data,
                                      const QString& mimeType = {});

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    // The name to write the file under: the name, with an extension for its type when it has none.
    QString filename() const;
    const QString& mimeType() const { return m_mimeType; }
    int fileType() const { return m_fileType; }
    qint64 size() const { return m_size; }
    QDateTime modifiedDate() const { return updatedDate(); }
    int idx() const { return m_idx; }
    void setIdx(int idx);
    const QString& entry_id() const { return m_entryId; }
    void setEntry_id(const QString& entryKey);
    DMEntry* entry() const;

    // The contents: empty until loadBinaryData (or setData).
    const QByteArray& data() const { return m_data; }
    bool hasLoadedBinaryData() const { return m_dataLoaded; }
    void setData(const QByteArray& data, const QString& mimeType = {});
    // An attachment made from a file import: its name made safe, its contents stored the way the
    // import prepared them (zlib-compressed when that made them fit), its thumbnail kept.
    static DMFileAttachmentPtr createFromImport(const QVAttachmentImport& import);
    void loadBinaryData();
    // Reads on the database queue; completion(success) runs there too. An attachment held by a
    // shared pointer is kept alive until then; leave it alone meanwhile.
    void loadBinaryDataWithCompletion(std::function<void(bool)> completion);
    // Forgets contents read from the vault, so that a closed viewer leaves no copy in memory.
    // Contents not saved yet are kept: they exist nowhere else. Runs on the database queue.
    void releaseBinaryData();

    const QByteArray& thumbnailData() const { return m_thumbnail; }
    bool attemptedToLoadThumbnailData() const { return m_attemptedThumbnail; }
    // Reads the stored thumbnail, or makes one from an image's contents and stores it;
    // then posts QKAttachmentUpdatedThumbnail.
    void loadThumbnailData();

    // A copy with a fresh key, contents included.
    DMFileAttachmentPtr copy();
    // A destroyed attachment that comes back (an undone removal): its contents are read while
    // they are still stored, then it takes a fresh key and is inserted again by its next save.
    void loadForStoringAgain();
    void markToStoreAgain();

    // Decodes image contents within a bound on the decoder's memory, scaled down to fit a square
    // of fitInside when that is given; null when they are no image.
    static QImage readImage(const QByteArray& data, int fitInside = 0);
    // The image as JPEG (quality 0 to 100, -1 the encoder's default); what shows through a
    // transparent part becomes white, not black. Empty when it cannot be encoded.
    static QByteArray jpegDataOfImage(const QImage& image, int quality = -1);

    static QString mimeTypeForPathExtension(const QString& extension);
    static int fileTypeForMimeType(const QString& mimeType);
    // Images and PDF documents can be attached.
    static bool isFileURLSupportedType(const QUrl& url);
    static QString selectClause();
    static DMFileAttachmentPtr fromRow(const SQLCursor& row);

  signals:
    void nameChanged(const QString& name);
    void dataChanged();
    void thumbnailUpdated();

  protected:
    bool writeChanges() override;
    void didSave() override;
    void didDestroy() override;
    void readBase() override;
    QString tableName() const override { return QStringLiteral("attachments"); }
    bool applyAttribute(const QString& attribute, const QVariant& value) override;

  private:
    friend class DMEntry;
    void setOwner(DMEntry* owner);
    void assign(const SQLCursor& row);
    static QByteArray makeThumbnail(const QByteArray& data);

    QString m_name;
    QString m_mimeType;
    int m_fileType = DMFileAttachmentTypeOther;
    qint64 m_size = 0;
    int m_idx = 0;
    QString m_entryId;
    QByteArray m_data;
    QByteArray m_compressedData; // what is stored instead of m_data, when not empty
    QByteArray m_thumbnail;
    bool m_dataLoaded = false;
    bool m_dataChanged = false;
    bool m_attemptedThumbnail = false;
    QPointer<DMEntry> m_owner;
};

} // namespace rr
