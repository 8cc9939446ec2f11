#pragma once

// What the end-to-end tests of sync share: vaults that hold one sync key, alerts, and entries
// made and found through the main window.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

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

    // Alerts carry the application's name, as the main window does.
    bool waitForAlert(int timeoutMs = kPatienceMs)
    {
        return waitUntil([&] { return windowTitles().count(kAppName) >= 2; }, timeoutMs);
    }
    bool waitForNoAlert(int timeoutMs = kPatienceMs)
    {
        return waitUntil([&] { return windowTitles().count(kAppName) < 2; }, timeoutMs);
    }

    // A new entry of the Passwords category named by typing, edit mode left.
    void addEntry(const QString& name)
    {
        const WindowId window = mainWindow();
        const QRect selected = areaOfColour(window, kSelectedRowColour, sourceList(window));
        ASSERT_FALSE(selected.isEmpty()) << "no category is selected";
        // A new vault lists Notes, then Passwords.
        click(window, selected.center().x(), selected.center().y());
        ASSERT_TRUE(keysAndWait({QStringLiteral("Down")}));
        ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+n")}));
        const QImage unnamed = look(window);
        type(name);
        ASSERT_TRUE(waitForChange(window, unnamed, 0.0001)) << "the name did not show";
        ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    }

    // Searched for by name, the entry is among the results: the entry list shows a selected row.
    bool listShowsEntry(const QString& name)
    {
        const WindowId window = mainWindow();
        const QImage before = look(window);
        key(QStringLiteral("ctrl+f"));
        if (!waitForChange(window, before, 0.00001))
            return false;
        key(QStringLiteral("ctrl+a"));
        type(name);
        key(QStringLiteral("Return"));
        waitUntilSettled(window);
        const std::optional<WindowGeometry> frame = m_display.geometry(window);
        const QRect entryList =
            frame ? QRect(frame->width / 5 + 5, frame->height / 6, frame->width / 4, frame->height / 2)
                  : QRect();
        const bool listed = !areaOfColour(window, kSelectedRowColour, entryList).isEmpty();
        // A cleared search ends it: the lists show what they showed before.
        key(QStringLiteral("ctrl+f"));
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("BackSpace"));
        key(QStringLiteral("Return"));
        waitUntil([&] { return showsVault(window); }, 10000);
        waitUntilSettled(window);
        return listed;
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
        if (!waitForChange(preferences, before, 0.01))
            return 0u;
        waitUntilSettled(preferences);
        return preferences;
    }
    // The service pop-up: Home, then Down to the service at that place of the list.
    void chooseSyncService(WindowId preferences, int index)
    {
        const std::optional<WindowGeometry> frame = m_display.geometry(preferences);
        ASSERT_TRUE(frame.has_value());
        click(preferences, frame->width / 2, 45);
        key(QStringLiteral("Home"));
        for (int down = 0; down < index; ++down)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
        ASSERT_TRUE(waitUntilSettled(preferences));
    }

    QByteArray m_syncKey;
};

} // namespace rr::e2e
