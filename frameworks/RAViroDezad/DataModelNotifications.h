#pragma once

#include <QString>

namespace rr {

// Posted (object: the record, userInfo: DataModelEndSessionKey) after a record was written to
// or removed from the vault. The sync session ends its session when the key is true.
inline const QString DataModelModifiedNotificationName = QStringLiteral("DataModelModifiedNotificationName");
inline const QString DataModelEndSessionKey = QStringLiteral("endSession");

// Posted by whoever changed the vault without going through the records (a sync pull, an
// integrity repair), so that caches of records are refilled.
inline const QString QKDatabaseMutatedOutsideOfModelNotification =
    QStringLiteral("QKDatabaseMutatedOutsideOfModelNotification");

// Posted by the vault document (no object, no userInfo) when its list of labels or a label's
// mode changed, so that whoever lists labels lists them again.
inline const QString QKTypesDidChangedNotification = QStringLiteral("QKTypesDidChangedNotification");

} // namespace rr
