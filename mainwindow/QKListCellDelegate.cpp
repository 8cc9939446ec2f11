/*
 * Draws the rows of the source list and the entry list. The model's cell identifier picks both the
 * row height and the painting: headings, the search results row and entries have their own
 * routines, and any other identifier falls back to the standard delegate. The heights and the
 * insets in the paint routines belong together, so a change to one needs a check of the other. The
 * painter is shared between rows, so each routine restores its state.
 */
#include "mainwindow/QKListCellDelegate.h"

#include "mainwindow/QKListModels.h"
#include "uikit/QKColor.h"

#include <QApplication>
#include <QPainter>

namespace rr {

namespace {

const QString kCategoriesGroupCell = QStringLiteral("CategoriesGroupCell");
const QString kGroupCell = QStringLiteral("GroupCellViewIdentifier");
const QString kSearchResultGroupCell = QStringLiteral("SearchResultGroupCellIdentifier");
const QString kEntryCell = QStringLiteral("EntryCell");
const QString kEntryCellWithCategory = QStringLiteral("EntryCellWithCategory");

constexpr int kPadding = 6;
constexpr int kIconSize = 20;

// Works in fractional points, so 0.85 of a 10 point font gives 8.5 and is not rounded.
QFont scaledFont(const QFont& base, qreal scale, bool bold)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale);
    font.setBold(bold);
    return font;
}

} // namespace

int QKListCellDelegate::sourceListRowHeight()
{
    return QFontMetrics(QApplication::font()).height() + 12;
}

// Room for two text lines, name over category. With a font height of 16 the row is 46 high;
// paintEntry() takes 4 off at top and bottom, leaving 38 for 32 of text.
int QKListCellDelegate::entryListRowHeight()
{
    return 2 * QFontMetrics(QApplication::font()).height() + 14;
}

QSize QKListCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString identifier = index.data(CellIdentifierRole).toString();
    // The prefix test also matches the identifier with a category. Headings and the search results
    // row of the entry list share the entry height, while the categories heading gets the lower
    // source list height.
    const bool entryRow =
        identifier.startsWith(kEntryCell) || identifier == kGroupCell || identifier == kSearchResultGroupCell;
    return {option.rect.width(), entryRow ? entryListRowHeight() : sourceListRowHeight()};
}

void QKListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QString identifier = index.data(CellIdentifierRole).toString();
    const QString title = index.data(Qt::DisplayRole).toString();
    if (identifier == kCategoriesGroupCell || identifier == kGroupCell) {
        paintHeading(painter, option, title);
        return;
    }
    if (identifier == kSearchResultGroupCell) {
        paintSearchResultsRow(painter, option, title);
        return;
    }
    if (identifier == kEntryCell || identifier == kEntryCellWithCategory) {
        paintEntry(painter, option, index, identifier == kEntryCellWithCategory);
        return;
    }
    QStyledItemDelegate::paint(painter, option, index);
}

void QKListCellDelegate::paintHeading(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QString& title) const
{
    painter->save();
    painter->setFont(scaledFont(option.font, 0.85, true));
    painter->setPen(option.palette.color(QPalette::Disabled, QPalette::Text));
    // Aligned to the bottom, 2 pixels above the edge, so the heading sits close to the rows under
    // it.
    const QRect text = option.rect.adjusted(kPadding, 0, -kPadding, -2);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignBottom, title.toUpper());
    painter->restore();
}

void QKListCellDelegate::paintSearchResultsRow(QPainter* painter, const QStyleOptionViewItem& option,
                                               const QString& title) const
{
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Fills the whole row whatever its selection state, which is why the text below takes the
    // highlighted colour unconditionally.
    painter->fillRect(option.rect,
                      QKColor::named(QStringLiteral("rurureruBlueAdaptiveColor")).resolve(option.palette));
    // The emphasized style: text in the colour that contrasts with a highlight.
    painter->setPen(option.palette.color(QPalette::HighlightedText));
    painter->setFont(scaledFont(option.font, 1.0, true));
    painter->drawText(option.rect.adjusted(kPadding, 0, -kPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      title);
    painter->restore();
}

void QKListCellDelegate::paintEntry(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index, bool withCategory) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption() has filled in text and icon from the index. They are cleared after it, so
    // the style draws only the background and selection and nothing appears twice.
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    // The area shrinks as parts are placed. In a row 200 wide starting at 0 it spans 6 to 193; the
    // icon covers 6 to 25, so the text starts at 31.
    QRect area = option.rect.adjusted(kPadding, 4, -kPadding, -4);
    const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
    const QRect iconRect(area.left(), area.center().y() - kIconSize / 2, kIconSize, kIconSize);
    icon.paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    area.setLeft(iconRect.right() + kPadding);

    const bool favorite = index.data(FavoriteRole).toBool();
    if (favorite) {
        const QString star = QStringLiteral("\u2605");
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : QColor(0xE0, 0xA1, 0x00));
        painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, star);
        // Takes the star's width and a gap off the right, so a long name is elided before it
        // reaches the star. With a star 12 wide, 193 becomes 175.
        area.setRight(area.right() - option.fontMetrics.horizontalAdvance(star) - kPadding);
    }

    const QString name = index.data(Qt::DisplayRole).toString();
    const QString category = withCategory ? index.data(CategoryNameRole).toString() : QString();
    painter->setPen(option.palette.color(textRole));
    painter->setFont(option.font);
    // A missing or empty category leaves the name alone in the row, so it is centred; otherwise
    // the name goes to the top and the category to the bottom.
    const Qt::Alignment nameAlignment =
        Qt::AlignLeft | (category.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);
    painter->drawText(area, nameAlignment, option.fontMetrics.elidedText(name, Qt::ElideRight, area.width()));
    if (!category.isEmpty()) {
        const QFont small = scaledFont(option.font, 0.85, false);
        painter->setFont(small);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::PlaceholderText));
        // Elided with the small font's own metrics; those of the larger row font would cut the
        // category too early.
        painter->drawText(area, Qt::AlignLeft | Qt::AlignBottom,
                          QFontMetrics(small).elidedText(category, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

} // namespace rr
