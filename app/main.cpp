#include "app/AppDelegate.h"
#include "app/DesktopIntegration.h"
#include "app/QKApplication.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/ExternalEvents.h"
#include "platform/linux/UnixSignals.h"

#include <QTimer>
#include <QWidget>
#include <QUrl>

namespace {

int run(int argc, char** argv)
{
    rr::hardenProcess();
    rr::QKApplication app(argc, argv);
    rr::QKApplication::setApplicationName(QStringLiteral("Rurureru"));
    rr::QKApplication::setOrganizationName(QStringLiteral("Rurureru"));
    rr::QKApplication::setApplicationVersion(QStringLiteral(RR_VERSION));
    // Closing the last window never quits: the vault stays reachable through the hot key.
    rr::QKApplication::setQuitOnLastWindowClosed(false);

    // A second start hands its URLs and files to the first one and ends.
    rr::ExternalEvents events(QStringLiteral("Rurureru"));
    if (!events.listen()) {
        const bool handed = events.sendToPrimary(rr::ExternalEvents::requestsFromArguments(app.arguments().mid(1)));
        return handed ? 0 : 1;
    }
    rr::UnixSignals::quitOnTerminationSignals();
    rr::DesktopIntegration::registerForUser(rr::QKApplication::applicationFilePath());

    rr::AppDelegate::setupDefaults();
    rr::AppDelegate delegate;
    app.setUserActivityHandler([&delegate] { delegate.userIsStillActive(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate.applicationDidBecomeActive();
    });
    QObject::connect(&events, &rr::ExternalEvents::activateRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(delegate.editWindow() && delegate.editWindow()->isVisible()); });
    QObject::connect(&events, &rr::ExternalEvents::fileOpenRequested, &delegate, [&delegate](const QString& path) {
        // Imported after the next unlock.
        delegate.setOpenFileRequestURL(QUrl::fromLocalFile(path));
        delegate.applicationShouldHandleReopen(true);
    });
    QObject::connect(&events, &rr::ExternalEvents::urlReceived, &delegate, [&delegate](const QUrl& url) {
        rr::QVLog(QStringLiteral("Received a %1: link").arg(url.scheme()));
        delegate.applicationShouldHandleReopen(true);
    });
    QObject::connect(&events, &rr::ExternalEvents::quitRequested, &delegate,
                     [&delegate] { delegate.dismissLoginSheetAndQuit(); });

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, [&delegate] {
        delegate.applicationDidFinishLaunching();
        rr::QVLog("Rurureru started");
    });
    const int status = app.exec();
    rr::VeilDBManager::sharedManager().reallyCloseDatabase();
    rr::QVLog("Rurureru stopped");
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc, argv);
}
