#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QAbstractListModel>
#include <optional>

namespace rr {

// A group header of the match list.
class FetchlingMatchDescription {
  public:
    static FetchlingMatchDescription descriptionWithTitle(const QString& title, const QString& subtitle)
    {
        return {title, subtitle};
    }
    QString title;
    QString subtitle;
};

// One row of the picker: a header or an entry.
struct FetchlingRow {
    std::optional<FetchlingMatchDescription> header;
    DMEntryPtr entry;
};

// The picker's table: the match list (headers and entries) or the search results (entries only).
class FetchlingMatchModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { IsGroupRole = Qt::UserRole + 1, SubtitleRole, DetailsRole, FavoriteRole, TOTPKeyRole };

    using QAbstractListModel::QAbstractListModel;

    // headers only count as group rows while not searching.
    void setRows(const QList<FetchlingRow>& rows, bool searching);
    const QList<FetchlingRow>& rows() const { return m_rows; }
    bool isSearching() const { return m_searching; }

    bool isGroupRow(int row) const;
    DMEntryPtr entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    QList<FetchlingRow> m_rows;
    bool m_searching = false;
};

} // namespace rr
