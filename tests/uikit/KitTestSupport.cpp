/*
 * Helpers shared by the kit's tests: they bring widgets on screen, supply generated pictures and
 * find colours in images. An ImageFolder adds its temporary folder to the shared image library
 * when constructed and removes it when destroyed, so it must outlive the lookups a test makes.
 * LabelledItem takes the base class's view and adds a label to it.
 */
#include "tests/uikit/KitTestSupport.h"

#include "uikit/QKImageLibrary.h"

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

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

void PressCounter::mousePressEvent(QMouseEvent* event)
{
    ++presses;
    event->accept();
}

QWidget* LabelledItem::loadView()
{
    QWidget* view = QKCollectionItem::loadView();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(new QLabel(representedObject().toString(), view));
    return view;
}

// Scans column by column, so the first hit is the leftmost. The distance is the sum of the three
// channel differences: at a tolerance of 40, red off by 30 and green by 10 still match.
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
