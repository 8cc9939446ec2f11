#include "helperagent/QVKHelperAgentAppDelegate.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessHardening.h"
#include "platform/linux/DistributedNotificationCenter.h"
#include "platform/linux/GlobalHotKey.h"
#include "platform/linux/HelperAgentChannel.h"
#include "platform/linux/PortalGlobalShortcuts.h"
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
    rr::QVKHelperAgentAppDelegate delegate(center, hotKeys);
    // Under Wayland an X11 grab hears only keys meant for X11 windows: the portal serves instead.
    rr::PortalGlobalShortcuts portal;
    if (rr::PortalGlobalShortcuts::isWaylandSession()) {
        if (rr::PortalGlobalShortcuts::isOffered())
            delegate.usePortal(&portal);
        else
            rr::QVLog(
                "This Wayland session offers no global shortcuts: the hot key works in X11 windows only");
    } else if (!hotKeys.isAvailable()) {
        rr::QVLog("No X11 display: the hot key cannot be grabbed in this session");
    }
    delegate.applicationDidFinishLaunching();

    rr::QVLog("SKEINHelperAgent started");
    const int status = app.exec();
    rr::QVLog("SKEINHelperAgent stopped");
    return status;
}
