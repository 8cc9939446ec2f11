#pragma once

namespace rr {

class QKDocument;

// The post-login steps that other parts of the application carry out: the application
// delegate's screen-lock observing and auto-lock timer, the document's sync life cycle and the
// Fetchling getting-started window. The vault document calls them in its sequence; the steps
// of features this build does not have do nothing, so that the unlock still completes.
class QKPostLoginServices {
  public:
    // The sync steps are the document's own life cycle; without a document they do nothing.
    explicit QKPostLoginServices(QKDocument* document = nullptr) : m_document(document) {}
    virtual ~QKPostLoginServices() = default;

    virtual void startObservingScreenSaverAndScreenLock();
    // Reloads the auto-lock rows from the vault and, when auto-lock is on, starts the timer.
    virtual void loadAutolockConfigurationAndStartTimer();
    virtual void setupSyncConfigurationRurureruCloudAuthSubAndEndSession();
    virtual void checkForOldSyncSettings();
    virtual void startEndSessionPolling();
    // Shows the Fetchling getting-started window; NO when there is none to show.
    virtual bool showFetchlingSetup();

  private:
    QKDocument* m_document;
};

} // namespace rr
