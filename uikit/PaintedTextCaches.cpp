/*
 * Replaces the item text that delegates and styles may remember from their last painting by having
 * them lay out a blank item. It visits each item view at or below a widget, gathers the view's
 * delegates and runs each through painting and measuring with a one-cell model. The drawing lands
 * on a one-pixel image that is thrown away.
 */
#include "uikit/PaintedTextCaches.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QWidget>

namespace rr {

namespace {

// The index belongs to the blank model, not the view's, so a delegate must cope with a foreign
// index here.
void paintBlankItem(QAbstractItemDelegate* delegate, QAbstractItemView* view, const QModelIndex& blankIndex,
                    QPainter& painter)
{
    QStyleOptionViewItem blank;
    blank.initFrom(view);
    blank.rect = QRect(0, 0, 1, 1);
    blank.widget = view;
    delegate->paint(&painter, blank, blankIndex);
    delegate->sizeHint(blank, blankIndex);
    if (auto* styled = qobject_cast<QStyledItemDelegate*>(delegate))
        styled->displayText(blankIndex.data(), blank.locale);
    // The style's own copy of the last item it laid out.
    blank.features = QStyleOptionViewItem::HasDisplay;
    // The style is called directly too, since a delegate with its own paint may never reach it.
    // HasDisplay marks the option as having text.
    blank.text = blankIndex.data().toString();
    QStyle* style = view->style();
    style->drawControl(QStyle::CE_ItemViewItem, &blank, &painter, view);
    style->subElementRect(QStyle::SE_ItemViewItemText, &blank, view);
    style->sizeFromContents(QStyle::CT_ItemViewItem, &blank, QSize(), view);
}

} // namespace

void dropPaintedTextCaches(QWidget* root)
{
    if (!root)
        return;
    QStandardItemModel blankModel(1, 1);
    // A space rather than an empty string, as code that skips empty text would keep what it had.
    blankModel.setData(blankModel.index(0, 0), QStringLiteral(" "));
    const QModelIndex blankIndex = blankModel.index(0, 0);
    QImage canvas(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    QList<QAbstractItemView*> views = root->findChildren<QAbstractItemView*>();
    // findChildren returns descendants only, so the root is added when it is a view itself.
    if (auto* view = qobject_cast<QAbstractItemView*>(root))
        views.prepend(view);
    for (QAbstractItemView* view : views) {
        // A set, so a delegate shared by several rows or columns runs once per view.
        QSet<QAbstractItemDelegate*> delegates;
        delegates.insert(view->itemDelegate());
        // Counts cover the top level, which is where row and column delegates are assigned; a view
        // without a model has only its general delegate.
        const int columns = view->model() ? view->model()->columnCount() : 0;
        const int rows = view->model() ? view->model()->rowCount() : 0;
        for (int column = 0; column < columns; ++column)
            delegates.insert(view->itemDelegateForColumn(column));
        for (int row = 0; row < rows; ++row)
            delegates.insert(view->itemDelegateForRow(row));
        // Rows and columns without a delegate of their own answer null.
        delegates.remove(nullptr);
        for (QAbstractItemDelegate* delegate : delegates)
            paintBlankItem(delegate, view, blankIndex, painter);
    }
}

} // namespace rr
