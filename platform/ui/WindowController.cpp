/*
 * Makes a window the first time it is needed, then shows, places and closes it and ties it to its
 * document and its saved frame. Showing and the frame calls go through window(), so they load the
 * window on demand, while close() leaves an unloaded one alone. The window carries a property
 * pointing back to its controller, and an event filter reports its closing. Window, document and
 * autosaver are held weakly, so a pointer turns null when its object is destroyed elsewhere.
 */
#include "platform/ui/WindowController.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowFrameAutosave.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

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
    // The document drops the controller first, while the window still exists.
    if (m_document)
        m_document->removeWindowController(this);
    delete m_window.data();
}

// The order is windowWillLoad(), the document's will-load call, makeWindow(), windowDidLoad(), the
// document's did-load call. A nested call from the first three gets nullptr instead of starting a
// second load.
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
    // After a failure m_window stays null and m_loading is off, so the next call tries again.
    if (!m_window) {
        QVLog(QStringLiteral("Window \"%1\" could not be made").arg(m_nibName));
        return nullptr;
    }
    // Set before windowDidLoad(), so controllerOf() already finds the controller from there.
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

void WindowController::showWindowOn(QWidget* owner, QPoint offset)
{
    QWidget* shown = window();
    owner = owner ? owner->window() : nullptr;
    if (!shown || !owner || owner == shown || shown->parentWidget()) {
        showWindow();
        return;
    }
    // Only dialogs and panels carry a transient parent to the window manager; the native window
    // holds it from its first mapping on.
    if (shown->windowType() == Qt::Window)
        shown->setWindowFlags((shown->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    // Forces the native window into being; before the first show windowHandle() may otherwise be
    // null.
    shown->winId();
    if (QWindow* handle = shown->windowHandle(); handle && owner->windowHandle())
        handle->setTransientParent(owner->windowHandle());
    // A frame restored from the settings, or set before, is kept.
    if (!shown->testAttribute(Qt::WA_Moved))
        centreOn(shown, owner, offset);
    showWindow();
}

void WindowController::centreOn(QWidget* shown, const QWidget* owner, QPoint offset)
{
    if (!shown || !owner)
        return;
    owner = owner->window();
    // A window never given a size has no useful size() before it is shown, so its size hint stands
    // in.
    QRect frame(QPoint(), shown->testAttribute(Qt::WA_Resized) ? shown->size() : shown->sizeHint());
    frame.moveCenter(owner->geometry().center() + offset);
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        // On a screen spanning 0 to 1919, a frame 400 wide gets a left edge from 0 to 1519. One
        // 2500 wide would give an upper bound of -581; std::max lifts it to 0, as std::clamp needs
        // bounds in order.
        frame.moveLeft(std::clamp(frame.left(), available.left(),
                                  std::max(available.left(), available.right() - frame.width())));
        frame.moveTop(std::clamp(frame.top(), available.top(),
                                 std::max(available.top(), available.bottom() - frame.height())));
    }
    shown->move(frame.topLeft());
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
    // The filter runs before the window's own handler, which may still refuse to close.
    if (watched == m_window && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}

void WindowController::setWindowFrameAutosaveName(const QString& name)
{
    QWidget* frameWindow = window();
    // The old saver goes first, so the restore below is not saved under its name; the new one
    // comes after the restore for the same reason. An empty name just ends autosaving.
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
