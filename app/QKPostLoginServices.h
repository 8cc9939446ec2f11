#pragma once

namespace rr {

// The post-login steps that other parts of the application carry out: the application
// delegate's screen-lock observing and auto-lock timer, the document's sync life cycle and the
// Fetchling getting-started window. The vault document calls them in its sequence; the steps
// of features this build does not have do nothing, so that the unlock still completes.
class QKPostLoginServices {
  public:
    virtual ~QKPostLoginServices() = default;

    virtual void startObservingScreenSaverAndScreenLock();
    // Reloads the auto-lock rows from the vault and, when auto-lock is on, starts the timer.
    virtual void loadAutolockConfigurationAndStartTimer();
    virtual void setupSyncConfigurationRurureruCloudAuthSubAndEndSession();
    virtual void checkForOldSyncSettings();
    virtual void startEndSessionPolling();
    // Shows the Fetchling getting-started window; NO when there is none to show.
    virtual bool showFetchlingSetup();
};

} // namespace rr
