#pragma once

#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QRandomGenerator>

namespace rr::e2e {

// Two devices' vaults that share one sync key, as the sync-key set-up would store it, and what a
// user does with their entries to see a sync arrive.
class SyncSession : public UserSession {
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

    QByteArray m_syncKey;
};

} // namespace rr::e2e
