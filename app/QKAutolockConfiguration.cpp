/*
 * Holds the autolock switch and idle time in memory and moves them to and from the vault's
 * preferences table as text. Loading goes through the same setters as any other change, so
 * observers hear of values that differ from those in force. Saving converts each value to its
 * stored form and replaces its row. The database manager is held by reference and has to outlive
 * the configuration.
 */
#include "app/QKAutolockConfiguration.h"

#include "app/AppKeys.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/NotificationCenter.h"

namespace rr {

namespace {

// The stored text is read as a number would read it: a leading "1"-"9", "Y" or "T" is YES.
bool boolFromText(const QString& text)
{
    // Signs and zeros are skipped and the first other character decides: "+07" is true by its 7,
    // "no" is false by its n, and "0" runs out of characters and is false.
    for (const QChar c : text.trimmed()) {
        if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('0'))
            continue;
        return (c >= QLatin1Char('1') && c <= QLatin1Char('9')) || c.toUpper() == QLatin1Char('Y') ||
               c.toUpper() == QLatin1Char('T');
    }
    return false;
}

QString textForInterval(float seconds)
{
    // Seven significant digits hide the noise of widening a float: 300 is stored as "300", and
    // 0.1f as "0.1" rather than "0.1000000015".
    return QString::number(double(seconds), 'g', 7);
}

} // namespace

QKAutolockConfiguration::QKAutolockConfiguration() : QKAutolockConfiguration(VeilDBManager::sharedManager())
{
}

QKAutolockConfiguration::QKAutolockConfiguration(VeilDBManager& manager) : m_manager(manager) {}

QString QKAutolockConfiguration::dbStorageKeyIsEnabled()
{
    return QKAutolockEnabledPreferenceKey;
}

QString QKAutolockConfiguration::dbStorageKeyTimerDuration()
{
    return QKAutolockTimerDurationPreferenceKey;
}

void QKAutolockConfiguration::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    // Stored before posting, so an observer that reads the configuration back sees the new value.
    // Setting the value already in force posts nothing.
    m_enabled = enabled;
    _postChangeNotificationForKey(QStringLiteral("enabled"));
}

void QKAutolockConfiguration::setTimerInterval(float seconds)
{
    if (seconds == m_timerInterval)
        return;
    m_timerInterval = seconds;
    _postChangeNotificationForKey(QStringLiteral("timerInterval"));
}

void QKAutolockConfiguration::_postChangeNotificationForKey(const QString& key)
{
    NotificationCenter::defaultCenter().post(QKAutolockConfigurationChangeNotification, this,
                                             {{QKAutolockConfigurationWhatChangedKey, key}});
}

QVariant QKAutolockConfiguration::_getValueForPreference(const QString& name)
{
    Error error;
    const SQLRows rows =
        m_manager.rowsFor(QStringLiteral("SELECT value FROM preferences WHERE scope = ? AND name = ?;"),
                          {VeilDBManager::applicationIdentifier(), name}, &error);
    // No row gives an invalid variant. A NULL in the column counts as null too, so
    // loadConfiguration treats both as not stored.
    if (rows.isEmpty() || rows.first().isEmpty())
        return {};
    return rows.first().first();
}

void QKAutolockConfiguration::loadConfiguration()
{
    const QVariant enabled = _getValueForPreference(dbStorageKeyIsEnabled());
    if (!enabled.isNull())
        setEnabled(boolFromText(enabled.toString()));
    const QVariant duration = _getValueForPreference(dbStorageKeyTimerDuration());
    if (!duration.isNull())
        setTimerInterval(duration.toString().trimmed().toFloat());
}

void QKAutolockConfiguration::saveConfiguration()
{
    // The switch is committed before the idle time is tried: if the second write raises, the first
    // stays stored.
    _insertValue(m_enabled, dbStorageKeyIsEnabled());
    _insertValue(m_timerInterval, dbStorageKeyTimerDuration());
}

void QKAutolockConfiguration::_insertValue(const QVariant& value, const QString& name)
{
    const QString scope = VeilDBManager::applicationIdentifier();
    // The two known names get the text form that loadConfiguration reads back, true becoming "1";
    // a value under another name is stored as given.
    QVariant stored = value;
    if (name == dbStorageKeyIsEnabled())
        stored = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (name == dbStorageKeyTimerDuration())
        stored = textForInterval(value.toFloat());
    // Rolled back when either statement raises, so a failed save never leaves the row missing.
    DatabaseTransaction transaction(m_manager);
    // Deleting first leaves one row per scope and name however often it is saved. The new row gets
    // a fresh id, 16 random bytes written as 32 hex digits.
    m_manager.execute(QStringLiteral("DELETE FROM preferences WHERE scope = ? AND name = ?;"), {scope, name});
    m_manager.execute(QStringLiteral("INSERT INTO preferences (id, scope,name,value) "
                                     "VALUES (lower(hex(randomblob(16))), ?,?,?);"),
                      {scope, name, stored});
    transaction.commit();
}

} // namespace rr
