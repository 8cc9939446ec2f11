#pragma once

#include "platform/foundation/Error.h"

#include <QString>

namespace rr {

// Programs the desktop starts at login: XDG autostart entries in the user's autostart folder.
namespace LoginItems {

inline const QString ErrorDomain = QStringLiteral("org.rurureru.LoginItems");

// The entry's file: "<name>.desktop" in the autostart folder.
QString entryPath(const QString& name);
// Writes the entry atomically (enabled) or removes it (disabled; no entry is no failure).
bool setEnabled(const QString& name, const QString& program, bool enabled, Error* error = nullptr);
// An entry of that name exists and is not switched off in its own file.
bool isEnabled(const QString& name);
// The entry's text for a program, its path quoted as the desktop-entry format wants it; an empty
// text for a path no entry can hold (a line break).
QByteArray desktopEntry(const QString& name, const QString& program);

} // namespace LoginItems

} // namespace rr
