/*
 * Watches the parent through an event filter and recomputes the child's geometry from the
 * placement function at construction and after each resize of the parent.
 */
#include "mainwindow/PinnedToParent.h"

#include <QEvent>
#include <QWidget>

namespace rr {

PinnedToParent::PinnedToParent(QWidget* child, std::function<QRect(const QRect&)> place)
    : QObject(child), m_child(child), m_place(std::move(place))
{
    child->parentWidget()->installEventFilter(this);
    apply();
}

bool PinnedToParent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_child->parentWidget() && event->type() == QEvent::Resize)
        apply();
    // False lets the parent go on to handle its own resize.
    return false;
}

void PinnedToParent::apply()
{
    m_child->setGeometry(m_place(m_child->parentWidget()->rect()));
}

} // namespace rr
