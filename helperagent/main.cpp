#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/UnixSignals.h"

#include <QGuiApplication>

// The login item runs without windows until the session ends or it is told to quit.
int main(int argc, char** argv)
{
    rr::hardenProcess();
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("SKEINHelperAgent"));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    rr::UnixSignals::quitOnTerminationSignals();

    rr::QVLog("SKEINHelperAgent started");
    const int status = app.exec();
    rr::QVLog("SKEINHelperAgent stopped");
    return status;
}
