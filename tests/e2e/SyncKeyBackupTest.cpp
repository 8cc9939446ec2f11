// The sync-key backup as a user meets it: the reminder after login opens the backup window, the
// key is saved as a file, and a second device opens that file from the desktop and enters the
// master password of the first.
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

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

    // Device A: a vault with a sync key whose backup reminder fell due while the program was
    // closed, so that the login opens the backup window.
    void backupOnDeviceA(WindowId& backup)
    {
        ASSERT_TRUE(start());
        ASSERT_TRUE(createVault(kPasswordA));
        ASSERT_TRUE(quit());
        {
            VaultReader vault(kPasswordA);
            ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
            ASSERT_TRUE(vault.setSyncKey(m_syncKey));
        }
        ASSERT_TRUE(start({QStringLiteral("QKBackupSyncKeyReminderDateKey=2026-01-01T09:00:00")}));
        ASSERT_TRUE(unlock(kPasswordA));
        backup = waitForWindow(kBackupTitle);
        ASSERT_TRUE(backup) << "the due reminder opens the backup window";
        ASSERT_TRUE(waitUntilSettled(backup));
    }

    QByteArray m_syncKey;
};

TEST_F(SyncKeyBackup, ReminderSavesTheKeyFileAndASecondDeviceImportsIt)
{
    WindowId backup = 0;
    ASSERT_NO_FATAL_FAILURE(backupOnDeviceA(backup));
    screenshot(QStringLiteral("synckey-backup-landing"));

    // "Save As File" by its mnemonic.
    m_display.focus(backup);
    ASSERT_TRUE(key(QStringLiteral("alt+s")));
    const QString file = home() + QStringLiteral("/Device A.synckey");
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Save As File"), file));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(file); }));
    ASSERT_TRUE(waitUntilSettled(backup));
    screenshot(QStringLiteral("synckey-backup-saved"));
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
    screenshot(QStringLiteral("synckey-import-wrong-password"));
    m_display.focus(import);
    ASSERT_TRUE(key(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(type(kPasswordA));
    const QImage wrong = look(import);
    ASSERT_TRUE(key(QStringLiteral("Return")));
    // The password entry gives way to the check mark.
    ASSERT_TRUE(waitForChange(import, wrong, 0.05, 60000));
    ASSERT_TRUE(waitUntilSettled(import));
    screenshot(QStringLiteral("synckey-import-done"));
    ASSERT_TRUE(quit());
    VaultReader vault(kPasswordB);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_EQ(vault.syncKey(), m_syncKey) << "the second device holds the first one's key";
}

// The word list shown on one device, typed in on another.
TEST_F(SyncKeyBackup, WordsWrittenDownOnOneDeviceAreTypedInOnTheOther)
{
    WindowId backup = 0;
    ASSERT_NO_FATAL_FAILURE(backupOnDeviceA(backup));
    m_display.focus(backup);
    ASSERT_TRUE(key(QStringLiteral("alt+w")));
    const QImage landing = look(backup);
    ASSERT_TRUE(waitForChange(backup, landing));
    ASSERT_TRUE(waitUntilSettled(backup));
    screenshot(QStringLiteral("synckey-backup-words"));
    // "I Wrote It Down" has the focus and ends the backup.
    ASSERT_TRUE(key(QStringLiteral("space")));
    ASSERT_TRUE(waitForNoWindow(kBackupTitle));
    ASSERT_TRUE(quit());

    switchInstance();
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPasswordB));
    m_display.focus(mainWindow());
    ASSERT_TRUE(key(QStringLiteral("alt+s")));
    ASSERT_TRUE(key(QStringLiteral("k")));
    const WindowId setup = waitForWindow(QStringLiteral("Setup Your Sync Key"));
    ASSERT_TRUE(setup) << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(setup));
    // The first of its two big blue buttons: "I Have a Sync Key".
    const QRect choices = areaOfColour(setup, kDefaultButtonColour);
    ASSERT_FALSE(choices.isEmpty());
    click(setup, choices.center().x(), choices.top() + 8);
    const WindowId import = waitForWindow(QStringLiteral("Import Sync Key"));
    ASSERT_TRUE(import);
    ASSERT_TRUE(waitUntilSettled(import));
    // The middle one of three: "Enter Word List".
    QImage before = look(import);
    const QRect ways = areaOfColour(import, kDefaultButtonColour);
    ASSERT_FALSE(ways.isEmpty());
    click(import, ways.center().x(), ways.center().y());
    ASSERT_TRUE(waitForChange(import, before));
    ASSERT_TRUE(waitUntilSettled(import));
    const auto words = QVSessionSyncKeyHelper::wordListFromData(
        SecureBytes(reinterpret_cast<const uint8_t*>(m_syncKey.constData()), std::size_t(m_syncKey.size())));
    ASSERT_TRUE(words);
    for (const QStringList& line : *words) {
        for (const QString& word : line) {
            ASSERT_TRUE(type(word));
            ASSERT_TRUE(key(QStringLiteral("Return")));
        }
    }
    ASSERT_TRUE(waitUntilSettled(import));
    screenshot(QStringLiteral("synckey-words-entered"));
    before = look(import);
    ASSERT_TRUE(key(QStringLiteral("space"))); // Continue, which has the focus after the last word
    ASSERT_TRUE(waitForChange(import, before));
    ASSERT_TRUE(waitUntilSettled(import));
    screenshot(QStringLiteral("synckey-words-stored"));
    ASSERT_TRUE(quit());
    VaultReader vault(kPasswordB);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_EQ(vault.syncKey(), m_syncKey) << "the typed words give the first device's key";
}

} // namespace
} // namespace rr::e2e
