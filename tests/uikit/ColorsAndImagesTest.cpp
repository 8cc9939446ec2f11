/*
 * Checks colour lookup by name, image lookup by file name, and the thumbnails and text fragments
 * built from those images. The colour registry and the image library are shared across the
 * process, so tests that change the appearance or the log sink have to put them back. Image tests
 * fill a temporary folder with pictures of known size or colour and then look them up by name,
 * which makes the expected paths, proportions and pixels predictable.
 */
#include "platform/foundation/Log.h"
#include "tests/uikit/KitTestSupport.h"
#include "uikit/ImageAndTitle.h"
#include "uikit/ImageThumbnailExtensions.h"
#include "uikit/QKColor.h"
#include "uikit/QKColorRegistry.h"
#include "uikit/QKImageLibrary.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace rr;

namespace {

// Forces an appearance for the length of a scope. The destructor sets System and not the previous
// value, so guards do not nest: when an inner one ends, the outer one's choice is lost too.
class AppearanceGuard {
  public:
    explicit AppearanceGuard(QKColorRegistry::Appearance appearance)
    {
        QKColorRegistry::shared().setAppearance(appearance);
    }
    ~AppearanceGuard() { QKColorRegistry::shared().setAppearance(QKColorRegistry::Appearance::System); }
};

} // namespace

TEST(ColorRegistry, EveryButtonColourHasALightAndADarkValue)
{
    const QStringList names{"rurureruBigButtonColor",       "rurureruBigButtonTextColor",
                            "rurureruBigButtonClickColor",  "rurureruBigButtonClickTextColor",
                            "secondaryBigButtonColor",      "secondaryBigButtonTextColor",
                            "secondaryBigButtonClickColor", "secondaryBigButtonClickTextColor",
                            "darkGreyLabelColor",           "rurureruBlueColor",
                            "rurureruBlueAdaptiveColor"};
    QKColorRegistry& registry = QKColorRegistry::shared();
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // Declared outside the two blocks so that both values survive their guards. Each block
        // ends before the next begins, which keeps the guards from overlapping.
        QColor light, dark;
        {
            AppearanceGuard guard(QKColorRegistry::Appearance::Light);
            light = QKColor::named(name).resolve();
        }
        {
            AppearanceGuard guard(QKColorRegistry::Appearance::Dark);
            dark = QKColor::named(name).resolve();
        }
        EXPECT_TRUE(registry.contains(name));
        EXPECT_TRUE(light.isValid());
        EXPECT_TRUE(dark.isValid());
    }
    // This guard stays alive while the appearance is switched to Dark by hand below. Its
    // destructor still brings back System at the end of the test.
    AppearanceGuard light(QKColorRegistry::Appearance::Light);
    const QColor lightLabel = QKColor::named("darkGreyLabelColor").resolve();
    QKColorRegistry::shared().setAppearance(QKColorRegistry::Appearance::Dark);
    // The same name is resolved again under the other appearance, so a value cached from the first
    // lookup would fail here.
    EXPECT_NE(QKColor::named("darkGreyLabelColor").resolve(), lightLabel)
        << "a named colour follows the appearance";
}

TEST(ColorRegistry, SystemAppearanceFollowsThePaletteAndPaletteColoursComeFromIt)
{
    // The window colour decides between dark and light: #202020 counts as dark and #f0f0f0 as
    // light. The highlight is an arbitrary value that can be recognised when it comes back.
    QPalette darkPalette;
    darkPalette.setColor(QPalette::Window, QColor("#202020"));
    darkPalette.setColor(QPalette::Highlight, QColor("#123456"));
    QPalette lightPalette;
    lightPalette.setColor(QPalette::Window, QColor("#f0f0f0"));
    QKColorRegistry& registry = QKColorRegistry::shared();
    EXPECT_TRUE(registry.isDark(darkPalette));
    EXPECT_FALSE(registry.isDark(lightPalette));
    EXPECT_EQ(QKColor::named("selectedControlColor").resolve(darkPalette), QColor("#123456"));
    // Holds only while the appearance is System, since a forced one would give both palettes the
    // same variant. This is why AppearanceGuard has to restore it.
    EXPECT_NE(registry.color("rurureruBigButtonColor", darkPalette),
              registry.color("rurureruBigButtonColor", lightPalette));
}

TEST(ColorRegistry, UnknownNamesAndBadFilesAreReported)
{
    QStringList lines;
    // The sink refers to a local list, so it is removed again before the list goes out of scope.
    setLogSink([&](const QString& line) { lines.append(line); });
    EXPECT_FALSE(QKColor::named("noSuchColour").resolve().isValid());
    // The same unknown name is resolved a second time; logging at each lookup would leave two
    // lines.
    EXPECT_FALSE(QKColor::named("noSuchColour").resolve().isValid());
    setLogSink(nullptr);
    EXPECT_EQ(lines.size(), 1) << "reported once, not on every paint";

    QTemporaryDir dir;
    const QString path = dir.filePath("colors.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        R"({"goodOne": {"light": "#010203", "dark": "#040506"}, "badOne": {"light": "not a colour"}})");
    // Closing flushes the text to disk; without it the registry could read an empty or partial
    // file and fail for the wrong reason.
    file.close();
    QKColorRegistry& registry = QKColorRegistry::shared();
    // The good entry comes first in the text, so its absence afterwards shows that nothing is kept
    // from a file that fails later on.
    EXPECT_FALSE(registry.registerColors(path));
    EXPECT_FALSE(registry.contains("goodOne")) << "a file with a bad entry registers nothing";
    EXPECT_FALSE(registry.registerColors(dir.filePath("missing.json")));
}

TEST(ImageLibrary, NamesDropFolderAndExtension)
{
    test::ImageFolder folder;
    folder.addImage("card", QSize(4, 4));
    folder.addImage("lcloud.status.offline", QSize(4, 4));
    QKImageLibrary& library = QKImageLibrary::shared();
    EXPECT_FALSE(library.pathForName("card.jpg").isEmpty());
    EXPECT_FALSE(library.pathForName("../../elsewhere/card.png").isEmpty());
    // Just the last path component counts, so a path pointing elsewhere still ends at the
    // library's own card image.
    EXPECT_EQ(library.pathForName("../../elsewhere/card.png"), library.pathForName("card"));
    EXPECT_TRUE(library.pathForName("nothing").isEmpty());
    EXPECT_FALSE(library.pathForName("lcloud.status.offline").isEmpty()) << "dots inside a name stay";
    // The .png is dropped but .offline is kept, so not everything after the last dot is treated as
    // an extension.
    EXPECT_EQ(library.pathForName("lcloud.status.offline.png"), library.pathForName("lcloud.status.offline"));
    // Cutting eye.slash at its dot would yield eye and silently show the wrong picture.
    EXPECT_NE(library.pathForName("eye.slash"), library.pathForName("eye"));
    EXPECT_FALSE(library.image("eye").isNull()) << "the kit's own images are found";
}

TEST(Thumbnail, KeepsProportionsAndNamesItself)
{
    test::ImageFolder folder;
    folder.addImage("square.small", QSize(3, 3));
    folder.addImage("square.big", QSize(900, 900));
    folder.addImage("wide", QSize(200, 100));
    folder.addImage("tall", QSize(50, 150));
    struct Case {
        const char* name;
        int width;
        QSize expected;
    };
    // The width is given and the height follows the source's proportions: 200x100 at 64 gives 64 *
    // 100 / 200 = 32, and 50x150 at 20 gives 20 * 150 / 50 = 60. The 3x3 image shows that small
    // sources are enlarged as well.
    const Case cases[] = {{"square.small.png", 64, {64, 64}},
                          {"square.big.png", 64, {64, 64}},
                          {"wide.png", 64, {64, 32}},
                          {"tall.tiff", 20, {20, 60}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage thumbnail = iteThumbnailImageWithContentsOfURL(c.name, c.width);
        EXPECT_EQ(thumbnail.size(), c.expected);
        // The image's own metadata carries the name in the form the library uses, without the
        // extension.
        EXPECT_EQ(thumbnail.text("Description"), QKImageLibrary::nameForFileName(c.name));
    }
    // An image that cannot be found and a width of zero both give a null image, which callers can
    // test for.
    EXPECT_TRUE(iteThumbnailImageWithContentsOfURL("no.such.image.png", 64).isNull());
    EXPECT_TRUE(iteThumbnailImageWithContentsOfURL("wide.png", 0).isNull());
    EXPECT_EQ(iteThumbnailImageWithContentsOfURL("eye.svg", 40).size(), QSize(40, 40)) << "vector images too";
}

TEST(ImageAndTitle, IconThenNameAndTheNameIsNeverMarkup)
{
    test::ImageFolder folder;
    folder.addImage("bank", QSize(16, 16), Qt::red);
    const QString name = "<b>Bank</b> & co";
    const QTextDocumentFragment fragment = imageAndTitle("bank.png", name);
    // In plain text the icon appears as one object replacement character, directly followed by the
    // name. The tags and the ampersand must come through literally; read as markup, they would
    // vanish or change.
    EXPECT_EQ(fragment.toPlainText(), QString(QChar::ObjectReplacementCharacter) + name);

    QTextDocument document;
    // The fragment goes into a fresh document that was never given the image, so the icon can be
    // drawn only if the fragment brought it along.
    QTextCursor(&document).insertFragment(fragment);
    QImage rendered(60, 20, QImage::Format_ARGB32);
    rendered.fill(Qt::white);
    QPainter painter(&rendered);
    document.drawContents(&painter);
    // Painting has to finish before the pixels of the image are read.
    painter.end();
    EXPECT_NE(test::leftmostColumnWithColor(rendered, Qt::red), -1) << "the icon travels inside the fragment";

    // Without an image there is no placeholder character either, just the name.
    EXPECT_EQ(imageAndTitle("missing", "Bank").toPlainText(), "Bank");
}
