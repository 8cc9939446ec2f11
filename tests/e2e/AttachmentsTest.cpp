// Attachments as a user handles them: a file added to an entry through the file dialog on the
// Attachments tab, then exported from the list's context menu, after the master password was
// given again, into a folder chosen in the dialog, and opened in its viewer.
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
    picture.fill(QColor(0x2a, 0x9d, 0x8f));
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
    // The new attachment is selected in the list.
    QRect row;
    ASSERT_TRUE(waitUntil([&] {
        row = areaOfColour(window, kSelectedRowColour, detailPane(window, m_display));
        return !row.isEmpty();
    })) << "the attachment did not show";
    ASSERT_TRUE(waitUntilSettled(window));
    screenshot(QStringLiteral("attachment-added"));

    // Right click on it: Open, Copy, Export…
    click(window, row.center().x(), row.center().y(), 3);
    ASSERT_TRUE(waitUntil([&] { return m_display.windowsOf(programId()).size() > 1; }));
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
    ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));

    // Out of edit mode a click selects it and Return opens it in its viewer; Escape closes that.
    const auto viewerOpen = [&] {
        const QStringList titles = windowTitles();
        return std::any_of(titles.begin(), titles.end(),
                           [](const QString& title) { return title.startsWith(u"passport scan.png"); });
    };
    click(window, row.center().x(), row.center().y());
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
    EXPECT_EQ(vault.attachmentNames(kSampleEntry), QStringList{QStringLiteral("passport scan.png")});
}

} // namespace
} // namespace rr::e2e
