/*
 * Draws a ring of spokes whose shading moves on by one spoke at each timer tick. The timer
 * advances m_step and requests a repaint, and paintEvent() works out each spoke's opacity from it.
 */
#include "uikit/QKSpinner.h"

#include <QPainter>

namespace rr {

namespace {
constexpr int kSpokes = 12;
}

QKSpinner::QKSpinner(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Twelve steps of 80 ms make a turn of just under a second.
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
}

void QKSpinner::startAnimation()
{
    m_timer.start();
}

void QKSpinner::stopAnimation()
{
    m_timer.stop();
}

void QKSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpokes; ++i) {
        // Adding kSpokes keeps the remainder from going negative. At step 0, spoke 0 is faintest
        // at 0.15 and spoke 11 strongest at about 0.93; at step 1, spoke 0 is the strongest.
        color.setAlphaF(0.15f + 0.85f * float((i + kSpokes - m_step) % kSpokes) / kSpokes);
        painter.setPen(QPen(color, std::max(1.5, side / 10), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, side * 0.22), QPointF(0, side * 0.45));
        painter.rotate(360.0 / kSpokes);
    }
}

} // namespace rr
