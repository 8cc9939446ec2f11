#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/UnixSignals.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    rr::hardenProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Rurureru"));
    QApplication::setOrganizationName(QStringLiteral("Rurureru"));
    QApplication::setQuitOnLastWindowClosed(true);
    rr::UnixSignals::quitOnTerminationSignals();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Rurureru"));
    window.resize(960, 640);
    window.show();

    rr::QVLog("Rurureru started");
    const int status = app.exec();
    rr::QVLog("Rurureru stopped");
    return status;
}
