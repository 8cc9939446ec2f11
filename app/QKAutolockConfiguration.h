#pragma once

#include <QString>
#include <QVariant>

namespace rr {

class VeilDBManager;

// Key of the change notification's user info: "enabled" or "timerInterval".
inline const QString QKAutolockConfigurationWhatChangedKey =
    QStringLiteral("QKAutolockConfigurationWhatChangedKey");

// Whether the vault locks itself after an idle time, and how long that time is. Kept as two rows
// of the vault's preferences table, so it travels with the vault. A change posts
// QKAutolockConfigurationChangeNotification with the configuration as object. Main thread.
class QKAutolockConfiguration {
  public:
    static constexpr float kDefaultTimerInterval = 300.0f;

    // The shared database manager unless another is given (tests).
    QKAutolockConfiguration();
    explicit QKAutolockConfiguration(VeilDBManager& manager);

    static QString dbStorageKeyIsEnabled();
    static QString dbStorageKeyTimerDuration();

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Seconds of idle time before the vault locks.
    float timerInterval() const { return m_timerInterval; }
    void setTimerInterval(float seconds);

    // Reads both rows; a missing row leaves the value in force.
    void loadConfiguration();
    // Writes both rows, one transaction each. Raises DatabaseException when a write fails; the
    // row being written is then left as it was.
    void saveConfiguration();

    void _postChangeNotificationForKey(const QString& key);
    QVariant _getValueForPreference(const QString& name);
    void _insertValue(const QVariant& value, const QString& name);

  private:
    VeilDBManager& m_manager;
    bool m_enabled = true;
    float m_timerInterval = kDefaultTimerInterval;
};

} // namespace rr
