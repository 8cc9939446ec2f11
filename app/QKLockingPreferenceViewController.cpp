/*
 * Builds the form for auto-lock, reminder and fingerprint settings, and acts on each choice as
 * soon as the user makes it. Auto-lock choices go to a QKAutolockConfiguration and are saved at
 * once, while fingerprint login lives in two places, a user default and a keychain item holding
 * the master password. loadView must run first, since the other methods use its widgets untested;
 * viewDidLoad then fills the lists and viewWillAppear brings the shown state up to date. Combo box
 * rows run parallel to m_timerIntervals and m_passwordReminders, so a row index is also a list
 * index.
 */
#include "app/QKLockingPreferenceViewController.h"

#include "app/AppDelegate.h"
#include "app/AppKeys.h"
#include "app/PreferenceBindings.h"
#include "app/QKAutolockConfiguration.h"
#include "frameworks/CoreRurureru/PasswordReminderManager.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "uikit/QKScreenDisplayHelper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QPointer>
#include <QPushButton>

namespace rr {

namespace {

// Adding, removing and reading the fingerprint item all use this one account name. With a changed
// name, an item stored earlier would no longer be found.
const QString kKeychainAccountName = QStringLiteral("QKTouchIDKeychainAccountName");

void showError(const Error& error, QWidget* window)
{
    Alert::fromError(error, window)->runModal();
}

} // namespace

QKLockingPreferenceViewController::QKLockingPreferenceViewController(QObject* parent)
    : QKPreferenceViewController(QStringLiteral("LockingPreferences"), parent)
{
}

// A configuration set on the controller wins over the application's. The result is null when
// neither exists, so it has to be tested before use.
QKAutolockConfiguration* QKLockingPreferenceViewController::autolockConfiguration() const
{
    if (m_configuration)
        return m_configuration;
    AppDelegate* delegate = AppDelegate::shared();
    return delegate ? &delegate->autolockConfiguration() : nullptr;
}

QWidget* QKLockingPreferenceViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("lockingPreferences"));
    auto* form = new QFormLayout(view);

    m_enableAutolock = new QCheckBox(tr("Lock Rurureru when I am away for"), view);
    m_enableAutolock->setObjectName(QStringLiteral("enableAutolockButton"));
    m_timerInterval = new QComboBox(view);
    m_timerInterval->setObjectName(QStringLiteral("timerIntervalButton"));
    form->addRow(m_enableAutolock, m_timerInterval);

    m_lockWithScreen = new QCheckBox(tr("Lock Rurureru when the screen locks"), view);
    m_lockWithScreen->setObjectName(QStringLiteral("lockWithScreenButton"));
    form->addRow(m_lockWithScreen);
    m_postLockNotification = new QCheckBox(tr("Show a notification when Rurureru locks itself"), view);
    m_postLockNotification->setObjectName(QStringLiteral("postLockNotificationButton"));
    form->addRow(m_postLockNotification);

    m_touchIDPreference = new QCheckBox(tr("Unlock with fingerprint"), view);
    m_touchIDPreference->setObjectName(QStringLiteral("touchIDPreferenceButton"));
    form->addRow(m_touchIDPreference);
    m_reminderInterval = new QComboBox(view);
    m_reminderInterval->setObjectName(QStringLiteral("reminderIntervalButton"));
    form->addRow(tr("Ask for the master password:"), m_reminderInterval);
    m_retrievePassword = new QPushButton(tr("Show Master Password…"), view);
    m_retrievePassword->setObjectName(QStringLiteral("retrievePasswordButton"));
    form->addRow(QString(), m_retrievePassword);

    // Qt emits clicked and activated for the user's actions, not for setChecked or
    // setCurrentIndex. Filling the pane or unticking a box after a failure therefore does not
    // store a setting again or restart the keychain steps.
    connect(m_enableAutolock, &QCheckBox::clicked, this, &QKLockingPreferenceViewController::toggleAutolock);
    connect(m_timerInterval, &QComboBox::activated, this,
            &QKLockingPreferenceViewController::changeTimerInterval);
    connect(m_reminderInterval, &QComboBox::activated, this,
            &QKLockingPreferenceViewController::changePasswordReminder);
    connect(m_touchIDPreference, &QCheckBox::clicked, this,
            &QKLockingPreferenceViewController::toggleTouchIDPreference);
    connect(m_retrievePassword, &QPushButton::clicked, this,
            &QKLockingPreferenceViewController::retrievePassword);
    return view;
}

void QKLockingPreferenceViewController::viewDidLoad()
{
    _setupTimerIntervals();
    _setupReminderIntervals();
    m_biometryType = QVBiometryStatus().biometryType();
    PreferenceBindings::attachCheckBox(m_touchIDPreference, QKTouchIDEnabledKey);
    PreferenceBindings::bindCheckBox(m_lockWithScreen, QKPreferenceLockWithScreenKey);
    PreferenceBindings::bindCheckBox(m_postLockNotification, QKPreferencesPostLockNotificationKey);
}

// Runs on load and again on each showing, so it rebuilds the rows from nothing and picks up an
// interval changed in the meantime. Row i must stay entry i of m_timerIntervals, because
// changeTimerInterval looks the entry up by row.
void QKLockingPreferenceViewController::_setupTimerIntervals()
{
    Error error;
    m_timerIntervals = PropertyList::readFromFile(TimerIntervalsResource, &error).toList();
    if (m_timerIntervals.isEmpty())
        QVLog(QStringLiteral("Error loading auto-lock intervals: %1").arg(error.localizedDescription()));
    m_timerInterval->clear();
    for (const QVariant& interval : m_timerIntervals)
        m_timerInterval->addItem(tr(qPrintable(interval.toMap().value(TitleKey).toString())));
    m_selectedTimerInterval.reset();
    // Qt selects the first row by itself when items are added to an empty combo box. Without this
    // line, an interval that matches no entry would be shown as the first one offered.
    m_timerInterval->setCurrentIndex(-1);
    const QKAutolockConfiguration* configuration = autolockConfiguration();
    if (!configuration)
        return;
    // An interval set elsewhere that is not offered leaves the choice empty.
    for (int i = 0; i < m_timerIntervals.size(); ++i) {
        const QVariantMap entry = m_timerIntervals.at(i).toMap();
        // changeTimerInterval applies the same toFloat before it sets an interval, so the exact
        // comparison finds that entry again. An entry of 0.1 compared as a double would not equal
        // 0.1 rounded to a float.
        if (entry.value(NumberKey).toFloat() == configuration->timerInterval()) {
            m_selectedTimerInterval = entry;
            m_timerInterval->setCurrentIndex(i);
            return;
        }
    }
}

void QKLockingPreferenceViewController::_setupReminderIntervals()
{
    PasswordReminderManager& manager = PasswordReminderManager::shared();
    Error error;
    const std::optional<QList<PasswordReminder>> reminders = manager.passwordReminders(&error);
    m_reminderInterval->clear();
    // When reading fails, m_passwordReminders is left empty, and viewWillAppear takes the empty
    // list as the sign to keep the combo box disabled.
    if (!reminders) {
        m_reminderInterval->setEnabled(false);
        QVLog(QStringLiteral("Error loading password reminders: %1").arg(error.localizedDescription()));
        return;
    }
    m_passwordReminders = *reminders;
    for (const PasswordReminder& reminder : m_passwordReminders)
        m_reminderInterval->addItem(tr(qPrintable(reminder.title())));
    // indexOf gives -1 when the current reminder is not among those offered, and -1 leaves the
    // combo box without a selection.
    m_reminderInterval->setCurrentIndex(int(m_passwordReminders.indexOf(manager.currentReminder())));
}

void QKLockingPreferenceViewController::viewWillAppear()
{
    const QKAutolockConfiguration* configuration = autolockConfiguration();
    const bool enabled = configuration && configuration->isEnabled();
    m_enableAutolock->setChecked(enabled);
    m_timerInterval->setEnabled(enabled);
    // Has to come before the statistics message at the end, which reports m_selectedTimerInterval.
    _setupTimerIntervals();
    // These keys can change while the pane is out of sight: a master-password change that cannot
    // update its keychain item sets QKTouchIDEnabledKey to false.
    for (QCheckBox* box : {m_touchIDPreference, m_lockWithScreen, m_postLockNotification})
        PreferenceBindings::refresh(box);
    const bool biometrics = QVBioAuthConfiguration::sharedConfiguration().isBiometricAuthAvailable();
    m_touchIDPreference->setEnabled(biometrics);
    m_retrievePassword->setEnabled(biometrics);
    // This line overrides the disabling done in _setupReminderIntervals, so the list is tested
    // again here. With biometrics available but no reminders loaded, the combo box stays off.
    m_reminderInterval->setEnabled(biometrics && !m_passwordReminders.isEmpty());
    QVStatisticsMessenger::sharedMessenger()->postObject(
        _loginSettingsForAction(QVStatisticsActionLoginSettingsShown), QVStatisticsMessageTypeAction);
}

// The map has the same three keys in every case. timer_interval is an invalid QVariant when no
// offered interval is selected, and autolock_enabled is false when there is no configuration.
QVariantMap QKLockingPreferenceViewController::_loginSettingsForAction(int action) const
{
    const QKAutolockConfiguration* configuration = autolockConfiguration();
    return {
        {QStringLiteral("action"), QVStatisticsMessenger::nameForStatisticsAction(action)},
        {QStringLiteral("timer_interval"),
         m_selectedTimerInterval ? m_selectedTimerInterval->value(NumberKey) : QVariant()},
        {QStringLiteral("autolock_enabled"), configuration && configuration->isEnabled()},
    };
}

// The caller must have made sure that a configuration exists, since the pointer is used untested.
// The new value is already set on it when this runs, and a DatabaseException does not take it
// back: only the storing has failed, which is what the alert tells the user.
void QKLockingPreferenceViewController::saveConfiguration()
{
    try {
        autolockConfiguration()->saveConfiguration();
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("Unable to save the auto-lock settings: %1")
                  .arg(QString::fromUtf8(exception.what())));
        showError(Error(QKDocumentErrorDomain(), 2, tr("The auto-lock setting could not be saved."),
                        tr("It applies until Rurureru quits.")),
                  view()->window());
    }
}

void QKLockingPreferenceViewController::toggleAutolock()
{
    QKAutolockConfiguration* configuration = autolockConfiguration();
    if (!configuration)
        return;
    const bool enabled = m_enableAutolock->isChecked();
    configuration->setEnabled(enabled);
    saveConfiguration();
    // Only switching on is reported. The configuration has been changed by now, so the message
    // carries the new state.
    if (enabled)
        QVStatisticsMessenger::sharedMessenger()->postObject(
            _loginSettingsForAction(QVStatisticsActionAutolockEnabled), QVStatisticsMessageTypeAction);
    m_timerInterval->setEnabled(enabled);
}

void QKLockingPreferenceViewController::changeTimerInterval()
{
    QKAutolockConfiguration* configuration = autolockConfiguration();
    const int index = m_timerInterval->currentIndex();
    if (!configuration || index < 0 || index >= m_timerIntervals.size())
        return;
    m_selectedTimerInterval = m_timerIntervals.at(index).toMap();
    configuration->setTimerInterval(m_selectedTimerInterval->value(NumberKey).toFloat());
    saveConfiguration();
}

void QKLockingPreferenceViewController::changePasswordReminder()
{
    const int index = m_reminderInterval->currentIndex();
    if (index >= 0 && index < m_passwordReminders.size())
        PasswordReminderManager::shared().setInterval(m_passwordReminders.at(index).interval());
}

// The default is written before the keychain is touched. If enabling fails, enableTouchID sets it
// back to false and unticks the box; if removing the item fails, disableTouchID shows an error and
// the preference stays off.
void QKLockingPreferenceViewController::toggleTouchIDPreference()
{
    UserDefaults::standardUserDefaults().setBool(m_touchIDPreference->isChecked(), QKTouchIDEnabledKey);
    if (m_touchIDPreference->isChecked())
        enableTouchID();
    else
        disableTouchID();
}

std::unique_ptr<QVKeychainItem> QKLockingPreferenceViewController::keychainItem(const QString& prompt)
{
    Error error;
    std::unique_ptr<QVKeychainItem> item =
        QVKeychainItem::initWithAccountName(kKeychainAccountName, prompt, &error);
    if (!item) {
        QVLog(QStringLiteral("Failure to instantiate a new keychain item for query operations: %1")
                  .arg(error.localizedDescription()));
        showError(error, view()->window());
    }
    return item;
}

void QKLockingPreferenceViewController::disableTouchID()
{
    const std::unique_ptr<QVKeychainItem> item =
        keychainItem(tr("Authenticate to enable fingerprint login for Rurureru"));
    if (!item)
        return;
    const int status = item->removePassword();
    // An item that is already gone is the state wanted here, so switching off with nothing stored
    // shows no error.
    if (status == QVKeychainItem::statusSuccess || status == QVKeychainItem::statusItemNotFound)
        return;
    QVLog(
        QStringLiteral("Error attempting to clear the keychain item when disabling the login preference: %1")
            .arg(status));
    showError(QVKeychainItem::errorMessageForStatus(status), view()->window());
}

// The box and the default are already on when this starts. A missing item is dealt with at once;
// after that, success returns early from one of two places, and whatever reaches the end is a
// failure that puts both back to off.
void QKLockingPreferenceViewController::enableTouchID()
{
    QWidget* window = view()->window();
    const std::unique_ptr<QVKeychainItem> item =
        keychainItem(tr("Authenticate to enable fingerprint login for Rurureru"));
    if (!item) {
        // No item, no fingerprint login.
        m_touchIDPreference->setChecked(false);
        UserDefaults::standardUserDefaults().setBool(false, QKTouchIDEnabledKey);
        return;
    }
    QVStatisticsMessenger::postAction(QVStatisticsActionTouchIDEnabled);
    Alert warning(window);
    warning.setAlertStyle(Alert::Style::Critical);
    warning.setMessageText(tr("Fingerprint Isn't Forever"));
    warning.setInformativeText(
        tr("Don't forget your password! When fingerprint login becomes unavailable you "
           "will need your Master Password to login to Rurureru."));
    warning.addButton(tr("Dismiss"));
    warning.runModal();

    QVLog("Attempting to add new keychain item for login preference...");
    const SecureString password = VeilDBManager::sharedManager().cachedPassword();
    // From here status holds the result of the latest keychain call, and the closing alert
    // describes that one. If the add reports a duplicate and the removal then fails, the user
    // reads about the removal, not about the duplicate.
    int status = item->addPassword(password);
    if (status == QVKeychainItem::statusSuccess) {
        QVLog("Keychain item for login preference successfully added");
        return;
    }
    QVLog(QStringLiteral("Failed to add keychain item for login preference, error code: %1").arg(status));
    // A stored item makes the add fail instead of being replaced, so it is removed and the add is
    // tried once more. There is no loop: a second failure, even another duplicate, ends the
    // attempt.
    if (status == QVKeychainItem::statusDuplicateItem) {
        QVLog("Duplicate keychain item detected for login preference, attempting to remove");
        status = item->removePassword();
        if (status != QVKeychainItem::statusSuccess) {
            QVLog(QStringLiteral("Remove of existing keychain item has failed, error code: %1").arg(status));
        } else {
            QVLog("Duplicate keychain item successfully removed, re-attempting to add new keychain item for "
                  "login "
                  "preference...");
            status = item->addPassword(password);
            if (status == QVKeychainItem::statusSuccess) {
                QVLog("Keychain item for login preference successfully added");
                return;
            }
            QVLog(QStringLiteral("Failed to add new keychain item after deleting duplicate, error code: %1")
                      .arg(status));
        }
    }
    m_touchIDPreference->setChecked(false);
    UserDefaults::standardUserDefaults().setBool(false, QKTouchIDEnabledKey);
    // Cancelling is the user's own choice and gets no alert, but the box and the default have gone
    // back to off all the same.
    if (status != QVKeychainItem::statusUserCancelled)
        showError(QVKeychainItem::errorMessageForStatus(status), window);
}

void QKLockingPreferenceViewController::retrievePassword()
{
    QWidget* window = view()->window();
    if (!QKScreenDisplayHelper::isBuiltInDisplayActive()) {
        Alert alert(window);
        alert.setMessageText(tr("Your laptop's lid is closed"));
        alert.setInformativeText(
            tr("To use the fingerprint reader to retrieve your password, your laptop's lid "
               "needs to be open. Please open the lid and retry."));
        alert.addButton(tr("OK"));
        alert.runModal();
        return;
    }
    // The keyring read asks for the enrolled finger first, so that nobody at an unlocked desk
    // reads the password off the keyring. No master-password question: this is the way back for
    // a user who forgot it.
    showRetrievedPassword();
}

void QKLockingPreferenceViewController::showRetrievedPassword()
{
    QWidget* window = view()->window();
    const std::unique_ptr<QVKeychainItem> item =
        keychainItem(tr("Retrieve your Rurureru password from the keyring"));
    if (!item)
        return;
    SecureString password;
    const int status = item->lookupPassword(password);
    // A cancelled prompt ends without a message, while other failures are shown. Past both tests,
    // password holds what the item stored.
    if (status == QVKeychainItem::statusUserCancelled)
        return;
    if (status != QVKeychainItem::statusSuccess) {
        showError(QVKeychainItem::errorMessageForStatus(status), window);
        return;
    }
    Alert alert(window);
    alert.setMessageText(tr("Retrieved Password"));
    alert.setInformativeText(password.toQStringUnsafe());
    alert.addButton(tr("Dismiss"));
    alert.addButton(tr("Copy"));
    // Buttons count in the order they were added, so Copy is the second. Swapping the two
    // addButton calls would make Dismiss copy the password.
    if (alert.runModal() == ModalResponse::SecondButton)
        QVEraseboard::sharedEraseboard().setString(password.toQStringUnsafe());
    // The alert object outlives its dialog, so the password is taken out of its text once runModal
    // has returned.
    alert.setInformativeText(QString());
}

} // namespace rr
