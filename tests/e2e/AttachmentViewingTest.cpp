// An entry's attachment as a user sees it: its thumbnail in the Attachments tab's grid, opened
// in a window of its own from the keyboard, closed with Escape, and closed by the lock.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QImage>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Tr0ub4dor&3-horse");
const QString kSampleEntry = QStringLiteral("My Website");
const QString kFileName = QStringLiteral("boarding-pass.png");
// A colour nothing else of the program paints.
constexpr QRgb kPictureColour = 0xffe07b00;

class AttachmentViewing : public UserSession {
  protected:
    // The attachment window's title starts with the file's name.
    bool viewerOpen()
    {
        const QStringList titles = windowTitles();
        return std::any_of(titles.begin(), titles.end(),
                           [](const QString& title) { return title.startsWith(kFileName); });
    }
    WindowId viewerWindow()
    {
        for (const QString& title : windowTitles())
            if (title.startsWith(kFileName))
                return waitForWindow(title);
        return 0;
    }
};

TEST_F(AttachmentViewing, TheGridShowsTheThumbnailAndReturnOpensTheViewerUntilTheLock)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    ASSERT_TRUE(quit());
    {
        VaultReader vault(kMasterPassword);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        ASSERT_TRUE(vault.attachFile(kSampleEntry, kFileName, pngOfColour(QColor::fromRgb(kPictureColour)),
                                     QStringLiteral("image/png")));
    }

    ASSERT_TRUE(start());
    ASSERT_TRUE(unlock(kMasterPassword));
    const WindowId window = mainWindow();
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("alt+a")}));

    // The thumbnail is read off the main thread and then painted in the tab's grid.
    QRect thumbnail;
    ASSERT_TRUE(waitUntil([&] {
        thumbnail = areaOfColour(window, kPictureColour);
        return thumbnail.width() > 100 && thumbnail.height() > 50;
    })) << "no thumbnail in the entry's attachments";
    screenshot(QStringLiteral("attachment-grid"));
    // 400 x 300 fitted into the 180 x 150 box.
    EXPECT_NEAR(thumbnail.width(), 180, 3);
    EXPECT_NEAR(thumbnail.height(), 135, 3);

    // A click selects it, Return opens it.
    click(window, thumbnail.center().x(), thumbnail.center().y());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return viewerOpen(); }))
        << windowTitles().join(QLatin1Char('|')).toStdString();
    WindowId viewer = viewerWindow();
    ASSERT_NE(viewer, 0u);
    ASSERT_TRUE(waitUntil([&] {
        const QRect shown = areaOfColour(viewer, kPictureColour);
        return shown.width() >= 350 && shown.height() >= 250;
    })) << "the viewer did not show the picture";
    screenshot(QStringLiteral("attachment-image-viewer"));

    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !viewerOpen(); })) << "Escape left the viewer open";

    // Opened again, then the vault locks from the main window: the viewer goes with it.
    mainWindow();
    click(window, thumbnail.center().x(), thumbnail.center().y());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return viewerOpen(); }));
    const QImage unlocked = look(mainWindow());
    key(QStringLiteral("ctrl+l"));
    ASSERT_TRUE(waitForChange(window, unlocked, 0.05)) << "Lock did not show the lock screen";
    ASSERT_TRUE(waitUntil([&] { return !viewerOpen(); })) << "the viewer stayed open after the lock";
    screenshot(QStringLiteral("attachment-viewer-closed-by-lock"));
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
