#pragma once

#include <QStyledItemDelegate>

namespace rr {

// Draws the cells of the main window's lists by their cell identifier: headings, the brand-filled
// "Search Results" row, records with their category and favourite mark, and the source list's rows.
class QKListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Row heights of the two lists.
    static int sourceListRowHeight();
    static int entryListRowHeight();

  private:
    void paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QString& title) const;
    void paintSearchResultsRow(QPainter* painter, const QStyleOptionViewItem& option,
                               const QString& title) const;
    void paintEntry(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                    bool withCategory) const;
};

} // namespace rr
