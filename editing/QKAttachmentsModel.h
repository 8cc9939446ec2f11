#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <functional>

namespace rr {

// The shown entry's attachments in their order, one row each, for the grid and the list: the
// name (editable), size and modified date, and a thumbnail read off the main thread the first
// time a row is shown ("ImageLoading" until then, "GenericDocumentIcon" when the file has none).
// The entry's list is the one source: inserting and removing here change the entry.
class QKAttachmentsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { NameColumn, SizeColumn, ModifiedColumn, ColumnCount };
    enum Role { AttachmentRole = Qt::UserRole + 1, ThumbnailStateRole };
    enum ThumbnailState { ThumbnailLoading, ThumbnailShown, NoThumbnail };
    // Answers whether the name was taken (an empty one is not).
    using Renamer = std::function<bool(const DMFileAttachmentPtr& attachment, const QString& name)>;

    explicit QKAttachmentsModel(QObject* parent = nullptr);
    ~QKAttachmentsModel() override;

    // Shows the entry's list again when it is another entry or its list was read again.
    void setEntry(const DMEntryPtr& entry);
    const DMEntryPtr& entry() const { return m_entry; }
    void setRenamer(Renamer renamer) { m_renamer = std::move(renamer); }

    DMFileAttachmentPtr attachmentAt(int row) const;
    int indexOf(const DMFileAttachmentPtr& attachment) const;
    QList<DMFileAttachmentPtr> attachmentsAt(const QList<int>& rows) const;
    // Each at its position of the list after the insertion; positions ascending.
    void insertAttachments(const QList<DMFileAttachmentPtr>& attachments, const QList<int>& positions);
    void removeAttachmentsAt(const QList<int>& rows);
    // A name or data change of the attachment shows.
    void attachmentChanged(const DMFileAttachmentPtr& attachment);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    ThumbnailState thumbnailState(const DMFileAttachmentPtr& attachment) const;
    QImage thumbnail(const DMFileAttachmentPtr& attachment) const;
    void loadThumbnail(const DMFileAttachmentPtr& attachment) const;
    void thumbnailLoaded(const DMFileAttachment* attachment);

    DMEntryPtr m_entry;
    // The list last shown, to see that the entry read it again.
    QList<DMFileAttachmentPtr> m_shown;
    Renamer m_renamer;
    // Attachments whose thumbnail is being read; read only once each.
    mutable QHash<const DMFileAttachment*, bool> m_loading;
    mutable QHash<const DMFileAttachment*, QImage> m_decoded;
};

} // namespace rr
