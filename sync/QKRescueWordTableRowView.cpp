/*
 * Draws the background of one word row: plain, framed as an error, or framed as selected. State,
 * selection and palette changes all lead to updateRowBackground, which works out two cached
 * colours, and paintEvent only uses what is cached there.
 */
#include "sync/QKRescueWordTableRowView.h"

#include "uikit/QKColorRegistry.h"

#include <QEvent>
#include <QPainter>

namespace rr {

namespace {
constexpr int kSideMargin = 2;
constexpr int kEndMargin = 3;

QColor named(const QString& name, const QWidget* widget)
{
    return QKColorRegistry::shared().color(name, widget->palette());
}
} // namespace

QKRescueWordTableRowView::QKRescueWordTableRowView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(false);
    updateRowBackground();
}

QKRescueWordTableRowView* QKRescueWordTableRowView::rowViewWithState(unsigned state, QWidget* parent)
{
    auto* row = new QKRescueWordTableRowView(parent);
    row->setState(state);
    return row;
}

void QKRescueWordTableRowView::setState(unsigned state)
{
    m_state = state;
    updateRowBackground();
    update();
}

void QKRescueWordTableRowView::setSelected(bool selected)
{
    m_selected = selected;
    updateRowBackground();
    update();
}

void QKRescueWordTableRowView::updateRowBackground()
{
    // Selection is tested first, so a selected row with an error looks selected and shows the
    // error again once deselected. A state other than Error or Normal keeps the former colours,
    // which paintEvent does not use then.
    if (m_selected) {
        m_background = named(QStringLiteral("onBoardSelectedRowBackgroundColor"), this);
        m_border = named(QStringLiteral("onBoardSelectedRowBorderColor"), this);
    } else if (m_state == Error) {
        m_background = named(QStringLiteral("onBoardErrorBackgroundColor"), this);
        m_border = named(QStringLiteral("redAlertColor"), this);
        m_border.setAlphaF(0.7f);
    } else if (m_state == Normal) {
        m_background = palette().color(QPalette::Base);
        m_border = m_background;
    }
}

// The cached colours depend on the palette, so they are worked out again when it or the style
// changes; otherwise a switch between light and dark would leave old colours behind.
void QKRescueWordTableRowView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        updateRowBackground();
    QWidget::changeEvent(event);
}

void QKRescueWordTableRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor control = palette().color(QPalette::Base);
    if (!m_selected && m_state != Error) {
        painter.fillRect(rect(), control);
        return;
    }
    // Margin bands in the table's colour, then the framed line inside them.
    painter.fillRect(rect(), control);
    // A row of 100 by 30 pixels leaves an inner area of 96 by 24, starting at 2, 3.
    const QRect inner = rect().adjusted(kSideMargin, kEndMargin, -kSideMargin, -kEndMargin);
    painter.fillRect(inner, m_background);
    painter.setPen(m_border);
    // With a one-pixel pen, drawRect covers one pixel more than the given width and height. Taking
    // one off each keeps the frame on the filled area: 95 by 23 draws a frame of 96 by 24.
    painter.drawRect(inner.adjusted(0, 0, -1, -1));
}

} // namespace rr
