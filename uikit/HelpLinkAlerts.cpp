#include "uikit/HelpLinkAlerts.h"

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

} // namespace rr
