// The sync-key backup as a user meets it: the reminder after login opens the backup window, the
// key is saved as a file, and a second device opens that file from the desktop and enters the
// master password of the first.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace rr::e2e {
namespace {

const QString kPasswordA = QStringLiteral("Backup Device A 1");
const QString kPasswordB = QStringLiteral("Backup Device B 2");
const QString kBackupTitle = QStringLiteral("Backup Sync Key");
const QString kImportTitle = QStringLiteral("Import Sync Key");

class SyncKeyBackup : public UserSession {
  protected:
    void SetUp() override
    {
        UserSession::SetUp();
        m_syncKey.resize(32);
        for (char& byte : m_syncKey)
            byte = char(QRandomGenerator::system()->generate());
    }

    void keep(const QString& shot, const QString& name)
    {
        const QString folder = QStringLiteral("/work/notes/shots/synckey-backup");
        if (QDir().mkpath(folder)) {
            QFile::remove(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
            QFile::copy(shot, folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    }

    QByteArray m_syncKey;
};

TEST_F(SyncKeyBackup, ReminderSavesTheKeyFileAndASecondDeviceImportsIt)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPasswordA));
    ASSERT_TRUE(quit());
    {
        VaultReader vault(kPasswordA);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        ASSERT_TRUE(vault.setSyncKey(m_syncKey));
    }
    // A reminder that fell due while the program was closed.
    ASSERT_TRUE(start({QStringLiteral("QKBackupSyncKeyReminderDateKey=2026-01-01T09:00:00")}));
    ASSERT_TRUE(unlock(kPasswordA));
    const WindowId backup = waitForWindow(kBackupTitle);
    ASSERT_TRUE(backup) << "the due reminder opens the backup window";
    ASSERT_TRUE(waitUntilSettled(backup));
    keep(screenshot(QStringLiteral("synckey-backup-landing")), QStringLiteral("backup-landing"));

    // "Save As File" by its mnemonic.
    m_display.focus(backup);
    ASSERT_TRUE(key(QStringLiteral("alt+s")));
    const QString file = home() + QStringLiteral("/Device A.synckey");
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Save As File"), file));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    ASSERT_TRUE(waitUntilSettled(backup));
    keep(screenshot(QStringLiteral("synckey-backup-saved")), QStringLiteral("backup-saved"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray contents = saved.readAll();
    EXPECT_EQ(contents.count('\n'), 1);
    EXPECT_FALSE(contents.contains(m_syncKey.toHex()));
    // Done closes the window.
    m_display.focus(backup);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(waitForNoWindow(kBackupTitle));
    ASSERT_TRUE(quit());

    switchInstance();
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPasswordB));
    auto opener = startAgain({file});
    const WindowId import = waitForWindow(kImportTitle);
    ASSERT_TRUE(import) << "opening the key file shows the import window";
    ASSERT_TRUE(waitUntilSettled(import));
    m_display.focus(import);
    // The master password of this device does not open the other's file.
    ASSERT_TRUE(type(kPasswordB));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    const QImage before = look(import);
    ASSERT_TRUE(waitForChange(import, before, 0.002, 60000));
    ASSERT_TRUE(waitUntilSettled(import));
    keep(screenshot(QStringLiteral("synckey-import-wrong-password")),
         QStringLiteral("import-wrong-password"));
    m_display.focus(import);
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(kPasswordA));
    const QImage wrong = look(import);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // The password entry gives way to the check mark.
    ASSERT_TRUE(waitForChange(import, wrong, 0.05, 60000));
    ASSERT_TRUE(waitUntilSettled(import));
    keep(screenshot(QStringLiteral("synckey-import-done")), QStringLiteral("import-done"));
    ASSERT_TRUE(quit());
    VaultReader vault(kPasswordB);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_EQ(vault.syncKey(), m_syncKey) << "the second device holds the first one's key";
}

} // namespace
} // namespace rr::e2e
