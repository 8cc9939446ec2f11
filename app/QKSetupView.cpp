/*
 * Makes the centred, wrapping labels of the setup pages and the opaque backdrop that
 * QKSetupViewController uses as its root view.
 */
#include "app/QKSetupView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace rr {

QLabel* makeSetupTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // Relative to the label's own font, so 10 points become 16.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* makeSetupText(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // A wrapped label's size hint assumes some width of its own; this is the width it gets.
    label->setMinimumHeight(label->heightForWidth(width));
    return label;
}

QKSetupView::QKSetupView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("setupView"));
    // paintEvent fills the whole rectangle itself, so Qt's own background fill is left off.
    setAutoFillBackground(false);
}

void QKSetupView::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

void QKSetupView::mousePressEvent(QMouseEvent* event)
{
    // Qt hands an ignored press on to the parent widget; accepting it ends it here.
    event->accept();
}

} // namespace rr
