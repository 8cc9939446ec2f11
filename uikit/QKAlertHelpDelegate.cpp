/*
 * Connects an alert's Help button to a function that opens help pages. attach() stores the key
 * both on the alert and as the shared fallback; alertShowHelp() later prefers the alert's own key
 * and hands it to the opener. One mutex guards the fallback key and the opener.
 */
#include "uikit/QKAlertHelpDelegate.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"

namespace rr {

QKAlertHelpDelegate& QKAlertHelpDelegate::sharedDelegate()
{
    static QKAlertHelpDelegate shared;
    return shared;
}

QString QKAlertHelpDelegate::helpURLKey() const
{
    QMutexLocker lock(&m_mutex);
    return m_helpURLKey;
}

void QKAlertHelpDelegate::setHelpURLKey(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    m_helpURLKey = key;
}

void QKAlertHelpDelegate::setURLOpener(URLOpener opener)
{
    QMutexLocker lock(&m_mutex);
    m_opener = std::move(opener);
}

void QKAlertHelpDelegate::attach(Alert& alert, const QString& key)
{
    alert.setShowsHelp(true);
    setHelpURLKey(key);
    alert.setHelpAnchor(key);
    alert.setDelegate(this);
}

bool QKAlertHelpDelegate::alertShowHelp(Alert& alert)
{
    URLOpener opener;
    QString key = alert.helpAnchor();
    {
        // Both values are copied under the lock and the opener runs after it is released: the
        // mutex is not recursive, so an opener that called setHelpURLKey() would otherwise
        // deadlock.
        QMutexLocker lock(&m_mutex);
        if (key.isEmpty())
            key = m_helpURLKey;
        opener = m_opener;
    }
    if (key.isEmpty()) {
        QVLog("Error: unable to show help for the current alert dialog, missing helpURLKey");
        return false;
    }
    if (!opener) {
        QVLog(QStringLiteral(
                  "Error: unable to show help for the current alert dialog, no help-link table for %1")
                  .arg(key));
        return false;
    }
    opener(key);
    return true;
}

} // namespace rr
