// What reaches the running program from a second start, and a start that cannot serve: seen and
// answered as a user would.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcessEnvironment>

#include <algorithm>
#include <unistd.h>

namespace rr::e2e {
namespace {

const QString kMasterPassword = QStringLiteral("Second Start 1");
const QString kAlertTitle = QStringLiteral("Rurureru");

class SecondStart : public UserSession {
  protected:
    bool ended(QProcess& process)
    {
        return waitUntil([&] { return process.state() == QProcess::NotRunning; });
    }
    // The process's alert: its windows titled as the application, the smallest of them (the main
    // window has that title too). 0 when there is none, or not beside the main window.
    WindowId alertOf(qint64 pid, bool besideMainWindow, WindowId notThis = 0)
    {
        WindowId found = 0;
        waitUntil([&] {
            QList<WindowId> titled;
            for (WindowId window : m_display.windowsOf(pid))
                if (window != notThis && m_display.title(window) == kAlertTitle && m_display.geometry(window))
                    titled << window;
            if (titled.size() < (besideMainWindow ? 2 : 1))
                return false;
            found = *std::min_element(titled.begin(), titled.end(), [&](WindowId a, WindowId b) {
                return m_display.geometry(a)->width * m_display.geometry(a)->height <
                       m_display.geometry(b)->width * m_display.geometry(b)->height;
            });
            return true;
        });
        return found;
    }
    void answer(WindowId alert)
    {
        m_display.focus(alert);
        key(QStringLiteral("Return"));
    }
    QString syncKeyFile()
    {
        const QString path = home() + QStringLiteral("/device.synckey");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a real key\n");
        return path;
    }
};

TEST_F(SecondStart, ASyncKeyFileOpenedWhileUnlockedAndAQuitMeanwhileLeaveTheVaultIntact)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    const QString key = syncKeyFile();
    // The flow's window is titled after its import page.
    const QString importTitle = QStringLiteral("Import Sync Key");
    const auto importWindows = [&] { return int(windowTitles().count(importTitle)); };

    // Opened from the file manager: the second start hands it over and ends, the import window
    // stays.
    auto second = startAgain({key});
    ASSERT_TRUE(ended(*second));
    EXPECT_EQ(second->exitCode(), 0);
    ASSERT_TRUE(waitForWindow(importTitle)) << windowTitles().join(u", ").toStdString();
    screenshot(QStringLiteral("synckey-import-window"));
    EXPECT_TRUE(showsVault(mainWindow()));

    // Opened three times more, then a quit handed in: one import window, and the quit is taken.
    for (int i = 0; i < 3; ++i) {
        second = startAgain({key});
        ASSERT_TRUE(ended(*second));
    }
    ASSERT_TRUE(waitUntil([&] { return importWindows() == 1; }));
    QLocalSocket channel;
    channel.connectToServer(home() + QStringLiteral("/run/Rurureru.socket"));
    ASSERT_TRUE(channel.waitForConnected(kPatienceMs));
    channel.write("{\"kind\":\"quit\",\"value\":\"\"}\n");
    ASSERT_TRUE(waitUntil([&] { return channel.canReadLine() || channel.waitForReadyRead(100); }));
    EXPECT_EQ(channel.readLine(), QByteArray("ok\n"));
    channel.disconnectFromServer();
    ASSERT_TRUE(waitForExit()) << standardError().toStdString();
    EXPECT_FALSE(standardError().contains(QStringLiteral("AddressSanitizer")));

    VaultReader vault(kMasterPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_FALSE(vault.categoryIcons().isEmpty()) << "the vault's categories are all there";
    EXPECT_TRUE(vault.syncKey().isEmpty()) << "a file nobody decrypted stores nothing";
}

TEST_F(SecondStart, ARuntimeFolderOfAnotherUserIsRefusedWithAMessage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder another user's takes root";
    // Left in place by another user: owned by nobody, open to all.
    const QString runtime = home() + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkdir(runtime));
    ASSERT_EQ(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
    ASSERT_TRUE(QFile::setPermissions(runtime, QFileDevice::Permissions(0x7777)));

    ASSERT_TRUE(start());
    const WindowId alert = alertOf(programId(), false);
    ASSERT_NE(alert, 0u) << standardError().toStdString();
    screenshot(QStringLiteral("runtime-folder-refused"));
    answer(alert);
    ASSERT_TRUE(waitUntil([&] { return !isRunning(); }));
    EXPECT_EQ(exitCode(), 1);
    EXPECT_TRUE(standardError().contains(QStringLiteral("It belongs to another user.")))
        << standardError().toStdString();
    EXPECT_TRUE(QDir(runtime).isEmpty()) << "nothing of this user's is put there";
}

TEST_F(SecondStart, AnAddressOver64KiBIsRefusedWithAMessage)
{
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kMasterPassword));
    auto second = startAgain({QStringLiteral("rurureru://authorized?code=") + QString(70 * 1024, 'a')});
    const WindowId alert = alertOf(second->processId(), false);
    ASSERT_NE(alert, 0u);
    screenshot(QStringLiteral("address-too-long"));
    answer(alert);
    ASSERT_TRUE(ended(*second));
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->readAllStandardError().contains("The address is too long to open."));
    EXPECT_TRUE(isRunning());
    ASSERT_TRUE(quit());
}

} // namespace
} // namespace rr::e2e
