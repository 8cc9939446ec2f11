#pragma once

#include "hotkeypanel/QKHKPanelSearch.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace rr {

// The rows of the results list: the found entries with their category names.
class QKHKResultsModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { CategoryNameRole = Qt::UserRole + 1, FavoriteRole };

    using QAbstractListModel::QAbstractListModel;

    void setAnswer(const QKHKPanelSearch::Answer& answer);
    void clear() { setAnswer({}); }
    const QKHKPanelSearch::Results& entries() const { return m_answer.entries; }
    const DMEntrySummary* entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    QKHKPanelSearch::Answer m_answer;
};

// One result: the entry's name, its category under it and a star for a favourite. Painted rather
// than built from widgets, so that a search finding thousands stays quick.
class QKHKResultsTableCellView : public QStyledItemDelegate {
    Q_OBJECT
  public:
    static inline const QString Identifier = QStringLiteral("kQKHKResultsTableCellIdentifier");
    static constexpr int kRowHeight = 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace rr
