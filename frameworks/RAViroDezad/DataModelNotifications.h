#pragma once

#include <QString>
#include <QVariantMap>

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

// What left the vault or moved between categories, posted on the main thread (at once when the
// change is made there, else on the next turn of the main queue), so that whoever lists records
// lets them go or takes them in. No object: a change made on another queue has no sender that
// still lives by then.
//
// Entries were destroyed. userInfo: DMEntryKeysKey.
inline const QString DMEntriesDeletedNotification = QStringLiteral("DMEntriesDeletedNotification");
// Categories were destroyed, and their entries with them. userInfo: DMCategoryKeysKey, and
// DMEntryKeysKey for the entries they held.
inline const QString DMCategoriesDeletedNotification = QStringLiteral("DMCategoriesDeletedNotification");
// Entries are stored under another category now, or a new entry under its first. userInfo:
// DMEntryKeysKey; DMCategoryKeyKey, the category they joined; DMPreviousCategoryKeysKey, for
// each entry the category it left (empty for a new one); DMCategoryMembership reads the entries
// themselves from it.
inline const QString DMCategoryMembershipDidChangeNotification =
    QStringLiteral("DMCategoryMembershipDidChangeNotification");
inline const QString DMEntryKeysKey = QStringLiteral("entryKeys");
inline const QString DMCategoryKeysKey = QStringLiteral("categoryKeys");
inline const QString DMCategoryKeyKey = QStringLiteral("categoryKey");
inline const QString DMPreviousCategoryKeysKey = QStringLiteral("previousCategoryKeys");

// Posts one of the changes above on the main thread, as they say.
void postDataModelChange(const QString& name, const QVariantMap& userInfo);

} // namespace rr
