/*
 * Turns Escape pressed inside the tabs into tabViewCancelled on the delegate, through an
 * application-wide filter that sees the key before the focused widget.
 */
#include "autofill/QKFetchlingTabView.h"

#include <QApplication>
#include <QKeyEvent>

namespace rr {

QKFetchlingTabView::QKFetchlingTabView(QWidget* parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("fetchlingTabView"));
    // Escape reaches the focused field first (a line edit would swallow it): look before it does.
    qApp->installEventFilter(this);
}

bool QKFetchlingTabView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf is false for the tab view itself, so its own Escape, like one with a
        // modifier that a child ignored, is left to keyPressEvent.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && widget &&
            isAncestorOf(widget) && !QApplication::activeModalWidget()) {
            // ShortcutOverride precedes KeyPress for the same stroke: accepting it keeps shortcuts
            // from taking the key, and cancelling only on KeyPress avoids doing it twice.
            if (event->type() == QEvent::KeyPress)
                cancelOperation();
            event->accept();
            return true;
        }
    }
    return QStackedWidget::eventFilter(watched, event);
}

void QKFetchlingTabView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancelOperation();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

void QKFetchlingTabView::cancelOperation()
{
    _dismissWindow();
}

void QKFetchlingTabView::_dismissWindow()
{
    if (m_activityDelegate)
        m_activityDelegate->tabViewCancelled();
}

} // namespace rr
