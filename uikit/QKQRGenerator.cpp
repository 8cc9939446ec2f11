/*
 * Turns text into QR code images and reads the texts back out of images. Both directions work on
 * UTF-8 bytes. The writer first draws one pixel per module and then enlarges that small image in a
 * single step.
 */
#include "uikit/QKQRGenerator.h"

#include <QPainter>
#include <ZXing/ReadBarcode.h>
#include <memory>
#include <qrencode.h>

namespace rr {

namespace QKQRGenerator {

namespace {
constexpr int kQuietZone = 2;
}

QImage createQRImageForString(const QString& text, const QSizeF& size)
{
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets the library choose the smallest symbol that holds the data at this error
    // correction level. The result is null on failure, and the deleter frees it on each way out.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code || size.width() <= 0 || size.height() <= 0) {
        return {};
    }
    const int modules = code->width;
    // The quiet zone counts on both sides: a code of 21 modules gives an image of 25.
    const int extent = modules + 2 * kQuietZone;
    QImage plain(extent, extent, QImage::Format_Grayscale8);
    plain.fill(255);
    for (int y = 0; y < modules; ++y) {
        uchar* line = plain.scanLine(y + kQuietZone);
        for (int x = 0; x < modules; ++x) {
            // Only the lowest bit tells dark from light; the library uses the others to mark what
            // kind of module it is.
            if (code->data[y * modules + x] & 1) {
                line[x + kQuietZone] = 0;
            }
        }
    }
    // The smaller ratio keeps the code square and inside the size. With an extent of 25 and a size
    // of 110.5 by 200, the scale is 4.42 and the bitmap 110 pixels wide.
    const double scale = std::min(size.width() / extent, size.height() / extent);
    const int pixels = int(extent * scale);
    // A side below one pixel truncates to 0, which leaves nothing to draw on.
    if (pixels <= 0) {
        return {};
    }
    QImage scaled(pixels, pixels, QImage::Format_Grayscale8);
    scaled.fill(255);
    QPainter painter(&scaled);
    // Smoothing would blur the module edges into grey.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.scale(scale, scale);
    painter.drawImage(QPointF(0, 0), plain);
    painter.end();
    return scaled;
}

} // namespace QKQRGenerator

namespace QKQRReader {

QStringList readQRCodes(const QImage& image)
{
    if (image.isNull()) {
        return {};
    }
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into the pixels of grey, which must therefore outlive it. Rows are
    // padded to four bytes, so the row length is passed too: 101 pixels take 104 bytes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) {
            // The codes we make hold UTF-8 in byte mode; the raw bytes avoid the reader's
            // character-set guess.
            const ZXing::ByteArray& bytes = result.bytes();
            texts.append(
                QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        }
    }
    return texts;
}

} // namespace QKQRReader

} // namespace rr
