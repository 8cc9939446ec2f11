/*
 * Tells one handler about user input and hands requests to quit to another. The constructor puts a
 * QKUserActivityFilter on the application object itself, where Qt shows it the main thread's
 * events before their receivers get them. Both handlers arrive later through the setters; until
 * then input goes unreported and a Quit event takes Qt's normal path.
 */
#include "app/QKApplication.h"

#include "uikit/QKFocusRing.h"

#include <QEvent>

namespace rr {

QKUserActivityFilter::QKUserActivityFilter(std::function<void()> userIsStillActive, QObject* parent)
    : QObject(parent), m_userIsStillActive(std::move(userIsStillActive))
{
}

bool QKUserActivityFilter::isUserInput(const QEvent* event)
{
    // Events the program makes itself (QCoreApplication::postEvent of a synthesised key, say)
    // are not spontaneous, so they never count.
    if (!event->spontaneous())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

bool QKUserActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    (void)watched;
    if (isUserInput(event) && m_userIsStillActive)
        m_userIsStillActive();
    // The filter only observes: the base class answers false, so the event still reaches its
    // receiver.
    return QObject::eventFilter(watched, event);
}

QKApplication::QKApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The lambda looks up m_handler at each event, so a handler set or replaced later takes effect
    // without a new filter.
    installEventFilter(new QKUserActivityFilter(
        [this] {
            if (m_handler)
                m_handler();
        },
        this));
    QKFocusRing::install();
}

void QKApplication::setUserActivityHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
}

void QKApplication::setQuitRequestHandler(std::function<void()> handler)
{
    m_quitRequestHandler = std::move(handler);
}

bool QKApplication::event(QEvent* event)
{
    // The handler ends the program with exit(), which sends no Quit event: no loop.
    if (event->type() == QEvent::Quit && m_quitRequestHandler) {
        event->accept();
        m_quitRequestHandler();
        return true;
    }
    return QApplication::event(event);
}

} // namespace rr
