#include "editing/QKAttachmentsModel.h"

#include <algorithm>

namespace rr {

QKAttachmentsModel::QKAttachmentsModel(QObject* parent) : QAbstractListModel(parent) {}

void QKAttachmentsModel::setEntry(const DMEntryPtr& entry)
{
    const QList<DMFileAttachmentPtr> list = entry ? entry->attachments() : QList<DMFileAttachmentPtr>();
    if (entry == m_entry && list == m_shown)
        return;
    beginResetModel();
    m_entry = entry;
    m_shown = list;
    endResetModel();
}

DMFileAttachmentPtr QKAttachmentsModel::attachmentAt(int row) const
{
    return m_entry && row >= 0 && row < m_entry->attachments().size() ? m_entry->attachments().at(row)
                                                                      : nullptr;
}

int QKAttachmentsModel::indexOf(const DMFileAttachmentPtr& attachment) const
{
    return m_entry && attachment ? int(m_entry->attachments().indexOf(attachment)) : -1;
}

QList<DMFileAttachmentPtr> QKAttachmentsModel::attachmentsAt(const QList<int>& rows) const
{
    QList<DMFileAttachmentPtr> found;
    for (int row : rows)
        if (DMFileAttachmentPtr attachment = attachmentAt(row))
            found.append(attachment);
    return found;
}

void QKAttachmentsModel::insertAttachments(const QList<DMFileAttachmentPtr>& attachments,
                                           const QList<int>& positions)
{
    if (!m_entry)
        return;
    for (int i = 0; i < attachments.size() && i < positions.size(); ++i) {
        const int row = qBound(0, positions.at(i), rowCount());
        beginInsertRows({}, row, row);
        m_entry->insertAttachment(row, attachments.at(i));
        m_shown = m_entry->attachments();
        endInsertRows();
    }
}

void QKAttachmentsModel::removeAttachmentsAt(const QList<int>& rows)
{
    QList<int> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (int row : sorted) {
        const DMFileAttachmentPtr attachment = attachmentAt(row);
        if (!attachment)
            continue;
        beginRemoveRows({}, row, row);
        m_entry->removeAttachment(attachment);
        m_shown = m_entry->attachments();
        endRemoveRows();
    }
}

void QKAttachmentsModel::attachmentChanged(const DMFileAttachmentPtr& attachment)
{
    const int row = indexOf(attachment);
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

int QKAttachmentsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_entry ? 0 : int(m_entry->attachments().size());
}

QVariant QKAttachmentsModel::data(const QModelIndex& index, int role) const
{
    const DMFileAttachmentPtr attachment = attachmentAt(index.row());
    if (!attachment)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return attachment->name();
    case AttachmentRole:
        return QVariant::fromValue(attachment);
    case FileTypeRole:
        return attachment->fileType();
    default:
        return {};
    }
}

bool QKAttachmentsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const DMFileAttachmentPtr attachment = attachmentAt(index.row());
    if (role != Qt::EditRole || !attachment || !m_renamer)
        return false;
    if (!m_renamer(attachment, value.toString()))
        return false;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags QKAttachmentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

} // namespace rr
