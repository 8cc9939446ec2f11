/*
 * Draws a popup frame with an arrow towards an anchor widget and fits a content controller's view
 * into it. placeContent() derives the window size, the mask and the view's position from the
 * content size and the arrow's side. showRelativeToWidget() picks side and arrow position from the
 * current size, so content or size must be set before it is called. The mask and the painted
 * outline both come from shape(), which keeps them in step.
 */
#include "uikit/QKPopover.h"

#include "platform/ui/ViewController.h"
#include "uikit/QKColor.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace rr {

namespace {
constexpr double kRadius = 8;
constexpr int kArrowHalfWidth = 9;
} // namespace

QKPopover::QKPopover(QWidget* parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    // Shaped by a mask, not by transparency: without a compositor the transparent pixels of a
    // translucent window show black.
    setAttribute(Qt::WA_DeleteOnClose);
}

void QKPopover::setContentViewController(ViewController* controller)
{
    // Setting the same controller again must not delete it, hence the comparison.
    if (m_controller && m_controller != controller)
        delete m_controller;
    m_controller = controller;
    if (!controller)
        return;
    controller->setParent(this);
    if (QWidget* view = controller->view()) {
        view->setParent(this);
        // The size hint counts only while no size is set. Once taken, it also stays for a later
        // controller until setContentSize() changes it.
        if (!m_contentSize.isValid())
            m_contentSize = view->sizeHint();
    }
    placeContent();
}

void QKPopover::setContentSize(const QSize& size)
{
    m_contentSize = size;
    placeContent();
}

void QKPopover::placeContent()
{
    resize(m_contentSize.width(), m_contentSize.height() + kArrowHeight);
    setMask(QRegion(shape().toFillPolygon().toPolygon()));
    if (QWidget* view = m_controller ? m_controller->view() : nullptr)
        view->setGeometry(0, m_arrowOnTop ? kArrowHeight : 0, m_contentSize.width(), m_contentSize.height());
}

void QKPopover::showRelativeToWidget(QWidget* anchor)
{
    if (!anchor)
        return;
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);

    // bottom() is the last row inside a rectangle. An anchor ending at row 119 and a popover 208
    // high fill rows 120 to 327, and 119 + 208 = 327 is the row compared.
    m_arrowOnTop = anchorRect.bottom() + height() <= available.bottom();
    int x = anchorRect.center().x() - width() / 2;
    // On a screen with columns 0 to 1919, a popover 300 wide starts at 1620 at most. The max()
    // keeps the clamp's bounds in order when the popover is wider than the screen; its left edge
    // then stays visible.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() - width() + 1));
    const int y = m_arrowOnTop ? anchorRect.bottom() + 1 : anchorRect.top() - height();
    // The arrow follows the anchor's centre even when the popover was shifted sideways, but keeps
    // off the rounded corners: at least 8 + 9 = 17 from either side.
    m_arrowX = std::clamp(anchorRect.center().x() - x, int(kRadius) + kArrowHalfWidth,
                          std::max(int(kRadius) + kArrowHalfWidth, width() - int(kRadius) - kArrowHalfWidth));
    // Needed again here, because the mask and the view's offset depend on the arrow values just
    // computed.
    placeContent();
    move(x, y);
    show();
}

QPainterPath QKPopover::shape() const
{
    const QRectF body = m_arrowOnTop
                            ? QRectF(0.5, kArrowHeight + 0.5, width() - 1, height() - kArrowHeight - 1)
                            : QRectF(0.5, 0.5, width() - 1, height() - kArrowHeight - 1);
    QPainterPath shape;
    shape.addRoundedRect(body, kRadius, kRadius);
    QPainterPath arrow;
    if (m_arrowOnTop) {
        // The arrow's base lies one pixel inside the body so that the two overlap and united()
        // gives one outline with no line across the base.
        arrow.moveTo(m_arrowX - kArrowHalfWidth, body.top() + 1);
        arrow.lineTo(m_arrowX, 0.5);
        arrow.lineTo(m_arrowX + kArrowHalfWidth, body.top() + 1);
    } else {
        arrow.moveTo(m_arrowX - kArrowHalfWidth, body.bottom() - 1);
        arrow.lineTo(m_arrowX, height() - 0.5);
        arrow.lineTo(m_arrowX + kArrowHalfWidth, body.bottom() - 1);
    }
    arrow.closeSubpath();
    return shape.united(arrow);
}

void QKPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPainterPath outline = shape();
    // Every pixel inside the mask is painted; the outline's own pixels are whole ones.
    painter.fillRect(rect(), QKColor::named(QStringLiteral("windowBackgroundColor")).resolve(this));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(outline);
}

} // namespace rr
