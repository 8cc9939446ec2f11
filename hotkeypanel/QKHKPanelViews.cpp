/*
 * Adapts the shared field cells and fields table to the hot-key panel. Each cell creates its hint
 * label hidden and shows it while its background style is emphasized, which is how the hint
 * follows the selected row. The table turns Return into a signal and gives up drag and drop, and
 * the details view paints its own background.
 */
#include "hotkeypanel/QKHKPanelViews.h"

#include "platform/foundation/Localization.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace rr {

namespace {

QLabel* makeCommandLabel(QWidget* cell, QHBoxLayout* layout, const QString& text)
{
    auto* label = new QLabel(text, cell);
    label->setObjectName(QStringLiteral("commandLabel"));
    QFont font = label->font();
    // A cell font of 10 points gives a hint of 8.5.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->hide();
    layout->addWidget(label, 0, Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

void QKHKDetailsView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // Source mode replaces the pixels, alpha included, instead of blending with what was painted
    // before.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), palette().color(QPalette::Base));
}

QKHKFieldValueCellView::QKHKFieldValueCellView(QWidget* parent)
    : QKFieldValueCellView(parent), m_commandLabel(makeCommandLabel(this, cellLayout(), L("Ctrl+C copies")))
{
    setObjectName(Identifier);
}

void QKHKFieldValueCellView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    QKFieldValueCellView::setBackgroundStyle(style);
    m_commandLabel->setVisible(style == QKCellBackgroundStyle::Emphasized);
}

QKHKFieldWebsiteCellView::QKHKFieldWebsiteCellView(QWidget* parent)
    : QKFieldWebsiteCellView(parent), m_commandLabel(makeCommandLabel(this, cellLayout(), L("Return opens")))
{
    setObjectName(Identifier);
}

void QKHKFieldWebsiteCellView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    QKFieldWebsiteCellView::setBackgroundStyle(style);
    m_commandLabel->setVisible(style == QKCellBackgroundStyle::Emphasized);
}

QKHKFieldsTableView::QKHKFieldsTableView(QWidget* parent) : QKFieldsTableView(parent)
{
    // Rows are used, not rearranged.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // An item view receives drops through its viewport, so they are refused there as well.
    viewport()->setAcceptDrops(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void QKHKFieldsTableView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The base table does not see this key, so its own handling of Return does not run on top
        // of the panel's.
        emit returnPressed();
        event->accept();
        return;
    }
    QKFieldsTableView::keyPressEvent(event);
}

} // namespace rr
