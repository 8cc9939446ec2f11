#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/UnixSignals.h"

#include <QDBusConnection>
#include <QGuiApplication>

// The login item runs without windows until the session ends or it is told to quit.
int main(int argc, char** argv)
{
    rr::hardenProcess();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("SKEINHelperAgent"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    rr::UnixSignals::quitOnTerminationSignals();
    // The application knows the agent runs by this name; a second agent has nothing to do.
    if (!QDBusConnection::sessionBus().registerService(QStringLiteral("org.rurureru.SKEINHelperAgent"))) {
        rr::QVLog("SKEINHelperAgent is already running");
        return 0;
    }

    rr::QVLog("SKEINHelperAgent started");
    const int status = app.exec();
    rr::QVLog("SKEINHelperAgent stopped");
    return status;
}
