#include "frameworks/CoreRurureru/IconManifest.h"
#include "uikit/QKImageLibrary.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <cmath>
#include <gtest/gtest.h>

using namespace rr;

namespace {

const QColor kLightBackground(0xff, 0xff, 0xff);
const QColor kDarkBackground(0x1e, 0x1e, 0x1e);

double relativeLuminance(const QColor& color)
{
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The share of the image that is drawn, and the mean colour of what is drawn.
struct Ink {
    double coverage = 0;
    QColor color;
};

Ink inkOf(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    double weight = 0, red = 0, green = 0, blue = 0;
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 128)
                ++drawn;
            weight += pixel.alphaF();
            red += pixel.redF() * pixel.alphaF();
            green += pixel.greenF() * pixel.alphaF();
            blue += pixel.blueF() * pixel.alphaF();
        }
    }
    Ink ink;
    ink.coverage = double(drawn) / (image.width() * image.height());
    if (weight > 0)
        ink.color = QColor::fromRgbF(float(red / weight), float(green / weight), float(blue / weight));
    return ink;
}

// Anti-aliased edges round the colour a little.
bool sameColour(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

// Every name the picker offers or an import may set, and every fixed image of the lists, is a
// compiled-in image with a shape at the sizes the windows use, in a colour that reads on a light
// and on a dark background.
TEST(BundledIcons, EveryListedNameIsAResourceImageThatReadsOnLightAndDark)
{
    const std::optional<QStringList> manifest = loadIconManifest();
    ASSERT_TRUE(manifest);
    EXPECT_GE(manifest->size(), 30);
    EXPECT_EQ(QStringList(*manifest).removeDuplicates(), 0);
    QStringList names = *manifest;
    names << "sourcelist.favorites"
          << "sourcelist.recents"
          << "sourcelist.journal"
          << "sourcelist.history"
          << "entry.login"
          << "entry.note"
          << "entry.image";
    const QKImageLibrary& library = QKImageLibrary::shared();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(library.pathForName(name).startsWith(":/icons/"))
            << library.pathForName(name).toStdString();
        for (int size : {16, 32, 64}) {
            const Ink ink = inkOf(library.image(name, QSize(size, size)));
            EXPECT_GT(ink.coverage, 0.08) << size << " px: too little drawn to see";
            EXPECT_LT(ink.coverage, 0.9) << size << " px: a block, not a shape";
        }
        const Ink ink = inkOf(library.image(name, QSize(64, 64)));
        EXPECT_GE(contrast(ink.color, kLightBackground), 3.0) << ink.color.name().toStdString();
        EXPECT_GE(contrast(ink.color, kDarkBackground), 3.0) << ink.color.name().toStdString();
    }
}

// Toolbar images take the palette's text colour, so they read on a dark desktop as on a light one,
// and dim when their command is off.
TEST(BundledIcons, ToolbarImagesAreDrawnInThePalettesTextColour)
{
    const QPalette saved = QGuiApplication::palette();
    const QStringList names = {"toolbar.lock",     "toolbar.sync",        "toolbar.delete",
                               "toolbar.newentry", "toolbar.newcategory", "toolbar.generator",
                               "toolbar.newnote",  "toolbar.integrity",   "toolbar.copy",
                               "toolbar.paste",    "toolbar.search",      "eye"};
    for (const QColor& text : {QColor(0x20, 0x20, 0x20), QColor(0xf0, 0xf0, 0xf0)}) {
        QPalette palette = saved;
        palette.setColor(QPalette::Active, QPalette::ButtonText, text);
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
        QGuiApplication::setPalette(palette);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const QIcon icon = QKImageLibrary::shared().toolbarIcon(name);
            ASSERT_FALSE(icon.isNull());
            for (int size : {16, 32}) {
                const Ink normal = inkOf(icon.pixmap(QSize(size, size)).toImage());
                EXPECT_GT(normal.coverage, 0.05) << size;
                EXPECT_TRUE(sameColour(normal.color, text)) << normal.color.name().toStdString();
            }
            const Ink disabled = inkOf(icon.pixmap(QSize(24, 24), QIcon::Disabled).toImage());
            EXPECT_TRUE(sameColour(disabled.color, QColor(0x80, 0x80, 0x80)))
                << disabled.color.name().toStdString();
        }
    }
    QGuiApplication::setPalette(saved);
    EXPECT_TRUE(QKImageLibrary::shared().toolbarIcon("no such image").isNull());
}

// A coloured image keeps its colour in a list, and on a selected row turns the highlighted-text
// colour, so that it stays visible on a highlight of its own hue.
TEST(BundledIcons, ListImagesTakeTheHighlightedTextColourOnASelectedRow)
{
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    QGuiApplication::setPalette(palette);
    const QKImageLibrary& library = QKImageLibrary::shared();
    const QIcon icon = library.listIcon("icon_folder.png");
    ASSERT_FALSE(icon.isNull());
    const Ink normal = inkOf(icon.pixmap(QSize(16, 16)).toImage());
    EXPECT_TRUE(sameColour(normal.color, inkOf(library.image("icon_folder", QSize(16, 16))).color));
    EXPECT_FALSE(sameColour(normal.color, Qt::white));
    const Ink selected = inkOf(icon.pixmap(QSize(16, 16), QIcon::Selected).toImage());
    EXPECT_TRUE(sameColour(selected.color, Qt::white)) << selected.color.name().toStdString();
    EXPECT_NEAR(selected.coverage, normal.coverage, 0.01) << "the same shape";
    QGuiApplication::setPalette(saved);
}
