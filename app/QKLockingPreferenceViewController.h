#pragma once

#include "app/QKPreferenceViewController.h"
#include "frameworks/CoreRurureru/PasswordReminder.h"

#include <QList>
#include <QVariantMap>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace rr {

class QKAutolockConfiguration;
class QVKeychainItem;

// The Security pane: auto-lock and its interval, the lock with the screen and its notice, the
// master-password reminder, fingerprint login, and the stored master password shown again.
class QKLockingPreferenceViewController : public QKPreferenceViewController {
    Q_OBJECT
  public:
    static inline const QString TimerIntervalsResource =
        QStringLiteral(":/app/QKAutolockTimerIntervals.plist");
    static inline const QString NumberKey = QStringLiteral("Number");
    static inline const QString TitleKey = QStringLiteral("Title");

    explicit QKLockingPreferenceViewController(QObject* parent = nullptr);

    // The application delegate's unless another is given (tests).
    QKAutolockConfiguration* autolockConfiguration() const;
    void setAutolockConfiguration(QKAutolockConfiguration* configuration) { m_configuration = configuration; }

    QCheckBox* enableAutolockButton() const { return m_enableAutolock; }
    QComboBox* timerIntervalButton() const { return m_timerInterval; }
    QComboBox* reminderIntervalButton() const { return m_reminderInterval; }
    QCheckBox* touchIDPreferenceButton() const { return m_touchIDPreference; }
    QPushButton* retrievePasswordButton() const { return m_retrievePassword; }
    QCheckBox* lockWithScreenButton() const { return m_lockWithScreen; }
    QCheckBox* postLockNotificationButton() const { return m_postLockNotification; }

    const QVariantList& timerIntervals() const { return m_timerIntervals; }
    std::optional<QVariantMap> selectedTimerInterval() const { return m_selectedTimerInterval; }
    const QList<PasswordReminder>& passwordReminders() const { return m_passwordReminders; }
    int biometryType() const { return m_biometryType; }

    void toggleAutolock();
    void changeTimerInterval();
    void changePasswordReminder();
    void toggleTouchIDPreference();
    // The stored master password, only after the master password is proved again.
    void retrievePassword();
    QVariantMap _loginSettingsForAction(int action) const;

  protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    void _setupTimerIntervals();
    void _setupReminderIntervals();
    void saveConfiguration();
    // The fingerprint item with that prompt; nothing, after an alert, when it cannot be made.
    std::unique_ptr<QVKeychainItem> keychainItem(const QString& prompt);
    void enableTouchID();
    void disableTouchID();
    void showRetrievedPassword();

    QKAutolockConfiguration* m_configuration = nullptr;
    QCheckBox* m_enableAutolock = nullptr;
    QComboBox* m_timerInterval = nullptr;
    QComboBox* m_reminderInterval = nullptr;
    QCheckBox* m_touchIDPreference = nullptr;
    QPushButton* m_retrievePassword = nullptr;
    QCheckBox* m_lockWithScreen = nullptr;
    QCheckBox* m_postLockNotification = nullptr;
    QVariantList m_timerIntervals;
    std::optional<QVariantMap> m_selectedTimerInterval;
    QList<PasswordReminder> m_passwordReminders;
    int m_biometryType = 0;
};

} // namespace rr
