#pragma once

#include <QString>

namespace rr {

// User-defaults keys that the main window reads; the application core writes them too.

// The order of the journal smart group: 0 by creation date, anything else by last change.
inline const QString QKJournalSortPreferenceKey = QStringLiteral("QKJournalSortPreferenceKey");

} // namespace rr
