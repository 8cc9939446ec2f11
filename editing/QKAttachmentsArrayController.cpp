/*
 * Presents a copy of an entry's attachment list as a read-only table and fetches thumbnails on
 * demand. Asking for a row's picture or thumbnail state goes through thumbnailState, which starts
 * a background read the first time. When the thumbnail notification arrives, thumbnailLoaded runs
 * on the main thread and announces the row, so that a view asks again and gets the decoded image.
 * m_loading marks the reads under way and m_decoded keeps finished images, both keyed by the
 * attachment's address.
 */
#include "editing/QKAttachmentsArrayController.h"

#include "editing/QKAttachmentViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "uikit/QKImageLibrary.h"

#include <QLocale>
#include <QPointer>

namespace rr {

namespace {
constexpr int kPlaceholderSide = 128;
} // namespace

QKAttachmentsArrayController::QKAttachmentsArrayController(QObject* parent) : QAbstractTableModel(parent)
{
    // Posted on the thread that read the thumbnail; the rows change on the main thread.
    QPointer<QKAttachmentsArrayController> self(this);
    NotificationCenter::defaultCenter().addObserver(
        this, QKAttachmentUpdatedThumbnail, nullptr, [self](const Notification& notification) {
            // Just the address crosses to the main thread. thumbnailLoaded compares it with the
            // rows and never dereferences it, so the attachment need not still exist by then.
            const auto* attachment = static_cast<const DMFileAttachment*>(notification.object());
            Dispatch::main([self, attachment] {
                if (self)
                    self->thumbnailLoaded(attachment);
            });
        });
}

QKAttachmentsArrayController::~QKAttachmentsArrayController() = default;

void QKAttachmentsArrayController::setEntry(const DMEntryPtr& entry)
{
    m_entry = entry;
    reload();
}

void QKAttachmentsArrayController::reload()
{
    beginResetModel();
    // A copy: if the entry's own list changes, the rows stay as they are until the next reload,
    // which keeps them in step with what the views were told.
    m_attachments = m_entry ? m_entry->attachments() : QList<DMFileAttachmentPtr>{};
    // The keys are bare addresses, and an attachment let go with the old list may give its address
    // to a new one.
    m_decoded.clear();
    // Reads still running stay marked: their attachment is not looked at until they end.
    endResetModel();
}

DMFileAttachmentPtr QKAttachmentsArrayController::attachmentAt(int row) const
{
    return row >= 0 && row < m_attachments.size() ? m_attachments.at(row) : nullptr;
}

int QKAttachmentsArrayController::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent is a cell, and cells have no rows beneath them.
    return parent.isValid() ? 0 : int(m_attachments.size());
}

int QKAttachmentsArrayController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QKAttachmentsArrayController::headerData(int section, Qt::Orientation orientation, int role) const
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

QVariant QKAttachmentsArrayController::data(const QModelIndex& index, int role) const
{
    // An invalid index has row -1, for which attachmentAt gives null and this method an empty
    // value.
    const DMFileAttachmentPtr attachment = attachmentAt(index.row());
    if (!attachment)
        return {};
    // This role and the tooltip do not depend on the column, so they come before the switch. The
    // value is a bare address and does not keep the attachment alive.
    if (role == AttachmentRole)
        return QVariant::fromValue(static_cast<void*>(attachment.get()));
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
        // The date is converted to local time before the default locale formats it.
        return role == Qt::DisplayRole
                   ? QLocale().toString(attachment->modifiedDate().toLocalTime(), QLocale::ShortFormat)
                   : QVariant();
    default:
        return {};
    }
}

// The order of the tests matters. The mark in m_loading comes first, so that an attachment being
// read on another thread is not queried here. An attachment never tried starts its read as a side
// effect, which is why this const method works on mutable hashes. After an attempt, empty data
// means there is no thumbnail.
QKAttachmentsArrayController::ThumbnailState
QKAttachmentsArrayController::thumbnailState(const DMFileAttachmentPtr& attachment) const
{
    if (m_loading.value(attachment.get()))
        return ThumbnailLoading;
    if (!attachment->attemptedToLoadThumbnailData()) {
        loadThumbnail(attachment);
        return ThumbnailLoading;
    }
    return attachment->thumbnailData().isEmpty() ? NoThumbnail : ThumbnailShown;
}

QImage QKAttachmentsArrayController::thumbnail(const DMFileAttachmentPtr& attachment) const
{
    switch (thumbnailState(attachment)) {
    case ThumbnailLoading:
        return QKImageLibrary::shared().image(QStringLiteral("ImageLoading"),
                                              QSize(kPlaceholderSide, kPlaceholderSide));
    case NoThumbnail:
        return QKImageLibrary::shared().image(QStringLiteral("GenericDocumentIcon"),
                                              QSize(kPlaceholderSide, kPlaceholderSide));
    case ThumbnailShown:
        break;
    }
    // Decoded on first use and then served from the hash, since views ask for the picture at each
    // repaint.
    auto decoded = m_decoded.find(attachment.get());
    if (decoded == m_decoded.end()) {
        QImage image = DMFileAttachment::readImage(attachment->thumbnailData());
        // Stored bytes that are no image show as a file without a thumbnail.
        if (image.isNull())
            image = QKImageLibrary::shared().image(QStringLiteral("GenericDocumentIcon"),
                                                   QSize(kPlaceholderSide, kPlaceholderSide));
        decoded = m_decoded.insert(attachment.get(), image);
    }
    return decoded.value();
}

void QKAttachmentsArrayController::loadThumbnail(const DMFileAttachmentPtr& attachment) const
{
    // Marked before the read is dispatched, so that repaints in the meantime do not start a second
    // one. The lambda's own pointer holds the attachment during the read.
    m_loading.insert(attachment.get(), true);
    // Reading and making thumbnails is slow: off the main thread, then on the database queue.
    Dispatch::global(Priority::High, [attachment] {
        try {
            attachment->loadThumbnailData();
        } catch (const RurureruException& exception) {
            // The vault may have locked meanwhile; the placeholder stays.
            QVLog(QStringLiteral("A thumbnail could not be read: %1").arg(exception.message()));
        }
    });
}

void QKAttachmentsArrayController::thumbnailLoaded(const DMFileAttachment* attachment)
{
    for (int row = 0; row < m_attachments.size(); ++row) {
        if (m_attachments.at(row).get() != attachment)
            continue;
        // Both go before the signal, because a slot may call data() straight away and must find
        // neither the mark nor an old image.
        m_loading.remove(attachment);
        m_decoded.remove(attachment);
        emit dataChanged(index(row, NameColumn), index(row, NameColumn));
    }
}

} // namespace rr
