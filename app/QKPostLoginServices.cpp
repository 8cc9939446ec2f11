/*
 * Passes the post-login steps on to the object that carries them out, either the shared
 * application delegate, looked up at each call, or the document given at construction. A missing
 * delegate is logged and the step left out, while a missing document is passed over silently, so
 * neither stops the caller's sequence.
 */
#include "app/QKPostLoginServices.h"

#include "app/AppDelegate.h"
#include "app/QKAutolockConfiguration.h"
#include "app/QKDocument.h"

#include "platform/foundation/Log.h"

namespace rr {

namespace {

// Only without an application delegate (a document opened on its own), which is worth knowing.
void skipped(const char* step)
{
    QVLog(QStringLiteral("Post-login step skipped without an application delegate: %1")
              .arg(QLatin1String(step)));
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
    // Loading comes first because isEnabled is asked right after; the other way round, the timer
    // would be decided on the settings held before this load.
    delegate->autolockConfiguration().loadConfiguration();
    if (delegate->autolockConfiguration().isEnabled())
        delegate->startAutolockTimer();
}

void QKPostLoginServices::setupSyncConfigurationRurureruCloudAuthSubAndEndSession()
{
    if (m_document)
        m_document->_setupSyncConfigurationAndEndSession();
}

void QKPostLoginServices::checkForOldSyncSettings()
{
    if (m_document)
        m_document->_checkForOldSyncSettings();
}

void QKPostLoginServices::startEndSessionPolling()
{
    if (m_document)
        m_document->startEndSessionPolling();
}

// The Fetchling getting-started window is not part of this build.

bool QKPostLoginServices::showFetchlingSetup()
{
    AppDelegate* delegate = AppDelegate::shared();
    // Uses the delegate's document, not m_document. False means that the delegate or its document
    // is missing.
    if (QKDocument* document = delegate ? delegate->vaultDocument() : nullptr) {
        document->showFetchlingSetup();
        return true;
    }
    skipped("Fetchling getting-started window");
    return false;
}

} // namespace rr
