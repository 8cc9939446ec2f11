#include "platform/ui/WindowController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowFrameAutosave.h"

#include <QEvent>
#include <QWidget>

namespace rr {

namespace {
const char* const ControllerProperty = "rr_windowController";
}

WindowController::WindowController(QString windowNibName, QObject* parent)
    : QObject(parent), m_nibName(std::move(windowNibName))
{
}

WindowController::~WindowController()
{
    if (m_document)
        m_document->removeWindowController(this);
    delete m_window.data();
}

QWidget* WindowController::window()
{
    if (m_window || m_loading)
        return m_window;
    m_loading = true;
    windowWillLoad();
    if (m_document)
        m_document->windowControllerWillLoadNib(this);
    m_window = makeWindow();
    m_loading = false;
    if (!m_window) {
        QVLog(QStringLiteral("Window \"%1\" could not be made").arg(m_nibName));
        return nullptr;
    }
    m_window->setProperty(ControllerProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    m_window->installEventFilter(this);
    windowDidLoad();
    if (m_document)
        m_document->windowControllerDidLoadNib(this);
    return m_window;
}

void WindowController::showWindow()
{
    if (QWidget* shown = window()) {
        shown->show();
        shown->raise();
        shown->activateWindow();
    }
}

void WindowController::close()
{
    if (m_window)
        m_window->close();
}

void WindowController::setDocument(Document* document)
{
    m_document = document;
}

WindowController* WindowController::controllerOf(const QWidget* window)
{
    if (!window)
        return nullptr;
    return qobject_cast<WindowController*>(window->property(ControllerProperty).value<QObject*>());
}

bool WindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void WindowController::setWindowFrameAutosaveName(const QString& name)
{
    QWidget* frameWindow = window();
    delete m_autosave.data();
    if (!frameWindow || name.isEmpty())
        return;
    WindowFrameAutosave::restoreFrame(frameWindow, name);
    m_autosave = new WindowFrameAutosave(frameWindow, name);
}

QString WindowController::windowFrameAutosaveName() const
{
    return m_autosave ? m_autosave->name() : QString();
}

bool WindowController::setWindowFrameUsingName(const QString& name)
{
    return WindowFrameAutosave::restoreFrame(window(), name);
}

void WindowController::saveWindowFrameUsingName(const QString& name)
{
    WindowFrameAutosave::saveFrame(window(), name);
}

} // namespace rr
