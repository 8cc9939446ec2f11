#pragma once

#include <QSet>
#include <QString>

namespace rr {

// One path component made from vault data (a category, entry or attachment name): no "/", NUL
// or control characters, never "", "." or "..", and at most 255 bytes of UTF-8 with the
// extension kept. Such a name always stays inside the folder it is written into.
QString safePathComponent(const QString& name, const QString& fallback);

// The first of name, "name 1", "name 2", … not yet taken (for a file, "a.png", "a 1.png", …; a
// name without extension "README", "README 1", …), marked as taken.
QString uniqueName(QSet<QString>& taken, const QString& name, bool isFile);

} // namespace rr
