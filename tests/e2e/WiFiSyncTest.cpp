// Desktop WiFi, as a user meets it: Desktop WiFi chosen in the Sync tab starts the listener and
// its status; a device (our peer program, over loopback) syncs against it, and the entries made
// on each side arrive on the other, the desktop's list showing the device's without a restart;
// the status line tells the device's sync; a device with another sync key is refused with the
// alert that offers the sync-key windows, and no record moves.
#include "tests/e2e/SyncUserSession.h"

#include <QProcess>
#include <QTcpServer>

namespace rr::e2e {
namespace {

const QString kPasswordDesk = QStringLiteral("Desk Master Password 3");
const QString kPasswordPhone = QStringLiteral("Phone Master Password 4");

class WiFiSync : public SyncUserSession {
  protected:
    void SetUp() override
    {
        SyncUserSession::SetUp();
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        m_port = probe.serverPort();
    }

    // The device's sync, as the peer program runs it; answers its exit status.
    int syncDevice(const QString& vault, const QString& password)
    {
        QProcess peer;
        peer.start(QStringLiteral(RR_WIFI_PEER),
                   {QStringLiteral("--vault"), vault, QStringLiteral("--port"), QString::number(m_port),
                    QStringLiteral("--name"), QStringLiteral("Pocket Phone")});
        if (!peer.waitForStarted())
            return -1;
        peer.write((password + QLatin1Char('\n')).toUtf8());
        peer.closeWriteChannel();
        // The desktop's sheet may come and go between two looks; photographed when seen.
        if (!m_sheetShot.isEmpty() && waitForWindow(QStringLiteral("Sync"), 3000) != 0u) {
            screenshot(m_sheetShot);
            m_sheetShot.clear();
        }
        waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 3 * kPatienceMs);
        m_peerOutput = QString::fromUtf8(peer.readAllStandardOutput() + peer.readAllStandardError());
        return peer.exitStatus() == QProcess::NormalExit ? peer.exitCode() : -1;
    }
    // The device's vault, read in its own home.
    QStringList deviceEntries()
    {
        switchInstance();
        const QStringList names = entryNames(kPasswordPhone);
        switchInstance();
        return names;
    }

    quint16 m_port = 0;
    QString m_sheetShot;
    QString m_peerOutput;
};

TEST_F(WiFiSync, ADeviceSyncsWithTheListenerChosenInTheSyncTab)
{
    const QString markerDesk = QStringLiteral("Desk Drawer 4471");
    const QString markerPhone = QStringLiteral("Pocket Note 9265");

    // The device's vault: its own first-run setup, the shared sync key, one record of its own.
    switchInstance();
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPasswordPhone));
    ASSERT_TRUE(quit());
    const QString deviceVault = vaultPath();
    {
        VaultReader vault(kPasswordPhone);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        ASSERT_TRUE(vault.setSyncKey(m_syncKey));
        ASSERT_TRUE(vault.addImageRecord(markerPhone, QStringLiteral("pocket.png"), QByteArray("png")));
    }
    switchInstance();

    // The desktop: Desktop WiFi chosen in the Sync tab.
    newKeyedVault(kPasswordDesk, {QStringLiteral("QKWiFiSyncPortKey=%1").arg(m_port)});
    addEntry(markerDesk);
    const WindowId preferences = openSyncTab();
    ASSERT_NE(preferences, 0u) << "the Sync tab did not open";
    QImage tab = look(preferences);
    chooseSyncService(preferences, QStringLiteral("Des"));
    ASSERT_TRUE(waitForChange(preferences, tab, 0.0005)) << "no listener status showed";
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("wifi-sync-tab"));

    // The device syncs; the status line then tells of it.
    tab = look(preferences);
    m_sheetShot = QStringLiteral("wifi-sync-sheet");
    ASSERT_EQ(syncDevice(deviceVault, kPasswordPhone), 0) << m_peerOutput.toStdString();
    EXPECT_TRUE(m_peerOutput.contains(QStringLiteral("changes received"))) << m_peerOutput.toStdString();
    ASSERT_TRUE(waitForChange(preferences, tab, 0.0005)) << "the status did not change after the sync";
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Sync"), 3 * kPatienceMs));
    ASSERT_TRUE(waitUntilSettled(preferences));
    screenshot(QStringLiteral("wifi-status-after-sync"));
    m_display.focus(preferences);
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Preferences")));
    EXPECT_TRUE(listShowsEntry(markerPhone)) << "the device's record is not listed";
    EXPECT_TRUE(deviceEntries().contains(markerDesk)) << "the desktop's entry did not reach the device";

    // A device with another key: refused before any record moves, with the sync-key alert.
    switchInstance();
    {
        VaultReader vault(kPasswordPhone);
        ASSERT_TRUE(vault.isOpen());
        ASSERT_TRUE(vault.setSyncKey(QByteArray(32, 'k')));
        ASSERT_TRUE(vault.addImageRecord(QStringLiteral("Stranger 5150"), QStringLiteral("s.png"), "png"));
    }
    switchInstance();
    EXPECT_EQ(syncDevice(deviceVault, kPasswordPhone), 37) << m_peerOutput.toStdString();
    ASSERT_TRUE(waitForAlert(3 * kPatienceMs)) << "the refusal was not shown";
    screenshot(QStringLiteral("wifi-wrong-key"));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForNoAlert());
    EXPECT_FALSE(listShowsEntry(QStringLiteral("Stranger 5150")));

    // The listener serves the next device with the key again.
    switchInstance();
    {
        VaultReader vault(kPasswordPhone);
        ASSERT_TRUE(vault.isOpen());
        ASSERT_TRUE(vault.setSyncKey(m_syncKey));
    }
    switchInstance();
    EXPECT_EQ(syncDevice(deviceVault, kPasswordPhone), 0) << m_peerOutput.toStdString();
    ASSERT_TRUE(waitUntilSettled(mainWindow()));
    EXPECT_TRUE(listShowsEntry(QStringLiteral("Stranger 5150")));
    ASSERT_TRUE(quit());
    const QStringList desk = entryNames(kPasswordDesk);
    EXPECT_EQ(desk, deviceEntries());
}

} // namespace
} // namespace rr::e2e
