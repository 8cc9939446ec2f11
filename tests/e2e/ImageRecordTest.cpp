// An image record's picture replaced as a user does it: in edit mode a double click on the picture
// offers a file, the chosen picture shows, Ctrl+Z and Ctrl+Shift+Z take it back and bring it
// again, and the vault keeps it under the file's name once edit mode ends.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QFile>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Image Record Master 8");
const QString kRecord = QStringLiteral("Passport scan");

class ImageRecord : public UserSession {
  protected:
    // Pixels near the colour (the replaced picture is kept as a JPEG, whose colours drift a little).
    qint64 pixelsNear(WindowId window, QColor colour)
    {
        const QImage image = look(window, detailPane(window));
        qint64 count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (std::abs(pixel.red() - colour.red()) + std::abs(pixel.green() - colour.green()) +
                        std::abs(pixel.blue() - colour.blue()) <
                    40)
                    ++count;
            }
        return count;
    }
    bool shows(WindowId window, QColor colour)
    {
        return waitUntil([&] { return pixelsNear(window, colour) > 20000; }) && waitUntilSettled(window);
    }
};

TEST_F(ImageRecord, ADoubleClickedPictureIsReplacedUndoablyAndKeptByTheVault)
{
    const QColor scan(224, 123, 0);
    const QColor page(30, 160, 60);
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    ASSERT_TRUE(quit());
    {
        VaultReader vault(kMasterPassword);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        ASSERT_TRUE(vault.addImageRecord(kRecord, QStringLiteral("scan.png"), pngOfColour(scan)));
    }
    const QString replacement = home() + QStringLiteral("/Passport page.png");
    {
        QFile file(replacement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOfColour(page));
    }

    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    const WindowId window = mainWindow();
    ASSERT_TRUE(showRecordNamed(kRecord));
    ASSERT_TRUE(shows(window, scan)) << "the record's picture is not shown";
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    screenshot(QStringLiteral("image-record-edit-mode"));

    // A double click in the middle of the picture.
    const QRect pane = detailPane(window);
    click(window, pane.center().x(), pane.center().y());
    click(window, pane.center().x(), pane.center().y());
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Change Image"), replacement))
        << "no file dialog; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(shows(window, page)) << "the chosen picture is not shown";
    screenshot(QStringLiteral("image-record-replaced"));
    // The closed dialog leaves no window focused here: the main window is focused again.
    mainWindow();

    key(QStringLiteral("ctrl+z"));
    ASSERT_TRUE(shows(window, scan)) << "Ctrl+Z did not bring the former picture back";
    key(QStringLiteral("ctrl+shift+z"));
    ASSERT_TRUE(shows(window, page)) << "Ctrl+Shift+Z did not bring the chosen one again";
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    ASSERT_TRUE(quit());

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_EQ(vault.attachmentNames(kRecord), QStringList{QStringLiteral("Passport page")});
}

} // namespace
} // namespace rr::e2e
