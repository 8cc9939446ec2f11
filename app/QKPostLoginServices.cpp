#include "app/QKPostLoginServices.h"

#include "app/AppDelegate.h"
#include "app/QKAutolockConfiguration.h"

#include "platform/foundation/Log.h"

namespace rr {

namespace {

void skipped(const char* step)
{
    QVLog(QStringLiteral("Post-login step skipped, nothing provides it yet: %1").arg(QLatin1String(step)));
}

} // namespace

void QKPostLoginServices::startObservingScreenSaverAndScreenLock()
{
    if (AppDelegate* delegate = AppDelegate::shared())
        delegate->startObservingScreenSaverAndScreenLock();
    else
        skipped("screen-lock observing");
}

void QKPostLoginServices::loadAutolockConfigurationAndStartTimer()
{
    AppDelegate* delegate = AppDelegate::shared();
    if (!delegate) {
        skipped("auto-lock timer");
        return;
    }
    delegate->autolockConfiguration().loadConfiguration();
    if (delegate->autolockConfiguration().isEnabled())
        delegate->startAutolockTimer();
}

void QKPostLoginServices::setupSyncConfigurationRurureruCloudAuthSubAndEndSession()
{
    skipped("sync configuration");
}

void QKPostLoginServices::checkForOldSyncSettings() { skipped("old sync settings"); }

void QKPostLoginServices::startEndSessionPolling() { skipped("end-session polling"); }

void QKPostLoginServices::showFetchlingSetup() { skipped("Fetchling getting-started window"); }

} // namespace rr
