/*
 * Keeps a list of panes and mirrors it in a QTabWidget built when the view loads. Panes may be
 * added before or after that: earlier ones wait in m_items, later ones get their tab at once, and
 * both are filled in the same order so that an index means the same in each. A tab change runs
 * selectionChanged, which passes the old and new pane to transitionFromViewController; it swaps
 * their size policies and, when the heights differ, animates the window.
 */
#include "app/QKResizingTabViewController.h"

#include <QPropertyAnimation>
#include <QSizePolicy>
#include <QTabWidget>

namespace rr {

QKResizingTabViewController::QKResizingTabViewController(QString nibName, QObject* parent)
    : ViewController(std::move(nibName), parent)
{
}

QWidget* QKResizingTabViewController::loadView()
{
    m_tabView = new QTabWidget;
    m_tabView->setDocumentMode(true);
    for (const Item& item : m_items)
        addTab(item);
    m_selected = m_tabView->currentIndex();
    if (ViewController* first = paneAt(m_selected))
        first->view()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Connected after the first tabs are in, since adding the first tab to an empty QTabWidget
    // already emits currentChanged.
    connect(m_tabView, &QTabWidget::currentChanged, this, &QKResizingTabViewController::selectionChanged);
    return m_tabView;
}

void QKResizingTabViewController::addTabViewItem(ViewController* pane, const QString& identifier,
                                                 const QString& label)
{
    pane->setParent(this);
    m_items.append({pane, identifier, label});
    if (m_tabView)
        addTab(m_items.last());
}

void QKResizingTabViewController::addTab(const Item& item)
{
    QWidget* page = item.pane->view();
    // Hidden panes must not hold the window at the tallest pane's size.
    page->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_tabView->addTab(page, item.label);
}

ViewController* QKResizingTabViewController::paneAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index).pane.data() : nullptr;
}

ViewController* QKResizingTabViewController::paneWithIdentifier(const QString& identifier) const
{
    for (const Item& item : m_items)
        if (item.identifier == identifier)
            return item.pane;
    return nullptr;
}

QString QKResizingTabViewController::identifierAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index).identifier : QString();
}

int QKResizingTabViewController::selectedTabViewItemIndex() const
{
    return m_tabView ? m_tabView->currentIndex() : -1;
}

void QKResizingTabViewController::selectTabViewItemWithIdentifier(const QString& identifier)
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).identifier == identifier)
            tabView()->setCurrentIndex(i);
}

QTabWidget* QKResizingTabViewController::tabView()
{
    // Loads the view if need be; before that m_tabView is null.
    view();
    return m_tabView;
}

void QKResizingTabViewController::selectionChanged(int index)
{
    ViewController* from = paneAt(m_selected);
    m_selected = index;
    transitionFromViewController(from, paneAt(index));
}

void QKResizingTabViewController::transitionFromViewController(ViewController* from, ViewController* to)
{
    if (!to)
        return;
    if (from)
        from->view()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    to->view()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Equal heights leave the window alone, even if the widths differ. With no previous pane, as
    // when the first tab arrives late, only the size policy changes.
    if (!allowsWindowResize() || !from ||
        from->view()->sizeHint().height() == to->view()->sizeHint().height())
        return;
    _animateWindowFrameBasedOnViewController(to);
}

void QKResizingTabViewController::_animateWindowFrameBasedOnViewController(ViewController* to)
{
    QWidget* window = m_tabView->window();
    if (!window || !window->isVisible())
        return;
    // The window keeps what it has around the pane (tab bar, margins) and takes the pane's size.
    const QSize chrome = window->size() - m_tabView->currentWidget()->size();
    const QSize paneSize = to->view()->sizeHint().expandedTo(to->view()->minimumSizeHint());
    const QRect start = window->geometry();
    // A 600 by 500 window around a 580 by 440 page has 20 by 60 of surroundings, so a 580 by 300
    // pane ends at 600 by 360, or more if the window's minimum hint asks for it.
    const QRect end(start.topLeft(), (paneSize + chrome).expandedTo(window->minimumSizeHint()));
    // A resize still under way is stopped, and the next one starts from the geometry reached so
    // far.
    if (m_animation)
        m_animation->stop();
    m_animation = new QPropertyAnimation(window, "geometry", this);
    m_animation->setDuration(int(windowResizingAnimationDuration() * 1000));
    m_animation->setStartValue(start);
    m_animation->setEndValue(end);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace rr
