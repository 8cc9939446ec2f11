#include "helperagent/QVKHelperAgentAppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/DistributedNotificationCenter.h"
#include "platform/linux/GlobalHotKey.h"
#include "platform/linux/HelperAgentChannel.h"
#include "platform/linux/UnixSignals.h"

#include <QApplication>

// The login item runs without windows (but for the launch-failure alert) until the session ends
// or it is told to quit.
int main(int argc, char** argv)
{
    rr::hardenProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("SKEINHelperAgent"));
    QApplication::setQuitOnLastWindowClosed(false);
    rr::UnixSignals::quitOnTerminationSignals();
    // The application knows the agent runs by this name; a second agent has nothing to do.
    rr::DistributedNotificationCenter& center = rr::DistributedNotificationCenter::defaultCenter();
    if (!center.claimName(rr::HelperAgentChannel::HelperAgentBusName)) {
        rr::QVLog("SKEINHelperAgent is already running");
        return 0;
    }
    rr::GlobalHotKeyCenter& hotKeys = rr::GlobalHotKeyCenter::sharedCenter();
    if (!hotKeys.isAvailable())
        rr::QVLog("No X11 display: the hot key cannot be grabbed in this session");
    rr::QVKHelperAgentAppDelegate delegate(center, hotKeys);
    delegate.applicationDidFinishLaunching();

    rr::QVLog("SKEINHelperAgent started");
    const int status = app.exec();
    rr::QVLog("SKEINHelperAgent stopped");
    return status;
}
