/*
 * Filters the whole application's events for a window with a parent being hidden, and activates
 * the parent's window if the program is then left with no active one.
 */
#include "platform/ui/FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace rr {

FocusReturn::FocusReturn(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

FocusReturn::~FocusReturn()
{
    // qApp is null once the application object is gone, which may happen before this object is
    // destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool FocusReturn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Hide || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* closed = static_cast<QWidget*>(watched);
    const Qt::WindowType type = closed->windowType();
    if (!closed->isWindow() || type == Qt::Popup || type == Qt::ToolTip || !closed->parentWidget())
        return QObject::eventFilter(watched, event);
    // The owner may be deleted before the timer fires, hence the QPointer. Likewise `this` as
    // context drops the call if the filter goes first.
    QPointer<QWidget> owner = closed->parentWidget()->window();
    // Queued: the window system settles the focus after the unmap; only an orphaned focus is mended.
    QTimer::singleShot(0, this, [owner] {
        if (owner && owner->isVisible() && !QApplication::activeWindow() && !QApplication::activeModalWidget())
            owner->activateWindow();
    });
    return QObject::eventFilter(watched, event);
}

} // namespace rr
