#pragma once

#include <QString>

namespace rr {

// Settings of the editors, stored by the General preferences and posted under the same names
// when the user switches them.
inline const QString QKPreferenceNoteDataDetectionKey = QStringLiteral("QKPreferenceNoteDataDetectionKey");
inline const QString QKPreferenceUseFixedWidthFontKey = QStringLiteral("QKPreferenceUseFixedWidthFontKey");
// userInfo of the two notifications: the check box's new state (bool).
inline const QString QKPreferenceChangeValueKey = QStringLiteral("value");

} // namespace rr
