// Backups as a user uses them: a backup made from the File menu, a record deleted, the backup
// restored, and the record back once the vault is unlocked again.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QDir>

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("Backup Master 3");
const QString kNote = QStringLiteral("Welcome to Rurureru!");
const QString kSheetTitle = QStringLiteral("Backups");

class Backups : public UserSession {
  protected:
    QStringList backupFiles() const
    {
        return QDir(home() + QStringLiteral("/data/Rurureru/Skein/Backups"))
            .entryList({QStringLiteral("*.db")});
    }

    // File > Backups…, the menu's fourth item from the end.
    WindowId openBackups()
    {
        mainWindow();
        key(QStringLiteral("alt+f"));
        for (int i = 0; i < 4; ++i)
            key(QStringLiteral("Up"));
        key(QStringLiteral("Return"));
        const WindowId sheet = waitForWindow(kSheetTitle);
        if (sheet)
            m_display.focus(sheet);
        return sheet;
    }

    QStringList entryNames()
    {
        VaultReader vault(kPassword);
        return vault.isOpen() ? vault.entryNames() : QStringList{QStringLiteral("(vault did not open)")};
    }
};

TEST_F(Backups, ARestoredBackupBringsBackADeletedRecord)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));

    // The sheet opens with the list focused; Tab reaches Backup, Return then closes with Done.
    WindowId sheet = openBackups();
    ASSERT_NE(sheet, 0u) << "no backups sheet; windows: " << windowTitles().join(u", ").toStdString();
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return backupFiles().size() == 1; })) << "no backup file was made";
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(kSheetTitle));

    // The note found by search, deleted with its confirmation.
    const WindowId window = mainWindow();
    QImage before = look(window);
    key(QStringLiteral("ctrl+f"));
    type(kNote);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(window, before, 0.0005));
    ASSERT_TRUE(waitUntilSettled(window));
    const QStringList withoutAlert = windowTitles();
    key(QStringLiteral("Delete"));
    ASSERT_TRUE(waitUntil([&] { return windowTitles() != withoutAlert; }))
        << "no confirmation; windows: " << windowTitles().join(u", ").toStdString();
    // Cancel is the alert's default; Shift+Tab reaches Delete Entry.
    key(QStringLiteral("shift+Tab"));
    key(QStringLiteral("space"));
    ASSERT_TRUE(waitUntil([&] { return !entryNames().contains(kNote); })) << "the note was not deleted";

    // The backup selected in the list (Home), Revert pressed and confirmed.
    sheet = openBackups();
    ASSERT_NE(sheet, 0u);
    const std::optional<WindowGeometry> frame = m_display.geometry(sheet);
    ASSERT_TRUE(frame.has_value());
    click(sheet, frame->width / 2, frame->height / 2);
    key(QStringLiteral("Home"));
    // Revert, the third button of the row along the sheet's bottom edge.
    click(sheet, 221, frame->height - 22);
    const QStringList withoutConfirmation = windowTitles();
    ASSERT_TRUE(waitUntil([&] { return windowTitles() != withoutConfirmation; })) << "no revert confirmation";
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoWindow(kSheetTitle)) << "windows: " << windowTitles().join(u", ").toStdString();

    // The revert locks the vault; the backup's password opens it with the note back.
    ASSERT_TRUE(unlock(kPassword));
    EXPECT_TRUE(entryNames().contains(kNote));
    EXPECT_EQ(backupFiles().size(), 2) << "the vault before the revert is kept as a backup";
    ASSERT_TRUE(quit());
    EXPECT_TRUE(entryNames().contains(kNote));
}

} // namespace
} // namespace rr::e2e
