// The About window, the software updater and the beta opt-in question.
#include "app/AppDelegate.h"

#include "app/QKAboutWindowController.h"
#include "app/QKBundleInfo.h"
#include "app/QKSoftwareUpdateDriver.h"
#include "app/QKSoftwareUpdaterDelegate.h"
#include "app/QKUpdateKeys.h"
#include "frameworks/CoreRurureru/SoftwareUpdater.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "uikit/QKAlertHelpDelegate.h"

#include <QWidget>

namespace rr {

// The window controller is one shared instance, so calling this again brings the same window
// forward.
void AppDelegate::showAboutPanel()
{
    QKAboutWindowController::sharedController().makeKeyAndOrderFront();
}

// Null until _initializeSoftwareUpdater() has run, and also when the stored object is not a
// SoftwareUpdater, so callers test the result.
SoftwareUpdater* AppDelegate::softwareUpdater() const
{
    return qobject_cast<SoftwareUpdater*>(m_softwareUpdater.data());
}

// Sets up the updater once; a later call finds m_softwareUpdater set and returns, even if starting
// it had failed. The driver is built first because the updater's constructor takes its pointer.
void AppDelegate::_initializeSoftwareUpdater()
{
    if (m_softwareUpdater)
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A stored address would override the channel the user chose.
    defaults.removeObjectForKey(SoftwareUpdater::FeedURLOverrideKey);
    // The driver gets a function instead of a window, so it sees whichever edit window exists at
    // the moment it asks.
    m_softwareUpdateDriver = std::make_unique<QKSoftwareUpdateDriver>([this] { return editWindow(); });
    auto* updater =
        new SoftwareUpdater(QString::number(QKBundleInfo::buildNumber()), defaults,
                            &QKSoftwareUpdaterDelegate::sharedDelegate(), m_softwareUpdateDriver.get(), this);
    // Driver and updater refer to each other; this second link has to be in place before
    // startUpdater() can call on the driver.
    m_softwareUpdateDriver->setUpdater(updater);
    m_softwareUpdater = updater;
    Error error;
    if (!updater->startUpdater(&error))
        QVLog(
            QStringLiteral("Error: failed to start software updater: %1").arg(error.localizedDescription()));
}

// Does nothing while no updater has been created.
void AppDelegate::checkForUpdates()
{
    if (SoftwareUpdater* updater = softwareUpdater())
        updater->checkForUpdates();
}

void AppDelegate::askUserToEnableBetaUpdates()
{
    auto* alert = new Alert;
    alert->setMessageText(L("Enable Beta Updates?"));
    alert->setInformativeText(L("This is a beta version of Rurureru for testing purposes. Would you like "
                                "Rurureru to automatically check for beta updates and prompt you when "
                                "they are available?"));
    alert->addButton(L("Enable Beta Updates"));
    alert->addButton(L("Cancel"));
    QKAlertHelpDelegate::sharedDelegate().attach(*alert, QKBetaUpdatesHelpURLKey);
    // Both buttons store an explicit answer, true or false. Any other return code leaves the
    // preference as it was.
    const auto answer = [](int returnCode) {
        if (returnCode == ModalResponse::FirstButton)
            UserDefaults::standardUserDefaults().setBool(true, QKPreferenceEnableBetaUpdatesKey);
        else if (returnCode == ModalResponse::SecondButton)
            UserDefaults::standardUserDefaults().setBool(false, QKPreferenceEnableBetaUpdatesKey);
    };
    // With an edit window the question is a sheet and the answer arrives later through the
    // callback; without one it blocks in runModal() and the same function handles the returned
    // code.
    if (QWidget* window = editWindow()) {
        alert->beginSheetModalForWindow(window, answer);
        return;
    }
    answer(alert->runModal());
    delete alert;
}

} // namespace rr
