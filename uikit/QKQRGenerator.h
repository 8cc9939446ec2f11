#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace rr {

namespace QKQRGenerator {

// The QR code of the string's UTF-8 bytes as a grey image: the modules (with a quiet zone of two
// modules each side) scaled without smoothing by the smaller of the two ratios to `size`, the
// bitmap truncated to whole pixels. A null image when the string does not fit a QR code.
QImage createQRImageForString(const QString& text, const QSizeF& size);

} // namespace QKQRGenerator

namespace QKQRReader {

// The texts of the QR codes found in an image, in the reader's order.
QStringList readQRCodes(const QImage& image);

} // namespace QKQRReader

} // namespace rr
