/*
 * Works out the thumbnail's height from the source image, asks the library for that exact size and
 * scales the source itself if the answer has another size.
 */
#include "uikit/ImageThumbnailExtensions.h"

#include "uikit/QKImageLibrary.h"

#include <QPainter>
#include <cmath>

namespace rr {

QImage iteThumbnailImageWithContentsOfURL(const QString& fileName, int width)
{
    const QKImageLibrary& library = QKImageLibrary::shared();
    const QImage source = library.image(fileName);
    if (source.isNull() || source.width() <= 0 || width <= 0)
        return {};

    // A 300 x 200 image at width 40 gives 26.67, rounded to 27. A very flat one could round to 0,
    // hence the minimum of 1.
    const int height = std::max(1, int(std::lround(double(width) * source.height() / source.width())));
    // Vector images are rendered at the final size rather than scaled from their own size.
    QImage thumbnail = library.image(fileName, QSize(width, height));
    if (thumbnail.size() != QSize(width, height)) {
        thumbnail = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show through transparent parts of
        // the source.
        thumbnail.fill(Qt::transparent);
        QPainter painter(&thumbnail);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, width, height), source);
    }
    thumbnail.setText(QStringLiteral("Description"), QKImageLibrary::nameForFileName(fileName));
    return thumbnail;
}

} // namespace rr
