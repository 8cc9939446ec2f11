/*
 * Paints a flat rounded button entirely by itself, bypassing the style. The target, action and
 * handler it carries are not used here: the controller reads them when the click arrives. Both
 * colour setters repaint, and the colours are resolved at each paint.
 */
#include "uikit/QKAlertButton.h"

#include <QPainter>
#include <QPainterPath>

namespace rr {

QKAlertButton::QKAlertButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFlat(true);
    // In a dialog an auto-default button becomes the default when it gets focus; off, the default
    // stays with the button chosen explicitly.
    setAutoDefault(false);
}

void QKAlertButton::setBackgroundColor(const QKColor& color)
{
    m_backgroundColor = color;
    update();
}

void QKAlertButton::setContentTintColor(const QKColor& color)
{
    m_contentTintColor = color;
    update();
}

void QKAlertButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    QColor background = m_backgroundColor.resolve(this);
    if (isDown())
        background = background.darker(115);
    painter.fillPath(outline, background);

    const QColor title = m_contentTintColor.isNull() ? palette().color(QPalette::ButtonText)
                                                     : m_contentTintColor.resolve(this);
    painter.setPen(isEnabled() ? title : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());

    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // The 2-wide pen is centred on its path, so insetting by 1 keeps the whole ring inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCornerRadius, kCornerRadius);
    }
}

} // namespace rr
