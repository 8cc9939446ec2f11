#include "app/QKPostLoginServices.h"

#include "platform/foundation/Log.h"

namespace rr {

namespace {

void skipped(const char* step)
{
    QVLog(QStringLiteral("Post-login step skipped, nothing provides it yet: %1").arg(QLatin1String(step)));
}

} // namespace

void QKPostLoginServices::startObservingScreenSaverAndScreenLock() { skipped("screen-lock observing"); }

void QKPostLoginServices::loadAutolockConfigurationAndStartTimer() { skipped("auto-lock timer"); }

void QKPostLoginServices::setupSyncConfigurationRurureruCloudAuthSubAndEndSession()
{
    skipped("sync configuration");
}

void QKPostLoginServices::checkForOldSyncSettings() { skipped("old sync settings"); }

void QKPostLoginServices::startEndSessionPolling() { skipped("end-session polling"); }

void QKPostLoginServices::showFetchlingSetup() { skipped("Fetchling getting-started window"); }

} // namespace rr
