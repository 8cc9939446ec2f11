#include "uikit/QKTransientMessage.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace rr {

QKTransientMessage::QKTransientMessage(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setMargin(6);
}

QKTransientMessage::~QKTransientMessage()
{
    qApp->removeEventFilter(this);
}

void QKTransientMessage::showBelow(QWidget* widget)
{
    if (!widget)
        return;
    m_window = widget->window();
    adjustSize();
    move(widget->mapToGlobal(QPoint(0, widget->height())));
    show();
    raise();
}

void QKTransientMessage::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // From the next turn on: the key or click that opened it is still being delivered.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            qApp->installEventFilter(this);
    });
}

void QKTransientMessage::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QLabel::hideEvent(event);
}

bool QKTransientMessage::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Escape is the message's; every other key goes on to the window, which keeps the focus.
        const bool escape = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        close();
        if (escape)
            return true;
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress:
        // The click still does what it does where it lands.
        close();
        break;
    case QEvent::ApplicationDeactivate:
        close();
        break;
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        if (watched == m_window)
            close();
        break;
    default:
        break;
    }
    return QLabel::eventFilter(watched, event);
}

} // namespace rr
