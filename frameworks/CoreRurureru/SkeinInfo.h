#pragma once

#include <QString>
#include <QVariantMap>

namespace rr {

class VeilDBManager;

// Figures about a vault for the database information sheet.
namespace SkeinInfo {

inline const QString SkeinInfoKeyDatabaseSize = QStringLiteral("SkeinInfoKeyDatabaseSize"); // bytes
inline const QString SkeinInfoKeyCategoryCount = QStringLiteral("SkeinInfoKeyCategoryCount");
inline const QString SkeinInfoKeyEntryCount = QStringLiteral("SkeinInfoKeyEntryCount"); // entries and notes
inline const QString SkeinInfoKeyFieldCount = QStringLiteral("SkeinInfoKeyFieldCount");
inline const QString SkeinInfoKeyImageCount = QStringLiteral("SkeinInfoKeyImageCount");

// The five figures; counts that cannot be read (a locked vault) are left out.
QVariantMap dictionaryForManager(VeilDBManager& manager);

} // namespace SkeinInfo

} // namespace rr
