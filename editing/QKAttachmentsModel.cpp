/*
 * Presents an entry's attachments as a table whose rows can be inserted, removed and renamed. Rows
 * are read from the entry itself; m_shown is a copy of the list last announced, by which setEntry
 * tells whether views need a reset. A change to the list therefore goes through the insert and
 * remove methods here, or is followed by setEntry. Thumbnails travel from data() through
 * thumbnailState to a background read, then back through thumbnailLoaded on the main thread, whose
 * signal makes views ask again. m_loading and m_decoded hold that progress, keyed by address.
 */
#include "editing/QKAttachmentsModel.h"

#include "editing/QKAttachmentViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "uikit/QKImageLibrary.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

namespace rr {

namespace {
constexpr int kPlaceholderSide = 128;

QImage placeholder(const QString& name)
{
    return QKImageLibrary::shared().image(name, QSize(kPlaceholderSide, kPlaceholderSide));
}
} // namespace

QKAttachmentsModel::QKAttachmentsModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Posted on the thread that read the thumbnail; the rows change on the main thread.
    QPointer<QKAttachmentsModel> self(this);
    NotificationCenter::defaultCenter().addObserver(
        this, QKAttachmentUpdatedThumbnail, nullptr, [self](const Notification& notification) {
            // Just the address is handed on; thumbnailLoaded uses it as a key and never
            // dereferences it.
            const auto* attachment = static_cast<const DMFileAttachment*>(notification.object());
            Dispatch::main([self, attachment] {
                if (self)
                    self->thumbnailLoaded(attachment);
            });
        });
}

QKAttachmentsModel::~QKAttachmentsModel() = default;

void QKAttachmentsModel::setEntry(const DMEntryPtr& entry)
{
    const QList<DMFileAttachmentPtr> list = entry ? entry->attachments() : QList<DMFileAttachmentPtr>();
    // Setting the same entry again with an unchanged list skips the reset, which would cost views
    // their selection. With A and B shown and the entry now holding A, B and C, the lists differ
    // and the reset goes ahead.
    if (entry == m_entry && list == m_shown)
        return;
    beginResetModel();
    m_entry = entry;
    m_shown = list;
    // Reads still running stay marked: their attachment is not looked at until they end.
    m_decoded.clear();
    endResetModel();
}

DMFileAttachmentPtr QKAttachmentsModel::attachmentAt(int row) const
{
    // Asks the entry's current list, not m_shown, so the row must be checked against that list's
    // size.
    return m_entry && row >= 0 && row < m_entry->attachments().size() ? m_entry->attachments().at(row)
                                                                      : nullptr;
}

int QKAttachmentsModel::indexOf(const DMFileAttachmentPtr& attachment) const
{
    // -1 stands for no entry, a null attachment or one not in the list.
    return m_entry && attachment ? int(m_entry->attachments().indexOf(attachment)) : -1;
}

// Rows out of range are skipped, so the result can be shorter than the rows given; its order
// follows theirs.
QList<DMFileAttachmentPtr> QKAttachmentsModel::attachmentsAt(const QList<int>& rows) const
{
    QList<DMFileAttachmentPtr> found;
    for (int row : rows)
        if (DMFileAttachmentPtr attachment = attachmentAt(row))
            found.append(attachment);
    return found;
}

// Pairs attachments with positions and stops at the end of the shorter list. Insertion is one by
// one, so a position counts the attachments already inserted before it: X and Y at 1 and 3 turn A,
// B into A, X, B and then A, X, B, Y. Ascending final positions thus put a removed set back where
// it was.
void QKAttachmentsModel::insertAttachments(const QList<DMFileAttachmentPtr>& attachments,
                                           const QList<int>& positions)
{
    if (!m_entry)
        return;
    for (int i = 0; i < attachments.size() && i < positions.size(); ++i) {
        // The upper bound is the current row count, so a position past the end appends and a
        // negative one goes to the front.
        const int row = qBound(0, positions.at(i), rowCount());
        beginInsertRows({}, row, row);
        m_entry->insertAttachment(row, attachments.at(i));
        // Brought up to date within the bracket, so that a later setEntry with this entry sees no
        // difference and does not reset.
        m_shown = m_entry->attachments();
        endInsertRows();
    }
}

void QKAttachmentsModel::removeAttachmentsAt(const QList<int>& rows)
{
    QList<int> sorted = rows;
    // Highest row first, so that a removal does not shift the rows still to go. std::unique drops
    // just neighbouring duplicates and so needs the sort: 1, 3, 1 becomes 3, 1, 1 and then 3, 1.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted) {
        const DMFileAttachmentPtr attachment = attachmentAt(row);
        if (!attachment)
            continue;
        beginRemoveRows({}, row, row);
        m_entry->removeAttachment(attachment);
        m_shown = m_entry->attachments();
        // Another attachment may later live at the same address.
        m_decoded.remove(attachment.get());
        endRemoveRows();
    }
}

void QKAttachmentsModel::attachmentChanged(const DMFileAttachmentPtr& attachment)
{
    const int row = indexOf(attachment);
    // The whole row is announced, as the change may concern the name, size or date.
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int QKAttachmentsModel::rowCount(const QModelIndex& parent) const
{
    // Must agree with the list attachmentAt reads, since views and thumbnailLoaded walk the rows
    // up to this count.
    return parent.isValid() || !m_entry ? 0 : int(m_entry->attachments().size());
}

int QKAttachmentsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QKAttachmentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return L("Name");
    case SizeColumn:
        return L("Size");
    case ModifiedColumn:
        return L("Modified");
    default:
        return {};
    }
}

QVariant QKAttachmentsModel::data(const QModelIndex& index, int role) const
{
    const DMFileAttachmentPtr attachment = attachmentAt(index.row());
    if (!attachment)
        return {};
    // The value is a DMFileAttachmentPtr, so a reader has to take it out as that type and not as a
    // bare pointer.
    if (role == AttachmentRole)
        return QVariant::fromValue(attachment);
    if (role == Qt::ToolTipRole)
        return attachment->name();
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return attachment->name();
        if (role == Qt::DecorationRole)
            return thumbnail(attachment);
        if (role == ThumbnailStateRole)
            return int(thumbnailState(attachment));
        return {};
    case SizeColumn:
        return role == Qt::DisplayRole ? QKAttachmentViewController::fileSizeDisplayString(attachment->size())
                                       : QVariant();
    case ModifiedColumn:
        return role == Qt::DisplayRole
                   ? QLocale().toString(attachment->modifiedDate().toLocalTime(), QLocale::ShortFormat)
                   : QVariant();
    default:
        return {};
    }
}

// Accepts edits of the name column alone, and refuses them while no renamer is set. The renamer's
// answer becomes the result. No dataChanged is emitted here; attachmentChanged does that for a
// row.
bool QKAttachmentsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const DMFileAttachmentPtr attachment = attachmentAt(index.row());
    if (role != Qt::EditRole || index.column() != NameColumn || !attachment || !m_renamer)
        return false;
    return m_renamer(attachment, value.toString());
}

Qt::ItemFlags QKAttachmentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return index.column() == NameColumn ? flags | Qt::ItemIsEditable : flags;
}

// A running read is checked first, so that the attachment is not queried while another thread
// fills it. One never tried starts its read and counts as loading; after an attempt, empty data
// means no thumbnail.
QKAttachmentsModel::ThumbnailState
QKAttachmentsModel::thumbnailState(const DMFileAttachmentPtr& attachment) const
{
    if (m_loading.value(attachment.get()))
        return ThumbnailLoading;
    if (!attachment->attemptedToLoadThumbnailData()) {
        loadThumbnail(attachment);
        return ThumbnailLoading;
    }
    return attachment->thumbnailData().isEmpty() ? NoThumbnail : ThumbnailShown;
}

QImage QKAttachmentsModel::thumbnail(const DMFileAttachmentPtr& attachment) const
{
    switch (thumbnailState(attachment)) {
    case ThumbnailLoading:
        return placeholder(QStringLiteral("ImageLoading"));
    case NoThumbnail:
        return placeholder(QStringLiteral("GenericDocumentIcon"));
    case ThumbnailShown:
        break;
    }
    // Keeps the decoded image, or the icon standing in for it, so that a repaint does not decode
    // the bytes again.
    auto decoded = m_decoded.find(attachment.get());
    if (decoded == m_decoded.end()) {
        QImage image = DMFileAttachment::readImage(attachment->thumbnailData());
        // Stored bytes that are no image show as a file without a thumbnail.
        if (image.isNull())
            image = placeholder(QStringLiteral("GenericDocumentIcon"));
        decoded = m_decoded.insert(attachment.get(), image);
    }
    return decoded.value();
}

void QKAttachmentsModel::loadThumbnail(const DMFileAttachmentPtr& attachment) const
{
    // Set before dispatching, so that further requests for this row find the mark and do not start
    // another read.
    m_loading.insert(attachment.get(), true);
    // Reading and making thumbnails is slow: off the main thread, then on the database queue.
    QPointer<QKAttachmentsModel> self(const_cast<QKAttachmentsModel*>(this));
    Dispatch::global(Priority::High, [attachment, self] {
        try {
            attachment->loadThumbnailData();
        } catch (const RurureruException& exception) {
            // The vault may have locked meanwhile: the row shows the document icon, not a
            // thumbnail that never comes.
            QVLog(QStringLiteral("A thumbnail could not be read: %1").arg(exception.message()));
            // Does the same clean-up as a finished read; without it the mark would stay and the
            // row would keep showing ImageLoading.
            Dispatch::main([self, key = attachment.get()] {
                if (self)
                    self->thumbnailLoaded(key);
            });
        }
    });
}

void QKAttachmentsModel::thumbnailLoaded(const DMFileAttachment* attachment)
{
    // Cleared before looking for the row, even when the attachment is no longer shown. Otherwise,
    // on a return to its entry, it would still count as loading. It also has to precede the
    // signal, as a slot may call data() at once.
    m_loading.remove(attachment);
    m_decoded.remove(attachment);
    for (int row = 0; row < rowCount(); ++row)
        if (m_entry->attachments().at(row).get() == attachment)
            emit dataChanged(index(row, NameColumn), index(row, NameColumn));
}

} // namespace rr
