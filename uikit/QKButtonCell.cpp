#include "uikit/QKButtonCell.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace rr {

QKButtonCell::QKButtonCell(QWidget* parent) : QKButtonCell(QString(), parent) {}

QKButtonCell::QKButtonCell(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

void QKButtonCell::paintEvent(QPaintEvent* event)
{
    if (icon().isNull()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    // The label is drawn twice with the layout the style would use: once for the image only
    // (the title made invisible), moved left; once for the title only (a blank image of the
    // same size keeps the title where it was).
    QStyleOptionButton imageOnly = option;
    imageOnly.rect = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    imageOnly.palette.setColor(QPalette::ButtonText, Qt::transparent);
    imageOnly.palette.setColor(QPalette::HighlightedText, Qt::transparent);
    QStyleOptionButton titleOnly = imageOnly;
    titleOnly.palette = option.palette;
    QPixmap blank(option.iconSize * devicePixelRatioF());
    blank.setDevicePixelRatio(devicePixelRatioF());
    blank.fill(Qt::transparent);
    titleOnly.icon = QIcon(blank);

    imageOnly.rect.translate(-kImageShift, 0);
    painter.drawControl(QStyle::CE_PushButtonLabel, imageOnly);
    painter.drawControl(QStyle::CE_PushButtonLabel, titleOnly);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

} // namespace rr
