/*
 * Shows a label as a link and decides for itself which clicks hit the text. The label lets mouse
 * events through to the widget, which maps each position into label coordinates and tests it
 * against line rectangles measured afresh from the label's text and font. A press records whether
 * it hit the text, and the release acts on that record, first with the signal and then with the
 * routed command.
 */
#include "uikit/QKLinkButton.h"

#include "platform/ui/CommandRouter.h"
#include "uikit/QKColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTextLayout>

namespace rr {

QKLinkButton::QKLinkButton(QWidget* parent) : QWidget(parent)
{
    m_titleLabel = new QLabel(this);
    // Addresses come from the vault: never let them be read as markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    // textRects() lays its lines out from the top left of the label's contents, so this alignment
    // has to match it or clicks would miss the drawn text.
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    layout->addStretch();
    // Without tracking, move events arrive only while a button is held, and the pointing hand
    // would not follow a hovering mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    applyStyle();
}

void QKLinkButton::setEmphasized(bool emphasized)
{
    // Going through setTitle() with the stored title is what reapplies the colour.
    m_emphasized = emphasized;
    setTitle(m_title);
}

void QKLinkButton::setTitle(const QString& title)
{
    m_title = title;
    if (title.isNull())
        return;
    m_titleLabel->setText(title);
    applyStyle();
}

void QKLinkButton::applyStyle()
{
    QFont font = m_titleLabel->font();
    font.setUnderline(true);
    m_titleLabel->setFont(font);
    QPalette palette = m_titleLabel->palette();
    const QColor color =
        m_emphasized ? QColor(Qt::white) : QKColor::named(QStringLiteral("linkColor")).resolve(this);
    palette.setColor(QPalette::WindowText, color);
    m_titleLabel->setPalette(palette);
}

QList<QRectF> QKLinkButton::textRects() const
{
    QList<QRectF> rects;
    const QString text = m_titleLabel->text();
    if (text.isEmpty())
        return rects;
    const QRect contents = m_titleLabel->contentsRect().adjusted(
        m_titleLabel->margin(), m_titleLabel->margin(), -m_titleLabel->margin(), -m_titleLabel->margin());
    QTextLayout layout(text, m_titleLabel->font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(m_titleLabel->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(contents.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        rects.append(QRectF(contents.x() + line.naturalTextRect().x(), contents.y() + line.y(),
                            line.naturalTextWidth(), line.height()));
    }
    layout.endLayout();
    return rects;
}

bool QKLinkButton::isOnText(const QPoint& pointInLabel) const
{
    // A real containment test: a point beside or above a line is not on the link.
    for (const QRectF& rect : textRects()) {
        if (rect.contains(pointInLabel))
            return true;
    }
    return false;
}

void QKLinkButton::mousePressEvent(QMouseEvent* event)
{
    const QPoint inLabel = m_titleLabel->mapFrom(this, event->position().toPoint());
    m_pressedOnText = event->button() == Qt::LeftButton && isOnText(inLabel);
    if (!m_pressedOnText) {
        // An ignored press goes on to the parent widget, so a click beside the text can still
        // reach whatever holds the link.
        event->ignore();
        return;
    }
    event->accept();
}

void QKLinkButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressedOnText) {
        event->ignore();
        return;
    }
    // Cleared before the signal, so that a slot that runs an event loop or comes back here finds
    // no press pending.
    m_pressedOnText = false;
    event->accept();
    // A slot connected to clicked() may delete this link; the guarded pointer is checked before
    // m_action is read.
    QPointer<QKLinkButton> self(this);
    emit clicked();
    if (self && !m_action.isEmpty())
        CommandRouter::shared().perform(m_action, this, this);
}

void QKLinkButton::mouseMoveEvent(QMouseEvent* event)
{
    if (isOnText(m_titleLabel->mapFrom(this, event->position().toPoint())))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void QKLinkButton::changeEvent(QEvent* event)
{
    // The emphasized colour is a fixed white, so only the plain link colour has to be resolved
    // again. applyStyle() changes the label's palette, not this widget's, and so does not bring
    // this event back.
    if (event->type() == QEvent::PaletteChange && !m_emphasized)
        applyStyle();
    QWidget::changeEvent(event);
}

} // namespace rr
