#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>

namespace rr {

// The attachments of the entry shown, in order, for the grid and the list: name, size and
// modified date, and a thumbnail read off the main thread the first time a row is shown
// ("ImageLoading" until then, "GenericDocumentIcon" when the file has none).
class QKAttachmentsArrayController : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { NameColumn, SizeColumn, ModifiedColumn, ColumnCount };
    enum Role { AttachmentRole = Qt::UserRole + 1, ThumbnailStateRole };
    enum ThumbnailState { ThumbnailLoading, ThumbnailShown, NoThumbnail };

    explicit QKAttachmentsArrayController(QObject* parent = nullptr);
    ~QKAttachmentsArrayController() override;

    void setEntry(const DMEntryPtr& entry);
    DMEntryPtr entry() const { return m_entry; }
    // Reads the entry's list again (attachments added or removed).
    void reload();
    const QList<DMFileAttachmentPtr>& arrangedObjects() const { return m_attachments; }
    DMFileAttachmentPtr attachmentAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    ThumbnailState thumbnailState(const DMFileAttachmentPtr& attachment) const;
    QImage thumbnail(const DMFileAttachmentPtr& attachment) const;
    void loadThumbnail(const DMFileAttachmentPtr& attachment) const;
    void thumbnailLoaded(const DMFileAttachment* attachment);

    DMEntryPtr m_entry;
    QList<DMFileAttachmentPtr> m_attachments;
    // Rows whose thumbnail is being read; read only once per attachment.
    mutable QHash<const DMFileAttachment*, bool> m_loading;
    mutable QHash<const DMFileAttachment*, QImage> m_decoded;
};

} // namespace rr
