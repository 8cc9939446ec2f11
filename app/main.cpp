#include "app/AppDelegate.h"
#include "app/DesktopIntegration.h"
#include "app/QKApplication.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/ExternalEvents.h"
#include "platform/linux/UnixSignals.h"
#include "platform/ui/Alert.h"

#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace {

// A start that cannot do what it was asked says so, in the log and to a user who started it
// from a link or the file manager and sees no terminal.
int refuseToStart(const rr::Error& problem)
{
    rr::QVLog(QStringLiteral("%1 %2").arg(problem.localizedDescription(), problem.localizedFailureReason()));
    rr::Alert alert;
    alert.setAlertStyle(rr::Alert::Style::Critical);
    alert.setMessageText(problem.localizedDescription());
    alert.setInformativeText(problem.localizedFailureReason());
    alert.addButton(rr::L("OK"));
    alert.runModal();
    return 1;
}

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
    QList<rr::ExternalEvents::Request> requests =
        rr::ExternalEvents::requestsFromArguments(app.arguments().mid(1));
    rr::Error problem;
    if (!rr::ExternalEvents::checkRequests(requests, &problem))
        return refuseToStart(problem);
    rr::ExternalEvents events(QStringLiteral("Rurureru"));
    switch (events.listen(&problem)) {
    case rr::ExternalEvents::ListenOutcome::Listening:
        break;
    case rr::ExternalEvents::ListenOutcome::AnotherIsPrimary:
        return events.sendToPrimary(requests, &problem) ? 0 : refuseToStart(problem);
    case rr::ExternalEvents::ListenOutcome::Failed:
        return refuseToStart(problem);
    }
    rr::UnixSignals::quitOnTerminationSignals();
    rr::DesktopIntegration::registerForUser(rr::QKApplication::applicationFilePath());

    rr::AppDelegate::setupDefaults();
    rr::AppDelegate delegate;
    app.setUserActivityHandler([&delegate] { delegate.userIsStillActive(); });
    // SIGTERM and SIGHUP (logout, systemctl --user stop) and the session manager's quit end the
    // program the way the Quit command does.
    app.setQuitRequestHandler([&delegate] { delegate.dismissLoginSheetAndQuit(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             delegate.applicationDidBecomeActive();
                     });
    delegate.connectExternalEvents(events);

    delegate.applicationWillFinishLaunching();
    QTimer::singleShot(0, &delegate, [&delegate, &events, &requests] {
        delegate.applicationDidFinishLaunching();
        rr::QVLog("Rurureru started");
        // URLs and files given to the first start are taken like those of later ones.
        requests.removeIf(
            [](const auto& request) { return request.kind == rr::ExternalEvents::Request::Kind::Activate; });
        events.deliver(requests);
    });
    const int status = app.exec();
    app.setQuitRequestHandler({});
    rr::VeilDBManager::sharedManager().reallyCloseDatabase();
    rr::QVLog("Rurureru stopped");
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc, argv);
}
