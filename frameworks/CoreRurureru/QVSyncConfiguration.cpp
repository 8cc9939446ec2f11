/*
 * Keeps the sync settings behind one mutex and posts a notification after a setter has really
 * changed a value. Setting an equal value is silent. The service is held as a number only; its
 * string form is converted on the way in and out, and unknown values of either form end as no
 * service.
 */
#include "frameworks/CoreRurureru/QVSyncConfiguration.h"

#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVErrorDictionary.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QStringList>

namespace rr {

namespace {
// Indexed by service number + 1.
const QStringList kSyncTypes{QStringLiteral("QKSyncTypeNone"),  QStringLiteral("QKSyncTypeQuorvat"),
                             QStringLiteral("QKSyncTypeWiFi"),  QStringLiteral("QKSyncTypeDropbox"),
                             QStringLiteral("QKSyncTypeDrive"), QStringLiteral("QKSyncTypeLocalFolder")};

// Compares what the two errors turn into as dictionaries, so separate objects with equal content
// count as the same.
bool sameError(const Error& a, const Error& b)
{
    return QVErrorDictionary::dictionaryForError(a) == QVErrorDictionary::dictionaryForError(b);
}
} // namespace

QString QVSyncConfiguration::syncTypeForServiceType(int serviceType)
{
    // Service 3 reads index 4, QKSyncTypeDrive, and -1 reads index 0. A number outside the list,
    // such as 9, gives QKSyncTypeNone.
    return kSyncTypes.value(serviceType + 1, kSyncTypes.first());
}

int QVSyncConfiguration::serviceTypeForSyncType(const QString& syncType)
{
    const qsizetype index = kSyncTypes.indexOf(syncType);
    // The reverse shift: QKSyncTypeWiFi is at index 2 and gives 1.
    return index < 0 ? ServiceNone : static_cast<int>(index) - 1;
}

// The inner block releases the lock before the post. The mutex is not recursive, so an observer
// calling a getter during the post would otherwise block on its own thread.
template <typename T> void QVSyncConfiguration::change(T& member, const T& value)
{
    {
        std::lock_guard lock(m_mutex);
        if (member == value)
            return;
        member = value;
    }
    postChange();
}

void QVSyncConfiguration::postChange()
{
    NotificationCenter::defaultCenter().post(QVSyncConfigurationChangeNotification, this);
}

bool QVSyncConfiguration::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void QVSyncConfiguration::setEnabled(bool enabled)
{
    change(m_enabled, enabled);
}

int QVSyncConfiguration::syncServiceType() const
{
    std::lock_guard lock(m_mutex);
    return m_serviceType;
}

void QVSyncConfiguration::setSyncServiceType(int serviceType)
{
    // The round trip through the string cleans the number: 7 becomes QKSyncTypeNone and then -1.
    change(m_serviceType, serviceTypeForSyncType(syncTypeForServiceType(serviceType)));
}

QString QVSyncConfiguration::syncTypeMacPreferenceKey() const
{
    return syncTypeForServiceType(syncServiceType());
}

void QVSyncConfiguration::setSyncTypeMacPreferenceKey(const QString& syncType)
{
    change(m_serviceType, serviceTypeForSyncType(syncType));
}

bool QVSyncConfiguration::hasSyncKey() const
{
    std::lock_guard lock(m_mutex);
    return m_hasSyncKey;
}

void QVSyncConfiguration::setHasSyncKey(bool hasKey)
{
    change(m_hasSyncKey, hasKey);
}

Error QVSyncConfiguration::haltingError() const
{
    std::lock_guard lock(m_mutex);
    return m_haltingError;
}

void QVSyncConfiguration::setHaltingError(const Error& error)
{
    {
        std::lock_guard lock(m_mutex);
        if (sameError(m_haltingError, error))
            return;
        m_haltingError = error;
    }
    postChange();
}

void QVSyncConfiguration::clearHaltingErrorAndRemoveFromUserDefaults()
{
    // The stored copy goes even when no error is held here; in that case setHaltingError() sees no
    // difference and posts nothing.
    UserDefaults::standardUserDefaults().removeObjectForKey(QKSessionHaltingErrorKey);
    setHaltingError(Error());
}

bool QVSyncConfiguration::initializing() const
{
    std::lock_guard lock(m_mutex);
    return m_initializing;
}

void QVSyncConfiguration::setInitializing(bool initializing)
{
    change(m_initializing, initializing);
}

int QVSyncConfiguration::operation() const
{
    std::lock_guard lock(m_mutex);
    return m_operation;
}

void QVSyncConfiguration::setOperation(int operation)
{
    // A number outside 1 to 4 falls back to a plain sync.
    change(m_operation,
           operation >= OperationSync && operation <= OperationMerge ? operation : int(OperationSync));
}

} // namespace rr
