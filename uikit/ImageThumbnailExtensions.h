#pragma once

#include <QImage>
#include <QString>

namespace rr {

// A thumbnail of the named application image at the given width, keeping the image's
// proportions; its "Description" text is the image name. Null when there is no such image, or
// it has no width. Safe to call from any thread.
QImage iteThumbnailImageWithContentsOfURL(const QString& fileName, int width);

} // namespace rr
