// Attachments as a user handles them: a file added to an entry through the file dialog on the
// Attachments tab, exported from the grid's context menu, after the master password was given
// again, into a folder chosen in the dialog, renamed in the list, and opened in its viewer.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("Attach Master 9");
const QString kSampleEntry = QStringLiteral("My Website");
// The picture's colour, which nothing else of the program paints.
constexpr QRgb kPictureColour = 0xff2a9d8f;

class Attachments : public UserSession {
  protected:
    // The entry's detail pane: the window's right part, past the two lists.
    static QRect detailPane(WindowId window, XDisplay& display)
    {
        const auto geometry = display.geometry(window);
        if (!geometry)
            return {};
        const int left = geometry->width / 2;
        return QRect(left, 0, geometry->width - left, geometry->height);
    }
};

TEST_F(Attachments, AFileAttachedThroughTheDialogIsExportedUnchanged)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor::fromRgb(kPictureColour));
    const QString source = home() + QStringLiteral("/passport scan.png");
    ASSERT_TRUE(picture.save(source, "PNG"));
    const QString folder = home() + QStringLiteral("/exported");
    ASSERT_TRUE(QDir().mkpath(folder));

    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    const WindowId window = mainWindow();
    key(QStringLiteral("ctrl+f"));
    type(kSampleEntry);
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));

    // The Attachments tab, then Entry > Add Attachment (three below Edit Entry, which the menu
    // opens on).
    ASSERT_TRUE(keysAndWait({QStringLiteral("alt+a")}));
    screenshot(QStringLiteral("attachments-tab-empty"));
    key(QStringLiteral("alt+n"));
    for (int i = 0; i < 3; ++i)
        key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Add Attachment"), source))
        << "no file dialog; windows: " << windowTitles().join(u", ").toStdString();
    // The new attachment shows in the tab's grid, its thumbnail fitted into the item.
    QRect thumbnail;
    ASSERT_TRUE(waitUntil([&] {
        thumbnail = areaOfColour(window, kPictureColour, detailPane(window, m_display));
        return thumbnail.width() > 100 && thumbnail.height() > 50;
    })) << "the attachment did not show";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("attachment-added"));

    // Right click on it: Open, Copy, Export…, Remove.
    click(window, thumbnail.center().x(), thumbnail.center().y(), 3);
    ASSERT_TRUE(waitUntil([&] { return m_display.windowsOf(programId()).size() > 1; }));
    screenshot(QStringLiteral("attachment-grid-menu"));
    for (int i = 0; i < 3; ++i)
        key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    const WindowId challenge = waitForWindow(QStringLiteral("Authentication Required"));
    ASSERT_NE(challenge, 0u) << "no password asked; windows: " << windowTitles().join(u", ").toStdString();
    m_display.focus(challenge);
    type(kPassword);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Export to File"), folder))
        << "no folder dialog; windows: " << windowTitles().join(u", ").toStdString();
    const QString exported = folder + QStringLiteral("/passport scan.png");
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(exported); })) << "nothing was exported";
    screenshot(QStringLiteral("attachment-exported"));

    // The list (Alt+L) shows it selected; F2 renames it in place, keeping the extension.
    mainWindow();
    ASSERT_TRUE(keysAndWait({QStringLiteral("alt+l")}));
    QRect row;
    ASSERT_TRUE(waitUntil([&] {
        row = areaOfColour(window, kSelectedRowColour, detailPane(window, m_display));
        return !row.isEmpty();
    })) << "the list shows no selected row";
    screenshot(QStringLiteral("attachment-list"));
    // On the modified date: a click on a selected name would rename it as well.
    click(window, row.right() - 10, row.center().y());
    key(QStringLiteral("F2"));
    type(QStringLiteral("passport"));
    ASSERT_TRUE(keysAndWait({QStringLiteral("Return")}));
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));

    // Out of edit mode a click selects it and Return opens it in its viewer; Escape closes that.
    const auto viewerOpen = [&] {
        const QStringList titles = windowTitles();
        return std::any_of(titles.begin(), titles.end(),
                           [](const QString& title) { return title.startsWith(u"passport.png"); });
    };
    click(window, row.right() - 10, row.center().y());
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil(viewerOpen)) << "no viewer; windows: " << windowTitles().join(u", ").toStdString();
    screenshot(QStringLiteral("attachment-viewer"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !viewerOpen(); })) << "Escape left the viewer open";
    ASSERT_TRUE(quit());

    QFile original(source);
    QFile copy(exported);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    EXPECT_EQ(copy.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);

    VaultReader vault(kPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_EQ(vault.attachmentNames(kSampleEntry), QStringList{QStringLiteral("passport.png")});
}

} // namespace
} // namespace rr::e2e
