/*
 * Feeds the results list and draws its rows. The model keeps one whole search answer and swaps it
 * under a model reset; the delegate asks for the name, the category and the favourite mark through
 * the model's roles and does not touch the answer itself. The two belong together: a delegate that
 * asks only for the display role would show just the name.
 */
#include "hotkeypanel/QKHKResultsTableCellView.h"

#include <QApplication>
#include <QPainter>

namespace rr {

// The reset makes attached views drop their current row and selection, so a caller who wants a row
// selected must select it again afterwards. Pointers got from entryAt lead into the old answer and
// must not be used after this call.
void QKHKResultsModel::setAnswer(const QKHKPanelSearch::Answer& answer)
{
    beginResetModel();
    m_answer = answer;
    endResetModel();
}

// Answers null outside the rows, which includes the -1 of an invalid index.
const DMEntrySummary* QKHKResultsModel::entryAt(int row) const
{
    return row >= 0 && row < m_answer.entries.size() ? &m_answer.entries.at(row) : nullptr;
}

int QKHKResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_answer.entries.size());
}

QVariant QKHKResultsModel::data(const QModelIndex& index, int role) const
{
    const DMEntrySummary* entry = entryAt(index.row());
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry->name;
    case CategoryNameRole:
        return entry->categoryName;
    case FavoriteRole:
        return entry->is_favorite;
    default:
        return {};
    }
}

void QKHKResultsTableCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    // With the text emptied the style draws the background and highlight but no name; otherwise
    // the name would appear a second time beneath the two lines painted below.
    base.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? text : option.palette.color(QPalette::Disabled, QPalette::Text);

    painter->save();
    // A row of 40 leaves 34 here, so name and category get 17 each. The star's strip stays free in
    // rows without a star too, so that long names are cut at the same place.
    const QRect area = option.rect.adjusted(10, 3, -10, -3);
    const int starWidth = 20;
    QRect textArea = area.adjusted(0, 0, -starWidth, 0);
    QFont nameFont = option.font;
    nameFont.setBold(true);
    const int half = area.height() / 2;
    painter->setFont(nameFont);
    painter->setPen(text);
    painter->drawText(
        QRect(textArea.left(), area.top(), textArea.width(), half), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(index.data().toString(), Qt::ElideRight, textArea.width()));
    QFont categoryFont = option.font;
    categoryFont.setPointSizeF(categoryFont.pointSizeF() * 0.9);
    painter->setFont(categoryFont);
    painter->setPen(secondary);
    painter->drawText(QRect(textArea.left(), area.top() + half, textArea.width(), area.height() - half),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(categoryFont)
                          .elidedText(index.data(QKHKResultsModel::CategoryNameRole).toString(),
                                      Qt::ElideRight, textArea.width()));
    if (index.data(QKHKResultsModel::FavoriteRole).toBool()) {
        painter->setPen(selected ? text : QColor(0xe0, 0xa8, 0x00));
        painter->setFont(option.font);
        painter->drawText(QRect(area.right() - starWidth, area.top(), starWidth, area.height()),
                          Qt::AlignCenter, QStringLiteral("\u2605"));
    }
    painter->restore();
}

QSize QKHKResultsTableCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    (void)index;
    return {option.rect.width(), kRowHeight};
}

} // namespace rr
