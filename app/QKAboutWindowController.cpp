/*
 * Provides the About window through one shared controller, created on first use and deleted when
 * the application is about to quit. The controller owns the content object, and makeWindow() wraps
 * that object's view in a window of fixed size.
 */
#include "app/QKAboutWindowController.h"

#include "app/QKAboutViewController.h"
#include "platform/foundation/Localization.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace rr {

QKAboutWindowController& QKAboutWindowController::sharedController()
{
    static QPointer<QKAboutWindowController> controller;
    // The QPointer turns null when the controller is deleted, so a call after that makes a new one
    // instead of using a dangling pointer.
    if (!controller) {
        controller = new QKAboutWindowController;
        // Its window must go while the application still runs: widgets cannot outlive it.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, controller,
                         [] { delete controller.data(); });
    }
    return *controller;
}

QKAboutWindowController::QKAboutWindowController(QObject* parent)
    : WindowController(QStringLiteral("About"), parent), m_content(new QKAboutViewController(this))
{
}

QWidget* QKAboutWindowController::makeWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    window->setObjectName(QStringLiteral("aboutWindow"));
    window->setWindowTitle(L("About Rurureru"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content->view());
    // Width is at least 360, height follows the content: a hint of 300 by 220 gives 360 by 220.
    window->setFixedSize(window->sizeHint().expandedTo(QSize(360, 0)));
    return window;
}

void QKAboutWindowController::makeKeyAndOrderFront()
{
    showWindowOn(QApplication::activeWindow());
}

} // namespace rr
