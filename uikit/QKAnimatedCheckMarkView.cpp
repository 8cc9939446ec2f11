/*
 * Plays a check mark in two phases driven by one progress value from 0 to 1: first the disc sweeps
 * round, then the tick is drawn over it. animate() resets the state and starts the timer
 * animation, whose ticks update the progress and request repaints; paintEvent() derives both
 * phases from it. After the end the progress stays at 1, so the finished mark remains.
 */
#include "uikit/QKAnimatedCheckMarkView.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace rr {

QKAnimatedCheckMarkView::QKAnimatedCheckMarkView(QWidget* parent) : QWidget(parent) {}

double QKAnimatedCheckMarkView::animate()
{
    if (m_animation) {
        m_animation->stop();
        // Deleted at once, so an earlier run cannot write its progress into the new one.
        delete m_animation.data();
    }
    m_showing = false;
    m_progress = 0;
    update();
    // The stroke is at least 2 wide and is kept clear on both sides, so below 4 the disc would get
    // a negative size.
    if (width() < 4 || height() < 4) {
        return 0;
    }
    m_showing = true;
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kDiscMilliseconds + kTickMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return (kDiscMilliseconds + kTickMilliseconds) / 1000.0;
}

void QKAnimatedCheckMarkView::paintEvent(QPaintEvent*)
{
    if (!m_showing) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const double stroke = std::max(2.0, side / 16);
    const QRectF disc(QPointF((width() - side) / 2 + stroke, (height() - side) / 2 + stroke),
                      QSizeF(side - 2 * stroke, side - 2 * stroke));
    // The disc takes 250 of 700 ms, about 0.357 of the progress.
    const double discShare = double(kDiscMilliseconds) / (kDiscMilliseconds + kTickMilliseconds);
    const double discDone = std::min(1.0, m_progress / discShare);
    QPen pen(m_stroke.resolve(this), stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(m_fill.resolve(this));
    // A pie also outlines its two radii, so the finished disc is drawn as an ellipse.
    if (discDone >= 1) {
        painter.drawEllipse(disc);
    } else {
        // Angles are in sixteenths of a degree: it starts at twelve o'clock, and the negative span
        // runs clockwise.
        painter.drawPie(disc, 90 * 16, int(-360 * 16 * discDone));
    }
    if (m_progress <= discShare) {
        return;
    }
    QPainterPath tick;
    tick.moveTo(disc.left() + disc.width() * 0.28, disc.top() + disc.height() * 0.52);
    tick.lineTo(disc.left() + disc.width() * 0.44, disc.top() + disc.height() * 0.68);
    tick.lineTo(disc.left() + disc.width() * 0.73, disc.top() + disc.height() * 0.36);
    const double tickDone = (m_progress - discShare) / (1 - discShare);
    QPainterPath partial;
    const int steps = 40;
    partial.moveTo(tick.pointAtPercent(0));
    // Follows the tick by length in 40 steps, so both strokes grow at one pace: at tickDone 0.5
    // the first 20 are drawn.
    for (int i = 1; i <= int(steps * tickDone); ++i) {
        partial.lineTo(tick.pointAtPercent(double(i) / steps));
    }
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(partial);
}

} // namespace rr
