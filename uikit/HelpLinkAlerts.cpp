#include "uikit/HelpLinkAlerts.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "platform/foundation/Localization.h"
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
    alert->setInformativeText(error.localizedFailureReason());
    return alert;
}

bool openHelpLinkOrShowAddress(const QString& helpURLKey, QWidget* parent)
{
    const QVBundledURLHandler& links = QVBundledURLHandler::sharedHandler();
    if (links.openURLForKey(helpURLKey))
        return true;
    const QUrl url = links.URLforKey(helpURLKey);
    Alert alert(parent);
    alert.setAlertStyle(Alert::Style::Warning);
    alert.setMessageText(L("The page could not be opened"));
    alert.setInformativeText(url.isValid()
                                 ? L("No web browser could open it. Its address is:\n%1").arg(url.toString())
                                 : L("This build knows no address for it."));
    alert.runModal();
    return false;
}

} // namespace rr
