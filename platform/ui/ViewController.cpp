/*
 * Makes a controller's view on first request and ties the two together. view() calls loadView(),
 * records the controller in a property that controllerOf() reads, and installs an event filter
 * that turns show and hide events into the appearance calls.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Log.h"

#include <QEvent>
#include <QWidget>

namespace rr {

namespace {
const char* const ControllerProperty = "rr_viewController";
}

ViewController::ViewController(QString nibName, QObject* parent)
    : QObject(parent), m_nibName(std::move(nibName))
{
}

ViewController::~ViewController()
{
    if (!m_view)
        return;
    // A view with a parent outlives the controller, so it must not keep a pointer to it; a
    // parentless view is deleted here.
    m_view->removeEventFilter(this);
    m_view->setProperty(ControllerProperty, QVariant());
    if (!m_view->parentWidget())
        delete m_view.data();
}

QWidget* ViewController::view()
{
    // While loadView() runs, a nested call gets null instead of loading again.
    if (m_view || m_loading)
        return m_view;
    m_loading = true;
    m_view = loadView();
    m_loading = false;
    if (!m_view) {
        QVLog(QStringLiteral("View \"%1\" could not be made").arg(m_nibName));
        return nullptr;
    }
    m_view->setProperty(ControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    m_view->installEventFilter(this);
    // Called last, so view() and controllerOf() already work inside it.
    viewDidLoad();
    return m_view;
}

ViewController* ViewController::controllerOf(const QWidget* view)
{
    if (!view)
        return nullptr;
    return qobject_cast<ViewController*>(view->property(ControllerProperty).value<QObject*>());
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view) {
        if (event->type() == QEvent::Show) {
            viewWillAppear();
            viewDidAppear();
        } else if (event->type() == QEvent::Hide) {
            viewWillDisappear();
            viewDidDisappear();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace rr
