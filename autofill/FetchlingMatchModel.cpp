/*
 * Serves headers and entries as one flat list, where a row's kind follows from which half of it is
 * filled. The list and the searching flag are replaced together, so they cannot disagree. data and
 * flags both ask isGroupRow, which keeps a row's look and its selectability in step.
 */
#include "autofill/FetchlingMatchModel.h"

namespace rr {

void FetchlingMatchModel::setRows(const QList<FetchlingRow>& rows, bool searching)
{
    // A reset makes attached views drop their selection and indexes, so callers must bring their
    // own selection state up to date.
    beginResetModel();
    m_rows = rows;
    m_searching = searching;
    endResetModel();
}

bool FetchlingMatchModel::isGroupRow(int row) const
{
    // Rows outside the list answer false, so a caller may probe one step past either end.
    if (row < 0 || m_searching || row >= m_rows.size())
        return false;
    return m_rows.at(row).header.has_value();
}

// Null for a row out of range and also for a header, whose entry is empty.
DMEntryPtr FetchlingMatchModel::entryAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).entry;
}

int FetchlingMatchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant FetchlingMatchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FetchlingRow& row = m_rows.at(index.row());
    if (row.header) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.header->title;
        case SubtitleRole:
            return row.header->subtitle;
        case IsGroupRole:
            return isGroupRow(index.row());
        default:
            return {};
        }
    }
    if (!row.entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.entry->name();
    case DetailsRole:
        return row.entry->firstLoginFieldValue();
    case FavoriteRole:
        return row.entry->is_favorite();
    case TOTPKeyRole:
        return row.entry->firstTOTPFieldValue();
    case IsGroupRole:
        return false;
    default:
        return {};
    }
}

Qt::ItemFlags FetchlingMatchModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Enabled but not selectable: a header is drawn normally yet cannot become the chosen row.
    if (isGroupRow(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace rr
