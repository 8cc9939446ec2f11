/*
 * Manages the helper agent from the application's side: its login item, its process and the hot
 * key it listens for. Hot keys go out as notifications and presses come back the same way;
 * registerHotKey observes first, so that the application's bus name is claimed before anything is
 * posted. launchAtLogin changes the login item, stores the outcome, then starts or stops the agent
 * and sends it the current hot key. The stored agent version decides whether an update is due.
 */
#include "hotkeypanel/QKHKRegistrationManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/DistributedNotificationCenter.h"
#include "platform/linux/LoginItems.h"
#include "platform/ui/Alert.h"
#include "uikit/HelpLinkAlerts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace rr {

QKHKRegistrationManager& QKHKRegistrationManager::defaultManager()
{
    // Made on first use and never deleted, so its destructor does not run when the application
    // exits.
    static QKHKRegistrationManager* manager =
        new QKHKRegistrationManager(DistributedNotificationCenter::defaultCenter());
    return *manager;
}

QKHKRegistrationManager::QKHKRegistrationManager(DistributedNotificationCenter& center, QObject* parent)
    : QObject(parent), m_center(center)
{
}

QKHKRegistrationManager::~QKHKRegistrationManager()
{
    ignoreAgentNotifications();
}

void QKHKRegistrationManager::ignoreAgentNotifications()
{
    // The observer's callback captures this object, so it has to go before the object does.
    // Clearing the flag lets a later call observe again.
    m_center.removeObserversOwnedBy(this);
    m_observing = false;
}

bool QKHKRegistrationManager::isHelperAgentRunning() const
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(HelperAgentBusName).value();
}

void QKHKRegistrationManager::observeAgentNotifications()
{
    // A second observer would call m_pressed twice for one press.
    if (m_observing)
        return;
    m_observing = true;
    // The helper agent takes hot keys from this name only, and tells presses to whoever holds it.
    Error error;
    if (!m_center.claimName(ApplicationBusName, &error))
        QVLog(QStringLiteral("Unable to claim %1 on the session bus: %2")
                  .arg(ApplicationBusName, error.localizedDescription()));
    m_center.addObserver(
        HotKeyPressedNotification, HelperAgentBusName,
        [this](const DistributedNotification& press) {
            // Stored before the callback runs, so that m_pressed can already use the time of this
            // press. A missing time reads as 0.
            m_lastPressTime = press.userInfo.value(HotKeyPressTimeKey).toUInt();
            if (m_pressed)
                m_pressed();
        },
        this);
}

bool QKHKRegistrationManager::registerHotKey(const QVariantMap& keyCombination)
{
    observeAgentNotifications();
    if (keyCombination.isEmpty())
        return m_center.post(HotKeyChangedNotification);
    Error error;
    const QByteArray archive = PropertyList::write(keyCombination, &error);
    if (!error.isNull()) {
        QVLog(QStringLiteral("Error archiving keyCombo while registering new hot key: %1")
                  .arg(error.localizedDescription()));
        return false;
    }
    // Base64 is plain ASCII, so the archive's bytes survive the trip through a string.
    return m_center.post(HotKeyChangedNotification, QString::fromLatin1(archive.toBase64()));
}

QString QKHKRegistrationManager::helperAgentProgram() const
{
    if (!m_helperProgram.isEmpty())
        return m_helperProgram;
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + HelperAgentName;
    if (QFileInfo(beside).isExecutable())
        return beside;
    // For an application in /x/app this looks in /x/helperagent. canonicalFilePath returns an
    // empty string when no such file exists, so the result can be empty.
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../helperagent/") +
                     HelperAgentName)
        .canonicalFilePath();
}

namespace {

// Ends the program that owns the helper agent's bus name, when it is the helper agent.
void stopRunningHelperAgent(const QString& busName, const QString& programName)
{
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !bus->isServiceRegistered(busName).value())
        return;
    const uint pid = bus->servicePid(busName).value();
    // kill() with 0 would signal this process's whole group, and its own number would end the
    // application itself.
    if (pid == 0 || pid == uint(getpid()))
        return;
    // The name is first come, first served on the bus: only a program of that name is ended.
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
            .canonicalFilePath()
            .section(QLatin1Char('/'), -1) != programName)
        return;
    ::kill(pid_t(pid), SIGTERM);
}

} // namespace

bool QKHKRegistrationManager::launchAtLogin(bool enabled)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    Error error;
    if (!LoginItems::setEnabled(HelperAgentName, helperAgentProgram(), enabled, &error)) {
        QVLog(QStringLiteral("Unable to change the helper agent's login item: %1")
                  .arg(error.localizedDescription()));
        // After a failure the preference takes the login item's actual state, not the one asked
        // for.
        defaults.setBool(LoginItems::isEnabled(HelperAgentName), LaunchAtLoginKey);
        Alert::fromError(error)->runModal();
        return false;
    }
    defaults.setBool(enabled, LaunchAtLoginKey);
    if (!enabled) {
        stopRunningHelperAgent(HelperAgentBusName, HelperAgentName);
        return true;
    }
    // A failed start is only logged: the login item is in place by now, so the call still
    // succeeds.
    if (!isHelperAgentRunning() && !QProcess::startDetached(helperAgentProgram(), {}))
        QVLog("Unable to start the helper agent now; it starts at the next login.");
    observeAgentNotifications();
    defaults.setInteger(CurrentAgentVersion, AgentVersionNumberKey);
    // A second later, so that a helper agent started just now listens already.
    QTimer::singleShot(1000, this, [this] {
        // The preference is read when the timer fires, so a change made within that second is the
        // one sent.
        registerHotKey(
            UserDefaults::standardUserDefaults().dictionaryForKey(HelperAgentChannel::HotKeyPreferenceKey));
    });
    return true;
}

bool QKHKRegistrationManager::fetchlingScriptNeedsUpdate() const
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Without the login item there is nothing to update. Once launchAtLogin(true) succeeds or the
    // prompt is dismissed, the stored version is current and this turns false.
    return defaults.integerForKey(AgentVersionNumberKey) < CurrentAgentVersion &&
           defaults.boolForKey(LaunchAtLoginKey);
}

void QKHKRegistrationManager::promptToUpdateFetchlingScript(QWidget* parent)
{
    std::unique_ptr<Alert> alert = alertWithHelpURLKey(QStringLiteral("QKFetchlingUpdateURLKey"), parent);
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(tr("Fetchling Update"));
    alert->setInformativeText(tr("Rurureru needs to update a script used by Fetchling and may prompt you for "
                                 "permission. Click Update Now to proceed."));
    alert->addButton(tr("Update Now"));
    alert->addButton(tr("Dismiss"));
    // FirstButton is Update Now because it was added first; swapping the addButton calls would
    // swap the answers. If launchAtLogin fails, the stored version stays as it was and the
    // question can come up again.
    if (alert->runModal() == ModalResponse::FirstButton)
        launchAtLogin(true);
    else
        UserDefaults::standardUserDefaults().setInteger(CurrentAgentVersion, AgentVersionNumberKey);
}

} // namespace rr
