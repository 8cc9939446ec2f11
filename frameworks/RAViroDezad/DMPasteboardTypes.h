#pragma once

#include <QString>

namespace rr {

// How records are named on the record pasteboard. An item of either type holds the record object
// itself: a copy not yet stored (a fresh copy is made for each paste) or a stored record that was
// cut (a paste moves it).
inline const QString DMEntryPasteboardType = QStringLiteral("DMEntry");
inline const QString DMCategoryPasteboardType = QStringLiteral("DMCategory");

} // namespace rr
