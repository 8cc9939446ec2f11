#include "uikit/QKImageLibrary.h"

#include "uikit/QKResources.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

namespace rr {

namespace {
const QStringList kExtensions = {QStringLiteral("svg"),  QStringLiteral("png"),  QStringLiteral("jpg"),
                                 QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("tif")};

bool isVector(const QString& path)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}
} // namespace

QKImageLibrary& QKImageLibrary::shared()
{
    static QKImageLibrary library;
    return library;
}

QKImageLibrary::QKImageLibrary()
{
    QKEnsureResources();
    m_folders.append(QStringLiteral(":/uikit/images"));
}

void QKImageLibrary::addSearchFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    if (!m_folders.contains(folder))
        m_folders.append(folder);
}

void QKImageLibrary::removeSearchFolder(const QString& folder)
{
    QMutexLocker lock(&m_mutex);
    m_folders.removeAll(folder);
}

QString QKImageLibrary::nameForFileName(const QString& fileName)
{
    // Only the last path component counts, so a name can never reach outside the folders.
    // Names may hold dots ("lcloud.status.offline"): only an image extension is dropped.
    const QFileInfo info(fileName);
    const QString name = info.fileName();
    if (kExtensions.contains(info.suffix().toLower()))
        return name.left(name.size() - info.suffix().size() - 1);
    return name;
}

QString QKImageLibrary::pathForName(const QString& fileName) const
{
    const QString name = nameForFileName(fileName);
    if (name.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    for (const QString& folder : m_folders) {
        for (const QString& extension : kExtensions) {
            const QString path = folder + QLatin1Char('/') + name + QLatin1Char('.') + extension;
            if (QFileInfo::exists(path))
                return path;
        }
    }
    return {};
}

QImage QKImageLibrary::image(const QString& fileName, const QSize& size) const
{
    const QString path = pathForName(fileName);
    if (path.isEmpty())
        return {};
    if (!isVector(path)) {
        QImageReader reader(path);
        return reader.read();
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSize target = size.isValid() ? size : renderer.defaultSize();
    if (target.isEmpty())
        return {};
    QImage rendered(target, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    renderer.render(&painter);
    return rendered;
}

QIcon QKImageLibrary::icon(const QString& fileName) const
{
    const QString path = pathForName(fileName);
    return path.isEmpty() ? QIcon() : QIcon(path);
}

QIcon QKImageLibrary::templateIcon(const QString& fileName, const QColor& color, const QSize& size,
                                   qreal devicePixelRatio) const
{
    QImage shape = image(fileName, size * devicePixelRatio);
    if (shape.isNull())
        return {};
    shape = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shape);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(shape);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return QIcon(pixmap);
}

} // namespace rr
