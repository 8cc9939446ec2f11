/*
 * Turns the result of an update check into alerts. A found release becomes an offer with three
 * buttons; other results become a one-button alert built from the two static text functions, shown
 * when the user asked for the check. Both go through present, which picks a sheet or a modal alert
 * and passes the pressed button to a callback. That callback may run after the method that built
 * it has returned, so it has to own whatever it uses.
 */
#include "app/QKSoftwareUpdateDriver.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Workspace.h"

#include <QCoreApplication>
#include <QWidget>

namespace rr {

using Outcome = SoftwareUpdateCheckResult::Outcome;

QKSoftwareUpdateDriver::QKSoftwareUpdateDriver(WindowProvider window) : m_window(std::move(window)) {}

QString QKSoftwareUpdateDriver::messageForOutcome(Outcome outcome)
{
    switch (outcome) {
    case Outcome::UpdateAvailable:
        return L("A new version of Rurureru is available!");
    case Outcome::UpToDate:
        return L("You're up-to-date!");
    case Outcome::NotConfigured:
        return L("Software updates are not set up");
    case Outcome::Unreachable:
    case Outcome::InvalidFeed:
    case Outcome::BadSignature:
        return L("Update Error!");
    }
    return {};
}

QString QKSoftwareUpdateDriver::informativeTextForResult(const SoftwareUpdateCheckResult& result)
{
    const QString current = QCoreApplication::applicationVersion();
    switch (result.outcome) {
    case Outcome::UpdateAvailable:
        // The two-argument form of arg fills both places in one pass, so a "%2" inside the first
        // version is not replaced. With 2.1 offered and 2.0 running, the text starts "Rurureru 2.1
        // is now available—you have 2.0".
        return L("Rurureru %1 is now available—you have %2. Download it now, then install it with your "
                 "package manager.")
            .arg(result.item ? result.item->displayVersionString : QString(), current);
    case Outcome::UpToDate:
        return L("Rurureru %1 is currently the newest version available.").arg(current);
    case Outcome::NotConfigured:
        return L("No update feed address or signing key is configured, so Rurureru does not look for "
                 "updates. Your package manager keeps it up to date.");
    case Outcome::Unreachable:
        return L("The update server could not be reached. Check your connection and try again later.");
    case Outcome::InvalidFeed:
        return L("The update information from the server could not be read.");
    case Outcome::BadSignature:
        return L("The update information from the server is not signed with the configured key, so it "
                 "was not used.");
    }
    return {};
}

void QKSoftwareUpdateDriver::showCheckResult(const SoftwareUpdateCheckResult& result,
                                             SoftwareUpdateCheckKind kind)
{
    // The item is tested along with the outcome because the call below dereferences it.
    if (result.outcome == Outcome::UpdateAvailable && result.item) {
        offer(*result.item);
        return;
    }
    if (kind != SoftwareUpdateCheckKind::UserInitiated)
        return; // a background check bothers nobody with what it did not find
    auto* alert = new Alert;
    alert->setAlertStyle(result.outcome == Outcome::UpToDate ? Alert::Style::Informational
                                                             : Alert::Style::Warning);
    alert->setMessageText(messageForOutcome(result.outcome));
    alert->setInformativeText(informativeTextForResult(result));
    alert->addButton(L("OK"));
    present(alert, {});
}

void QKSoftwareUpdateDriver::offer(const SoftwareUpdateItem& item)
{
    auto* alert = new Alert;
    alert->setAlertStyle(Alert::Style::Informational);
    alert->setMessageText(messageForOutcome(Outcome::UpdateAvailable));
    alert->setInformativeText(informativeTextForResult({Outcome::UpdateAvailable, item}));
    // The order of these calls matters: the callback below tells the buttons apart by position,
    // the first as Download and the second as Skip This Version. The third has no branch, so
    // nothing is recorded for it.
    alert->addButton(L("Download"));
    alert->addButton(L("Skip This Version"));
    alert->addButton(L("Remind Me Later"));
    QPointer<SoftwareUpdater> updater = m_updater;
    // The item is captured by value because a sheet can still be open when this method returns.
    // The updater is held through a QPointer, which becomes null if the updater is destroyed in
    // the meantime.
    present(alert, [updater, item](int returnCode) {
        if (returnCode == ModalResponse::FirstButton) {
            if (!Workspace::openURL(item.downloadURL))
                QVLog("The download page of the new version could not be opened");
        } else if (returnCode == ModalResponse::SecondButton && updater) {
            updater->skipVersion(item);
        }
    });
}

void QKSoftwareUpdateDriver::present(Alert* alert, std::function<void(int returnCode)> completion)
{
    QWidget* window = m_window ? m_window() : nullptr;
    // A sheet needs a visible window to attach to. Without one, runModal blocks, and the
    // completion has already run when this method returns.
    if (window && window->isVisible()) {
        alert->beginSheetModalForWindow(window, [completion](int returnCode) {
            if (completion)
                completion(returnCode);
        });
        return;
    }
    const int returnCode = alert->runModal();
    delete alert;
    if (completion)
        completion(returnCode);
}

} // namespace rr
