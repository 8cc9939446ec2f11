#include "mainwindow/QKLoginView.h"

#include <QApplication>
#include <QInputEvent>
#include <QPainter>

namespace rr {

QKLoginView::QKLoginView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginView"));
    // Key events go to the focused field and menu clicks to the pop-up's own window, so the
    // modifiers are read from the application's input events.
    qApp->installEventFilter(this);
}

QKLoginView::~QKLoginView()
{
    qApp->removeEventFilter(this);
}

void QKLoginView::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    m_cmdAndOptionPressed = (modifiers & both) == both;
}

bool QKLoginView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (isVisible())
            flagsChanged(static_cast<QInputEvent*>(event)->modifiers());
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void QKLoginView::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

} // namespace rr
