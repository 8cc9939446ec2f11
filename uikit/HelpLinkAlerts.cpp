/*
 * Builds alerts with help attached and opens links with a dialog as fallback. Both open functions
 * try the desktop first and end in showUnopenedAddress when that fails, so a false result usually
 * means that the user has already seen a modal alert. The exception is an address that Workspace
 * does not allow, which gives false alone.
 */
#include "uikit/HelpLinkAlerts.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Workspace.h"
#include "uikit/QKAlertHelpDelegate.h"

namespace rr {

std::unique_ptr<Alert> alertWithHelpURLKey(const QString& helpURLKey, QWidget* parent)
{
    auto alert = std::make_unique<Alert>(parent);
    QKAlertHelpDelegate::sharedDelegate().attach(*alert, helpURLKey);
    return alert;
}

std::unique_ptr<Alert> alertWithError(const Error& error, const QString& helpURLKey, QWidget* parent)
{
    std::unique_ptr<Alert> alert = Alert::fromError(error, parent);
    QKAlertHelpDelegate::sharedDelegate().attach(*alert, helpURLKey);
    // Set after fromError, so the failure reason replaces any informative text the alert came
    // with.
    alert->setInformativeText(error.localizedFailureReason());
    return alert;
}

bool openHelpLinkOrShowAddress(const QString& helpURLKey, QWidget* parent)
{
    const QVBundledURLHandler& links = QVBundledURLHandler::sharedHandler();
    if (links.openURLForKey(helpURLKey))
        return true;
    showUnopenedAddress(links.URLforKey(helpURLKey), parent);
    return false;
}

bool openURLOrShowAddress(const QUrl& url, QWidget* parent)
{
    if (Workspace::openURL(url))
        return true;
    // A refused address (another scheme) is no failure of the desktop's to report.
    if (Workspace::isAllowed(url))
        showUnopenedAddress(url, parent);
    return false;
}

void showUnopenedAddress(const QUrl& url, QWidget* parent)
{
    const QString scheme = url.scheme().toLower();
    // An invalid URL, such as an empty one, has no scheme to judge by and counts as a page, so it
    // gets the page title with a text that quotes no address. A mailto: URL gets the other title.
    const bool page = scheme == QLatin1String("http") || scheme == QLatin1String("https") || !url.isValid();
    Alert alert(parent);
    alert.setAlertStyle(Alert::Style::Warning);
    alert.setMessageText(page ? L("The page could not be opened") : L("The address could not be opened"));
    if (!url.isValid())
        alert.setInformativeText(L("This build knows no address for it."));
    else if (page)
        alert.setInformativeText(L("No web browser could open it. Its address is:\n%1").arg(url.toString()));
    else
        alert.setInformativeText(L("No program could open it. Its address is:\n%1").arg(url.toString()));
    alert.runModal();
}

} // namespace rr
