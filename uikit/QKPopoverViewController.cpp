/*
 * Holds a text for a popover and works out the size it needs. The factory asks for the view first
 * and then stores the text, which reaches the label only in viewWillAppear().
 * preferredContentSize() measures the stored text itself, so the size can be asked for before the
 * label has been filled.
 */
#include "uikit/QKPopoverViewController.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace rr {

namespace {
constexpr double kHorizontalMargin = 14;
constexpr double kVerticalMargin = 10;
} // namespace

QKPopoverViewController::QKPopoverViewController(QObject* parent)
    : ViewController(QStringLiteral("QKPopover"), parent)
{
}

QKPopoverViewController::QKPopoverViewController(Storyboard, QObject* parent)
    : ViewController(QStringLiteral("QKPopover"), parent), m_fromStoryboard(true)
{
}

std::unique_ptr<QKPopoverViewController>
QKPopoverViewController::initFromStoryboardWithText(const QString& text)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<QKPopoverViewController> controller(new QKPopoverViewController(Storyboard{}, nullptr));
    controller->view();
    controller->setPassedText(text);
    return controller;
}

QWidget* QKPopoverViewController::loadView()
{
    auto* view = new QWidget;
    // Without the layout, m_label stays null and the margins stay unset; the other methods check
    // for both.
    if (!m_fromStoryboard)
        return view;
    m_label = new QLabel(view);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setFont(textFont());
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // These recorded margins must match the layout's, since the preferred size is computed from
    // them.
    m_leading = m_trailing = kHorizontalMargin;
    m_top = m_bottom = kVerticalMargin;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(int(kHorizontalMargin), int(kVerticalMargin), int(kHorizontalMargin),
                               int(kVerticalMargin));
    layout->addWidget(m_label);
    return view;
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
    // Wraps at the text width; the huge height leaves the number of lines practically unlimited.
    const QRectF bounds = QFontMetricsF(textFont())
                              .boundingRect(QRectF(0, 0, kTextWidth, 1e6),
                                            Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    const double height = bounds.height() + m_top.value_or(0) + m_bottom.value_or(0);
    const double width = bounds.width() + m_leading.value_or(0) + m_trailing.value_or(0);
    // Rounds up so that a fraction of a pixel is not cut off: text of 180.3 by 41.2 plus margins
    // of 28 and 20 gives 209 by 62.
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void QKPopoverViewController::viewWillAppear()
{
    if (!m_passedText.isEmpty() && m_label)
        m_label->setText(m_passedText);
}

} // namespace rr
