#include "tests/uikit/KitTestSupport.h"

#include "uikit/QKImageLibrary.h"

#include <QTest>

namespace rr::test {

bool showAndExpose(QWidget& widget)
{
    widget.show();
    return QTest::qWaitForWindowExposed(&widget);
}

ImageFolder::ImageFolder()
{
    QKImageLibrary::shared().addSearchFolder(m_dir.path());
}

ImageFolder::~ImageFolder()
{
    QKImageLibrary::shared().removeSearchFolder(m_dir.path());
}

void ImageFolder::addImage(const QString& name, const QSize& size, const QColor& color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    image.save(m_dir.filePath(name + QStringLiteral(".png")));
}

int leftmostColumnWithColor(const QImage& image, const QColor& color, int tolerance)
{
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < rgb.width(); ++x) {
        for (int y = 0; y < rgb.height(); ++y) {
            const QColor pixel = rgb.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <=
                tolerance)
                return x;
        }
    }
    return -1;
}

} // namespace rr::test
