#include "uikit/QKFocusRing.h"

#include "uikit/QKColor.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QTabBar>

namespace rr {

namespace {

QPointer<QKFocusRing> s_ring;
bool s_installed = false;

// The ring sits in the window, above the widget and its neighbours: in the widget's own parent
// (the style's default) a list that fills its column would lose the ring under the column's edges.
class AboveWidgetStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void QKFocusRing::install()
{
    if (s_installed)
        return;
    s_installed = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) { follow(now); });
    follow(QApplication::focusWidget());
}

bool QKFocusRing::ringsWidget(const QWidget* widget)
{
    if (!widget || widget->focusPolicy() == Qt::NoFocus || widget->isWindow())
        return false;
    if (widget->window()->windowType() == Qt::Popup)
        return false;
    return qobject_cast<const QAbstractItemView*>(widget) || qobject_cast<const QTabBar*>(widget);
}

QKFocusRing* QKFocusRing::shown()
{
    return s_ring && s_ring->widget() && s_ring->isVisible() ? s_ring.data() : nullptr;
}

void QKFocusRing::follow(QWidget* focused)
{
    if (!ringsWidget(focused)) {
        if (s_ring)
            s_ring->setWidget(nullptr);
        return;
    }
    // The ring lives in the focused widget's window: it goes when that goes, and comes back
    // with the next focus.
    if (!s_ring) {
        static QPointer<AboveWidgetStyle> style;
        if (!style) {
            style = new AboveWidgetStyle;
            style->setParent(qApp);
        }
        s_ring = new QKFocusRing(focused->window());
        s_ring->setStyle(style);
    }
    s_ring->setWidget(focused);
}

void QKFocusRing::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (!widget())
        return;
    QPainter painter(this);
    const QColor colour = QKColor::named(QStringLiteral("keyboardFocusIndicatorColor")).resolve(this);
    // The band between this frame's edge and the widget: as wide as the style's focus margins.
    const int horizontal = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this);
    const int vertical = style()->pixelMetric(QStyle::PM_FocusFrameVMargin, nullptr, this);
    const QRect outer = rect();
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), vertical), colour);
    painter.fillRect(QRect(outer.left(), outer.bottom() - vertical + 1, outer.width(), vertical), colour);
    painter.fillRect(QRect(outer.left(), outer.top(), horizontal, outer.height()), colour);
    painter.fillRect(QRect(outer.right() - horizontal + 1, outer.top(), horizontal, outer.height()), colour);
}

} // namespace rr
