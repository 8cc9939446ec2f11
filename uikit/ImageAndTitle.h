#pragma once

#include <QString>
#include <QTextDocumentFragment>

namespace rr {

// A category's icon followed directly by its name, as rich text for menus and cells. The icon
// is the application image of that name, carried inside the fragment; without such an image
// the fragment holds the name alone. The name is inserted as text, never read as markup.
QTextDocumentFragment imageAndTitle(const QString& iconName, const QString& name);

} // namespace rr
