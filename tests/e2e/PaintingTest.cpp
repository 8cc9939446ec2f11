// Windows that paint every pixel they cover, on a display without a compositor (the test
// run's): where a window leaves a pixel transparent, the X server shows black.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QBuffer>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Painting Master 4");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kFileName = QStringLiteral("ticket-stub.png");
constexpr QRgb kBlack = 0xff000000;
// A colour nothing else of the program paints.
constexpr QRgb kPictureColour = 0xffe07b00;

// Narrower than the viewer's own controls: the window is wider than the picture.
QByteArray narrowPicture()
{
    QImage image(60, 240, QImage::Format_RGB32);
    image.fill(kPictureColour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Painting : public UserSession {
  protected:
    // The program's window that came up since those were listed.
    WindowId newWindow(const QList<WindowId>& before)
    {
        WindowId found = 0;
        waitUntil([&] {
            for (WindowId window : m_display.windowsOf(programId()))
                if (!before.contains(window))
                    found = window;
            return found != 0;
        });
        return found;
    }
    // Pixels of that colour in the image.
    static qint64 pixelsOf(const QImage& image, QRgb colour)
    {
        qint64 count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                count += line[x] == colour;
        }
        return count;
    }
};

TEST_F(Painting, TheIconPickerPaintsItsCornersAndArrowBand)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    mainWindow();

    // File > New Category, then the icon button before the name opens the picker.
    key(QStringLiteral("alt+f"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const WindowId sheet = waitForWindow(QStringLiteral("Category"));
    ASSERT_NE(sheet, 0u) << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(sheet));
    const QList<WindowId> before = m_display.windowsOf(programId());
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("space"));
    const WindowId picker = newWindow(before);
    ASSERT_NE(picker, 0u) << "no icon picker";
    ASSERT_TRUE(waitUntilSettled(picker));
    screenshot(QStringLiteral("icon-picker"));

    // The rounded corners and the band beside the arrow show what is behind the picker.
    const QImage shown = look(picker);
    ASSERT_GT(shown.width(), 40);
    const int right = shown.width() - 1;
    const int bottom = shown.height() - 1;
    for (const QPoint& at :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom), QPoint(3, 3),
          QPoint(right - 3, 3), QPoint(3, bottom - 3), QPoint(right - 3, bottom - 3)})
        EXPECT_NE(shown.pixel(at), kBlack) << "black at " << at.x() << "," << at.y();
    EXPECT_EQ(pixelsOf(shown.copy(0, 0, shown.width(), 6), kBlack), 0) << "a black band at the top";
    EXPECT_EQ(pixelsOf(shown.copy(0, bottom - 5, shown.width(), 6), kBlack), 0)
        << "a black band at the bottom";
    // Escape closes the picker.
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !m_display.windowsOf(programId()).contains(picker); }));
    // A second Escape cancels the sheet; the program still quits on Ctrl+Q.
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !m_display.windowsOf(programId()).contains(sheet); }));
    EXPECT_TRUE(quit());
}

TEST_F(Painting, TheImageViewerPaintsBesideANarrowPicture)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    ASSERT_TRUE(quit());
    {
        VaultReader vault(kMasterPassword);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        ASSERT_TRUE(vault.attachFile(kSampleEntry, kFileName, narrowPicture(), QStringLiteral("image/png")));
    }
    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    const WindowId window = mainWindow();
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("alt+a")}));
    QRect thumbnail;
    ASSERT_TRUE(waitUntil([&] {
        thumbnail = areaOfColour(window, kPictureColour);
        return thumbnail.height() > 50;
    })) << "no thumbnail in the entry's attachments";

    const QList<WindowId> before = m_display.windowsOf(programId());
    click(window, thumbnail.center().x(), thumbnail.center().y());
    key(QStringLiteral("Return"));
    const WindowId viewer = newWindow(before);
    ASSERT_NE(viewer, 0u) << "no viewer";
    QRect picture;
    ASSERT_TRUE(waitUntil([&] {
        picture = areaOfColour(viewer, kPictureColour);
        return picture.height() >= 200;
    })) << "the viewer did not show the picture";
    ASSERT_TRUE(waitUntilSettled(viewer));
    screenshot(QStringLiteral("image-viewer"));
    // Beside the picture, along its height (the window's buttons have black text).
    const QImage shown = look(viewer, QRect(0, picture.top(), 100000, picture.height()));
    ASSERT_GT(shown.width(), picture.width() + 20) << "the window is no wider than the picture";
    EXPECT_EQ(pixelsOf(shown, kBlack), 0) << "black bars beside the picture";
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
