#pragma once

// What the end-to-end tests of sync share: vaults that hold one sync key, alerts, and entries
// made and found through the main window.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "tests/support/CloudServerProcess.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace rr::e2e {

inline const QString kAppName = QStringLiteral("Rurureru");

class SyncUserSession : public UserSession {
  protected:
    void SetUp() override
    {
        UserSession::SetUp();
        m_syncKey.resize(32);
        for (char& byte : m_syncKey)
            byte = char(QRandomGenerator::system()->generate());
    }

    // A new vault under the current home that holds the shared sync key, unlocked again.
    void newKeyedVault(const QString& password, const QStringList& settings = {})
    {
        ASSERT_TRUE(start(settings));
        ASSERT_TRUE(createVault(password)) << "first-run setup did not reach the main window";
        ASSERT_TRUE(quit());
        {
            VaultReader vault(password);
            ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
            ASSERT_TRUE(vault.setSyncKey(m_syncKey));
        }
        ASSERT_TRUE(start());
        ASSERT_TRUE(unlock(password));
    }

    // Where this home's program finds the cloud server, and that it trusts the server's
    // certificate; the cloud syncs by itself.
    QStringList cloudSettings(const test::CloudServerProcess& server, bool automaticSync = true)
    {
        const QString support = home() + QStringLiteral("/data/Rurureru");
        QDir().mkpath(support);
        QFile file(support + QStringLiteral("/CloudServerConfiguration.plist"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                  "<key>LCServerHostnameKey</key><string>localhost</string>"
                                  "<key>LCServerPortKey</key><integer>%1</integer></dict></plist>\n")
                       .arg(server.port())
                       .toUtf8());
        return {QStringLiteral("QKSyncTypePreferenceKey=QKSyncTypeQuorvat"),
                QStringLiteral("QVRurureruCloudCAFileKey=") + server.caFile(),
                QStringLiteral("QVBackgroundSyncShouldPushKey=") +
                    (automaticSync ? QStringLiteral("true") : QStringLiteral("false")),
                // Fetchling's welcome would cover the window these tests act on.
                QStringLiteral("QKDisplayGettingStartedWindowOnLaunchKey=false")};
    }

    // Alerts carry the application's name, as the main window does.
    bool waitForAlert(int timeoutMs = kPatienceMs)
    {
        return waitUntil([&] { return windowTitles().count(kAppName) >= 2; }, timeoutMs);
    }
    bool waitForNoAlert(int timeoutMs = kPatienceMs)
    {
        return waitUntil([&] { return windowTitles().count(kAppName) < 2; }, timeoutMs);
    }

    QStringList entryNames(const QString& password)
    {
        VaultReader vault(password);
        EXPECT_TRUE(vault.isOpen()) << vault.error().toStdString();
        return vault.entryNames();
    }

    // The preferences window on its Sync tab (0 when it did not open).
    WindowId openSyncTab()
    {
        m_display.focus(mainWindow());
        key(QStringLiteral("ctrl+comma"));
        const WindowId preferences = waitForWindow(QStringLiteral("Preferences"));
        if (preferences == 0u)
            return 0u;
        m_display.focus(preferences);
        waitUntilSettled(preferences);
        const QImage before = look(preferences);
        click(preferences, 84, 13); // the Sync tab, second along the top edge
        // The window opens again on the tab it showed last: then nothing changes.
        waitForChange(preferences, before, 0.01, 5000);
        waitUntilSettled(preferences);
        return preferences;
    }
    // The service pop-up, and the service by the first letters of its title.
    void chooseSyncService(WindowId preferences, const QString& titleStart)
    {
        const std::optional<WindowGeometry> frame = m_display.geometry(preferences);
        ASSERT_TRUE(frame.has_value());
        click(preferences, frame->width / 2, 45);
        key(QStringLiteral("Home"));
        type(titleStart);
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntilSettled(preferences));
    }

    // The browser the desktop opens links with, from the next start on: it notes each address
    // it is given, one a line, in the file answered.
    QString recordBrowsedAddresses()
    {
        const QString log = home() + QStringLiteral("/browser.log");
        const QString browser = home() + QStringLiteral("/browser");
        QFile script(browser);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + QFile::encodeName(log) + "'\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setProgramEnvironment(QStringLiteral("BROWSER"), browser);
        return log;
    }

    QByteArray m_syncKey;
};

// A user of the cloud: the reference server of this test on loopback, and an unlocked keyring of
// its own for the program's sign-in.
class CloudUserSession : public SyncUserSession {
  protected:
    void SetUp() override
    {
        SyncUserSession::SetUp();
        ASSERT_TRUE(m_server.isRunning()) << m_server.errors().toStdString();
        ASSERT_TRUE(test::PrivateSessionBus::shared().startKeyring());
        setProgramEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                              test::PrivateSessionBus::shared().address());
    }

    using SyncUserSession::cloudSettings;
    // The settings for this test's server, or another one.
    QStringList cloudSettings(const test::CloudServerProcess* server = nullptr, bool automaticSync = true)
    {
        return SyncUserSession::cloudSettings(server ? *server : m_server, automaticSync);
    }

    test::CloudServerProcess m_server{QStringLiteral(RR_CLOUD_SERVER)};
};

} // namespace rr::e2e
