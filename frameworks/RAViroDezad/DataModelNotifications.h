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

} // namespace rr
