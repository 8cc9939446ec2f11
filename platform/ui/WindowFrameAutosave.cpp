/*
 * Stores window geometry in an INI settings file, one entry per name. An instance watches its
 * window through an event filter: moves and resizes start a delayed save, closing or hiding saves
 * at once. The static functions do the reading and writing and also work without an instance.
 */
#include "platform/ui/WindowFrameAutosave.h"

#include "platform/foundation/Paths.h"

#include <QEvent>
#include <QSettings>
#include <QWidget>

namespace rr {

namespace {
QString keyFor(const QString& name)
{
    return QStringLiteral("WindowFrames/") + name;
}

// QSettings cannot be copied, so callers must use the returned object in place or initialise their
// own from it. Its destructor writes pending changes out.
QSettings defaults()
{
    Paths::ensurePrivateFile(Paths::standardDefaultsFile());
    return QSettings(Paths::standardDefaultsFile(), QSettings::IniFormat);
}
} // namespace

// The saver is a child of the window and dies with it.
WindowFrameAutosave::WindowFrameAutosave(QWidget* window, QString name)
    : QObject(window), m_window(window), m_name(std::move(name))
{
    m_saveSoon.setSingleShot(true);
    // Each start() begins the wait again: moves at 0, 100 and 200 ms give one save at about 450
    // ms.
    m_saveSoon.setInterval(250);
    connect(&m_saveSoon, &QTimer::timeout, this, &WindowFrameAutosave::save);
    window->installEventFilter(this);
}

bool WindowFrameAutosave::restore()
{
    return m_window && restoreFrame(m_window, m_name);
}

void WindowFrameAutosave::save()
{
    // Drops a pending delayed save, which would write the same frame again.
    m_saveSoon.stop();
    if (m_window)
        saveFrame(m_window, m_name);
}

bool WindowFrameAutosave::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // Placement before the window is shown is not saved.
            if (m_window->isVisible())
                m_saveSoon.start();
            break;
        case QEvent::Close:
        case QEvent::Hide:
            save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool WindowFrameAutosave::restoreFrame(QWidget* window, const QString& name)
{
    if (!window || name.isEmpty())
        return false;
    const QByteArray geometry = defaults().value(keyFor(name)).toByteArray();
    return !geometry.isEmpty() && window->restoreGeometry(geometry);
}

void WindowFrameAutosave::saveFrame(const QWidget* window, const QString& name)
{
    if (!window || name.isEmpty())
        return;
    QSettings settings = defaults();
    settings.setValue(keyFor(name), window->saveGeometry());
}

void WindowFrameAutosave::removeFrame(const QString& name)
{
    QSettings settings = defaults();
    settings.remove(keyFor(name));
}

} // namespace rr
