#include "uikit/QKPopoverViewController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace rr {

QKPopoverViewController::QKPopoverViewController(QWidget* parent) : QWidget(parent) {}

std::unique_ptr<QKPopoverViewController> QKPopoverViewController::initFromStoryboardWithText(const QString& text)
{
    auto controller = std::make_unique<QKPopoverViewController>();
    auto* label = new QLabel(controller.get());
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(textFont());
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    controller->setLabel(label);
    controller->setLabelMargins(14, 14, 10, 10);
    controller->setPassedText(text);
    return controller;
}

void QKPopoverViewController::setLabel(QLabel* label)
{
    m_label = label;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

void QKPopoverViewController::setLabelMargins(std::optional<double> leading, std::optional<double> trailing,
                                              std::optional<double> top, std::optional<double> bottom)
{
    m_leading = leading;
    m_trailing = trailing;
    m_top = top;
    m_bottom = bottom;
    if (layout()) {
        layout()->setContentsMargins(int(leading.value_or(0)), int(top.value_or(0)), int(trailing.value_or(0)),
                                     int(bottom.value_or(0)));
    }
}

QFont QKPopoverViewController::textFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(kFontSize);
    return font;
}

QSize QKPopoverViewController::preferredContentSize() const
{
    QString text = m_passedText;
    if (text.isEmpty()) {
        if (!m_label)
            return QSize(250, 300);
        text = m_label->text();
    }
    const QRectF bounds = QFontMetricsF(textFont()).boundingRect(QRectF(0, 0, kTextWidth, 1e6),
                                                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    const double height = bounds.height() + m_top.value_or(0) + m_bottom.value_or(0);
    const double width = bounds.width() + m_leading.value_or(0) + m_trailing.value_or(0);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void QKPopoverViewController::showEvent(QShowEvent* event)
{
    if (!m_passedText.isEmpty() && m_label)
        m_label->setText(m_passedText);
    QWidget::showEvent(event);
}

} // namespace rr
