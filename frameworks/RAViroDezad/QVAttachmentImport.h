#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>

namespace rr {

// A file or a piece of pasted data on its way to becoming an attachment of an entry.
//
// An attachment may hold at most maxAttachmentSize() bytes. A larger one can be compressed:
// first without loss (zlib; the attachment then stores the compressed bytes and says so, and
// reading inflates them), and for an image that stays too large, by re-encoding it smaller as
// JPEG. compressAttachment is slow and may run on any thread while another thread reads the
// import's state.
class QVAttachmentImport {
  public:
    static constexpr qint64 kMaxAttachmentSize = 10 * 1024 * 1024;
    // Compression reads the whole file into memory; past this size it is not tried.
    static constexpr qint64 kMaxCompressibleSize = 256 * 1024 * 1024;
    static constexpr int kThumbnailSide = 256;

    // Null when the URL names no readable regular file.
    static std::shared_ptr<QVAttachmentImport> fromURL(const QUrl& url);
    // An empty MIME type is found from the name and the data.
    QVAttachmentImport(const QString& name, const QByteArray& data, const QString& mimeType = {});

    static qint64 maxAttachmentSize() { return kMaxAttachmentSize; }
    static QString maxAttachmentSizeFormatted();

    QString name() const;
    // Made safe to show and to write out as a file name.
    void setName(const QString& name);
    QString mimeType() const;
    // DMFileAttachmentType: 0 image, 1 PDF document, 2 any other file.
    int fileType() const;
    // Bytes of the contents (before any lossless compression).
    qint64 size() const;
    // The bytes to store exceed the limit.
    bool isTooLarge() const;

    // Brings the import within the limit. YES when it is (also when it already was).
    bool compressAttachment();
    bool completedCompression() const { return m_completed.load(std::memory_order_acquire); }
    // Why compression failed; a null string otherwise.
    QString importErrorMessage() const;

    // The file's contents, read on first use; a null array when the file cannot be read.
    QByteArray contents() const;
    // What the attachment stores: the contents, or their zlib form when isCompressed.
    QByteArray storedData() const;
    bool isCompressed() const;
    // A PNG of at most kThumbnailSide pixels a side for images and PDF documents (their first
    // page); empty for other files.
    QByteArray thumbnailData() const;

    static QByteArray compress(const QByteArray& contents);
    // The contents of stored zlib data that inflates to exactly expectedSize bytes; nothing for
    // damaged data or data that would inflate to more.
    static std::optional<QByteArray> inflate(const QByteArray& stored, qint64 expectedSize);
    static QString safeName(const QString& name);
    static QByteArray thumbnailForImageData(const QByteArray& data);
    static QByteArray thumbnailForPDFData(const QByteArray& data);

  private:
    QVAttachmentImport() = default;
    bool loadContents() const;
    bool fail(const QString& message);

    mutable QMutex m_mutex;
    QString m_name;
    QString m_mimeType;
    QString m_sourcePath;
    mutable QByteArray m_contents;
    mutable bool m_contentsLoaded = false;
    mutable qint64 m_size = 0;
    QByteArray m_compressed;
    bool m_isCompressed = false;
    QString m_errorMessage;
    mutable std::optional<QByteArray> m_thumbnail;
    std::atomic<bool> m_completed{false};
};

} // namespace rr
