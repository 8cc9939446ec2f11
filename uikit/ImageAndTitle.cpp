/*
 * Builds a small document in memory, the icon as an inline PNG and then the name, and returns its
 * content as a fragment.
 */
#include "uikit/ImageAndTitle.h"

#include "uikit/QKImageLibrary.h"

#include <QBuffer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

namespace rr {

QTextDocumentFragment imageAndTitle(const QString& iconName, const QString& name)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    const QImage icon = QKImageLibrary::shared().image(iconName);
    if (!icon.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        // A data URL keeps the image inside the fragment, wherever it is inserted.
        QTextImageFormat format;
        format.setName(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
        format.setToolTip(iconName);
        // The size in pixels is stated in the format, so layout need not work it out from the
        // decoded data.
        format.setWidth(icon.width());
        format.setHeight(icon.height());
        cursor.insertImage(format);
    }
    cursor.insertText(name);
    // The fragment takes a copy of the content, so the local document may go out of scope.
    return QTextDocumentFragment(&document);
}

} // namespace rr
