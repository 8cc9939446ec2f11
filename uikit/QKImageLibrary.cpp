/*
 * Finds images by name in an ordered list of folders and returns them as images or icons. The
 * getters go through pathForName(), and a name that is not found gives a null image or icon.
 * Toolbar and list icons from SVG files use an engine that renders and colours them on demand;
 * raster files go to QIcon as they are. The folder list is shared, so a mutex is held while it is
 * read or changed.
 */
#include "uikit/QKImageLibrary.h"

#include "uikit/QKResources.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>
#include <optional>

namespace rr {

namespace {
const QStringList kExtensions = {QStringLiteral("svg"),  QStringLiteral("png"),  QStringLiteral("jpg"),
                                 QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("tif")};

bool isVector(const QString& path)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
}

// Draws the image anew for each size and mode, in the colours the palette has then, so a palette
// change (a dark desktop) reaches views already shown. A template image is all shape, drawn in
// the text colour; a coloured one keeps its colours except on a selected row, where its shape
// takes the highlighted-text colour so that it shows on any highlight.
class SvgIconEngine : public QIconEngine {
  public:
    enum class Kind { Template, Coloured };

    SvgIconEngine(QString path, Kind kind) : m_path(std::move(path)), m_kind(kind) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Renders in device pixels: a 16 by 16 rectangle at ratio 2 asks for 32 by 32 pixels, and
        // the ratio set on the result makes it cover 16 by 16 again.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap shape = pixmap(rect.size() * ratio, mode, state);
        shape.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, shape);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        // An empty size would make a null image, which cannot be painted on.
        if (size.isEmpty())
            return {};
        QImage shape(size, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        QSvgRenderer renderer(m_path);
        QPainter painter(&shape);
        // Square images fill the cell; others keep their proportions, centred.
        QSizeF drawn = renderer.defaultSize().isEmpty() ? QSizeF(size) : QSizeF(renderer.defaultSize());
        // A 40 by 20 drawing in a 32 by 32 cell becomes 32 by 16 and is placed 8 pixels down. A
        // drawing without a default size starts from the cell's size and fills it.
        drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
        renderer.render(
            &painter,
            QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn));
        if (const std::optional<QColor> color = colorFor(mode)) {
            // SourceIn replaces the colour but keeps the drawn shape's alpha, so clear areas stay
            // clear and soft edges stay soft.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(shape.rect(), *color);
        }
        // The painter has to release the image before it is converted.
        painter.end();
        return QPixmap::fromImage(shape);
    }

    // A vector drawing suits any size, so the requested one is always available.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(m_path, m_kind); }
    QString key() const override { return QStringLiteral("QKSvgIconEngine"); }

  private:
    std::optional<QColor> colorFor(QIcon::Mode mode) const
    {
        // Read at each call and not stored, which is what lets a palette change reach existing
        // icons.
        const QPalette palette = QGuiApplication::palette();
        switch (mode) {
        case QIcon::Disabled:
            return palette.color(QPalette::Disabled, QPalette::ButtonText);
        case QIcon::Selected:
            return palette.color(QPalette::Active, QPalette::HighlightedText);
        // Covers Normal and Active. The two modes above recolour both kinds of image.
        default:
            if (m_kind == Kind::Coloured)
                return std::nullopt;
            return palette.color(QPalette::Active, QPalette::ButtonText);
        }
    }

    QString m_path;
    Kind m_kind;
};
} // namespace

QKImageLibrary& QKImageLibrary::shared()
{
    static QKImageLibrary library;
    return library;
}

QKImageLibrary::QKImageLibrary()
{
    QKEnsureResources();
    // These two folders come first, so an image in a folder added later cannot replace one of the
    // same name here.
    m_folders.append(QStringLiteral(":/uikit/images"));
    m_folders.append(QStringLiteral(":/icons"));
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
    // "Key.PNG" has 7 characters and gives the first 7 - 3 - 1 = 3, "Key". The suffix of
    // "lcloud.status.offline" is "offline", which is not in the list, so that name stays whole.
    if (kExtensions.contains(info.suffix().toLower()))
        return name.left(name.size() - info.suffix().size() - 1);
    return name;
}

QString QKImageLibrary::pathForName(const QString& fileName) const
{
    // An extension in the request is dropped and does not choose the format: "key.png" finds
    // key.svg if both lie in the same folder.
    const QString name = nameForFileName(fileName);
    if (name.isEmpty())
        return {};
    QMutexLocker lock(&m_mutex);
    // Folder order counts before extension order: a PNG in an earlier folder wins over an SVG in a
    // later one.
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
        // Raster images come back at their stored size; the size argument applies to SVG files
        // only.
        QImageReader reader(path);
        return reader.read();
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // A default QSize is invalid and selects the drawing's own size, while 0 by 0 is valid but
    // empty and gives a null image.
    const QSize target = size.isValid() ? size : renderer.defaultSize();
    if (target.isEmpty())
        return {};
    QImage rendered(target, QImage::Format_ARGB32_Premultiplied);
    rendered.fill(Qt::transparent);
    QPainter painter(&rendered);
    // Without bounds the drawing is stretched over the whole target, unlike in the icon engine,
    // which keeps proportions.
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
    // Gives the image an alpha channel for SourceIn to work with. A fully opaque picture becomes a
    // plain rectangle of the colour.
    shape = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&shape);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), color);
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(shape);
    // The SVG was rendered at size times this ratio, so marking the pixmap brings it back to the
    // requested size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return QIcon(pixmap);
}

QIcon QKImageLibrary::toolbarIcon(const QString& fileName) const
{
    const QString path = pathForName(fileName);
    if (path.isEmpty())
        return {};
    if (!isVector(path))
        return QIcon(path);
    // The icon takes ownership of the engine.
    return QIcon(new SvgIconEngine(path, SvgIconEngine::Kind::Template));
}

QIcon QKImageLibrary::listIcon(const QString& fileName) const
{
    const QString path = pathForName(fileName);
    if (path.isEmpty())
        return {};
    if (!isVector(path))
        return QIcon(path);
    // Coloured keeps the drawing's own colours in a normal row, where toolbarIcon() would paint it
    // in the text colour.
    return QIcon(new SvgIconEngine(path, SvgIconEngine::Kind::Coloured));
}

} // namespace rr
