/*
 * Draws a button with its own colours for rest, pressed and disabled. The chosen colours are
 * stored apart from those currently shown: setters, mouse events and enabled changes pick a look
 * through the show methods, and painting reads just the shown set. Any new way of changing state
 * must therefore go through those methods, or the button keeps its old look.
 */
#include "uikit/QKButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

namespace rr {

QKButton::QKButton(QWidget* parent) : QKButton(QString(), parent) {}

QKButton::QKButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setRestAndClickColors(QKColor::named(QStringLiteral("rurureruBigButtonColor")),
                          QKColor::named(QStringLiteral("rurureruBigButtonTextColor")),
                          QKColor::named(QStringLiteral("rurureruBigButtonClickColor")),
                          QKColor::named(QStringLiteral("rurureruBigButtonClickTextColor")));
    setCursor(Qt::ArrowCursor);
    // As on the desktop the design follows: a click does not move the focus, Tab does.
    setFocusPolicy(Qt::TabFocus);
    setFlat(true);
}

void QKButton::setRestAndClickColors(const QKColor& background, const QKColor& text,
                                     const QKColor& clickBackground, const QKColor& clickText)
{
    m_bgColor = background;
    m_txtColor = text;
    m_clickBgColor = clickBackground;
    m_clickTxtColor = clickText;
    isEnabled() ? showDefaultColors() : showDisabledColors();
}

// While the button is held down the new colour is only stored; the release shows it.
void QKButton::setBgColor(const QKColor& color)
{
    m_bgColor = color;
    if (!m_clickedDown)
        isEnabled() ? showDefaultColors() : showDisabledColors();
}

// On a disabled button the title keeps its colour, and the new one appears when the button is
// enabled.
void QKButton::setTxtColor(const QKColor& color)
{
    m_txtColor = color;
    if (!m_clickedDown && isEnabled())
        showDefaultColors();
}

void QKButton::setCustomFontSize(double points)
{
    m_customFontSize = points;
    updateGeometry();
    update();
}

void QKButton::setCustomCornerRadius(double points)
{
    m_customCornerRadius = points;
    update();
}

void QKButton::setHorizontalTitlePadding(double points)
{
    m_horizontalTitlePadding = points;
    updateGeometry();
}

void QKButton::setTitle(const QString& title)
{
    setText(title);
    updateGeometry();
}

QFont QKButton::titleFont() const
{
    QFont titleFont = font();
    titleFont.setPointSizeF(m_customFontSize);
    return titleFont;
}

// Text width plus padding on both sides, rounded up so that nothing is cut: 80.2 with a padding of
// 12 gives 104.2, hence 105.
QSize QKButton::sizeHint() const
{
    QFont systemFont = QApplication::font();
    systemFont.setPointSizeF(m_customFontSize);
    const QFontMetricsF metrics(systemFont);
    const double width = metrics.horizontalAdvance(text()) + 2 * m_horizontalTitlePadding;
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height())));
}

QSize QKButton::minimumSizeHint() const
{
    return sizeHint();
}

QColor QKButton::shownBackgroundColor() const
{
    QColor background = m_shownBackground.resolve(this);
    // Halves whatever opacity the colour already has, so 0.8 becomes 0.4.
    if (m_showingDisabled)
        background.setAlphaF(background.alphaF() * 0.5f);
    return background;
}

void QKButton::showColors(const QKColor& background, const QKColor& title)
{
    m_showingDisabled = false;
    m_shownBackground = background;
    m_shownTitle = title;
    m_shownTint = title;
    update();
}

void QKButton::showDefaultColors()
{
    showColors(m_bgColor, m_txtColor);
}

void QKButton::showClickColors()
{
    showColors(m_clickBgColor, m_clickTxtColor);
}

void QKButton::showDisabledColors()
{
    // Only the background fades; the title keeps the colours it has.
    m_showingDisabled = true;
    // Back to the rest background, since the button may be disabled while the click colours show.
    m_shownBackground = m_bgColor;
    update();
}

bool QKButton::event(QEvent* event)
{
    // A disabled button swallows the click: nothing beneath it may receive it either.
    if (!isEnabled()) {
        // Other events, such as paint and changes of state, still go on to QPushButton.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            event->accept();
            return true;
        default:
            break;
        }
    }
    return QPushButton::event(event);
}

void QKButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        // Forgets a press in progress, so that its release cannot bring the rest colours back over
        // the disabled look.
        m_clickedDown = false;
        isEnabled() ? showDefaultColors() : showDisabledColors();
    }
    QPushButton::changeEvent(event);
}

// The click colours are set before the base class emits pressed(). Other mouse buttons leave the
// look alone.
void QKButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_clickedDown = true;
        showClickColors();
    }
    QPushButton::mousePressEvent(event);
}

void QKButton::mouseReleaseEvent(QMouseEvent* event)
{
    QPointer<QKButton> self(this);
    QPushButton::mouseReleaseEvent(event); // may run the action, which may delete the button
    // An action that disabled the button has cleared m_clickedDown through changeEvent(), so the
    // faded look survives this release. Released outside the button, the press still ends here and
    // the rest colours return, though no click is sent.
    if (!self || event->button() != Qt::LeftButton || !m_clickedDown)
        return;
    m_clickedDown = false;
    showDefaultColors();
}

void QKButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath outline;
    outline.addRoundedRect(bounds, m_customCornerRadius, m_customCornerRadius);
    // The clip gives the plain rectangle fill below its rounded corners.
    painter.setClipPath(outline);

    painter.fillRect(bounds, shownBackgroundColor());

    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const QSize iconSz = icon().isNull() ? QSize() : iconSize();
    const double spacing = (!iconSz.isEmpty() && !text().isEmpty()) ? 6 : 0;
    const double contentWidth = metrics.horizontalAdvance(text()) + iconSz.width() + spacing;
    // Icon, gap and text are centred as one block: in a width of 200, an icon of 16, a gap of 6
    // and a text of 80 make 102, so the icon starts at 49 and the text at 71.
    double x = bounds.left() + (bounds.width() - contentWidth) / 2;

    if (!iconSz.isEmpty()) {
        // The icon is drawn as a template in the tint colour.
        const qreal ratio = devicePixelRatioF();
        QPixmap tinted = icon().pixmap(iconSz, ratio);
        {
            QPainter tint(&tinted);
            // SourceIn keeps the icon's alpha and replaces its colour, so the fill takes the
            // icon's shape. The inner scope ends this painter before the pixmap is drawn.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(tinted.rect(), shownTintColor());
        }
        painter.drawPixmap(QPointF(x, bounds.top() + (bounds.height() - iconSz.height()) / 2), tinted);
        x += iconSz.width() + spacing;
    }

    painter.setFont(font);
    painter.setPen(shownTitleColor());
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());

    // The ring shows for keyboard focus only, as the platform's own buttons do.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The clip would trim the ring along the rounded edge. Inset by half its width of 3, the
        // ring still stays within the bounds.
        painter.setClipping(false);
        QPen ring(palette().color(QPalette::Highlight), 3);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bounds.adjusted(1.5, 1.5, -1.5, -1.5), m_customCornerRadius,
                                m_customCornerRadius);
    }
}

} // namespace rr
