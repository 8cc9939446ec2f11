// Two devices get one sync key through the windows a user sees: the first creates a key in
// "Setup Sync Key" and shows it in "Add a Device"; the second scans those two codes (its camera
// is a folder the test puts the first window's picture in), opens them with the first device's
// master password, and the next folder syncs carry an entry across. Deleting the key asks first
// and keeps the entries.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace rr::e2e {
namespace {

const QString kPasswordA = QStringLiteral("First Device Master 7");
const QString kPasswordB = QStringLiteral("Second Device Master 8");
const QString kMarker = QStringLiteral("Harbour Gate 4471");
constexpr QRgb kButtonColour = 0xff1f6fe5;

class SyncKeySetup : public UserSession {
  protected:
    void SetUp() override
    {
        UserSession::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_TRUE(m_camera.isValid());
    }

    QStringList folderSettings() const
    {
        return {QStringLiteral("QKSyncTypePreferenceKey=QKSyncTypeLocalFolder"),
                QStringLiteral("QKSyncLocalFolderBookmarkDataKey=") + m_folder.path()};
    }

    // The Sync menu with the keyboard: Alt+S, then the item's mnemonic.
    void syncMenu(const QString& mnemonic)
    {
        m_display.focus(mainWindow());
        key(QStringLiteral("alt+s"));
        key(mnemonic);
    }

    // The set-up window names itself after the page it shows.
    WindowId waitForPage(const QString& title, const QString& shot = {})
    {
        const WindowId window = waitForWindow(title);
        if (window != 0u) {
            m_display.focus(window);
            waitUntilSettled(window);
            if (!shot.isEmpty())
                screenshot(shot);
        }
        return window;
    }

    // The pages' large buttons, in their order from the top; the blue area spans those shown
    // (and a check mark above them). One button is the lowest blue.
    bool clickButton(WindowId window, int index = 0, int count = 1)
    {
        const QRect blue = areaOfColour(window, kButtonColour);
        if (blue.isEmpty())
            return false;
        const int row = blue.height() / count;
        click(window, blue.center().x(), count == 1 ? blue.bottom() - 8 : blue.top() + row * index + row / 2);
        return true;
    }

    QByteArray folderMetadata() const
    {
        QFile file(m_folder.path() + QStringLiteral("/Rurureru/shards/rurureru-metadata.db"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void syncFromToolbar()
    {
        const QByteArray before = folderMetadata();
        m_display.focus(mainWindow());
        key(QStringLiteral("ctrl+alt+s"));
        ASSERT_TRUE(waitUntil([&] { return folderMetadata() != before; }, 3 * kPatienceMs) &&
                    waitForNoWindow(QStringLiteral("Sync"), 3 * kPatienceMs))
            << "the sync did not complete; windows: " << windowTitles().join(u", ").toStdString();
        ASSERT_TRUE(waitUntilSettled(mainWindow()));
    }

    void addEntry(const QString& name)
    {
        const WindowId window = mainWindow();
        const QRect selected = areaOfColour(window, kSelectedRowColour, sourceList(window));
        ASSERT_FALSE(selected.isEmpty()) << "no category is selected";
        click(window, selected.center().x(), selected.center().y());
        ASSERT_TRUE(keysAndWait({QStringLiteral("Down")}));
        ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+n")}));
        const QImage unnamed = look(window);
        type(name);
        ASSERT_TRUE(waitForChange(window, unnamed, 0.0001)) << "the name did not show";
        ASSERT_TRUE(keysAndWait({QStringLiteral("ctrl+e")}));
    }

    QTemporaryDir m_folder;
    QTemporaryDir m_camera;
};

TEST_F(SyncKeySetup, ASecondDeviceJoinsByScanningTheCodesOfTheFirst)
{
    // Device A makes a new key.
    ASSERT_TRUE(start(folderSettings()));
    ASSERT_TRUE(createVault(kPasswordA));
    syncMenu(QStringLiteral("k"));
    WindowId setup = waitForPage(QStringLiteral("Setup Your Sync Key"), QStringLiteral("setup-landing"));
    ASSERT_NE(setup, 0u) << "windows: " << windowTitles().join(u", ").toStdString();
    // The second choice makes a new key.
    const QImage choices = look(setup);
    ASSERT_TRUE(clickButton(setup, 1, 2));
    ASSERT_TRUE(waitForChange(setup, choices, 0.01)) << "no new key";
    ASSERT_TRUE(waitUntilSettled(setup));
    screenshot(QStringLiteral("setup-new-key"));
    const QImage newKey = look(setup);
    ASSERT_TRUE(clickButton(setup)); // Next
    // The backup of the new key is offered first: Not Now.
    ASSERT_TRUE(waitForChange(setup, newKey, 0.01)) << "no backup offer";
    ASSERT_TRUE(waitUntilSettled(setup));
    screenshot(QStringLiteral("setup-backup-offer"));
    m_display.focus(setup);
    key(QStringLiteral("alt+n"));
    ASSERT_NE(waitForPage(QStringLiteral("Sync Key Setup Complete"), QStringLiteral("setup-complete")), 0u);
    ASSERT_TRUE(clickButton(setup)); // Done
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Sync Key Setup Complete")));
    addEntry(kMarker);
    syncFromToolbar();

    // The key as two codes; their picture is what the second device's camera sees.
    syncMenu(QStringLiteral("a"));
    const WindowId codes = waitForWindow(QStringLiteral("Add a Device"));
    ASSERT_NE(codes, 0u) << "windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntil([&] {
        waitUntilSettled(codes);
        return !areaOfColour(codes, qRgb(0, 0, 0)).isEmpty();
    })) << "no codes shown";
    screenshot(QStringLiteral("add-a-device"));
    const QImage picture = look(codes);

    // Device B joins: its first Sync asks for a key ("I Have a Sync Key", then the camera).
    switchInstance();
    setProgramEnvironment(QStringLiteral("RURURERU_CAMERA_FRAMES_DIR"), m_camera.path());
    ASSERT_TRUE(start(folderSettings()));
    ASSERT_TRUE(createVault(kPasswordB));
    const QByteArray beforeB = folderMetadata();
    m_display.focus(mainWindow());
    key(QStringLiteral("ctrl+alt+s"));
    setup = waitForPage(QStringLiteral("Setup Your Sync Key"));
    ASSERT_NE(setup, 0u);
    ASSERT_TRUE(clickButton(setup, 0, 2));
    ASSERT_NE(waitForPage(QStringLiteral("Import Sync Key"), QStringLiteral("import-landing")), 0u);
    // The camera page and the password page keep the window's title; the camera's blue box is
    // the largest blue area on them.
    const auto blueHeight = [&] { return areaOfColour(setup, kButtonColour).height(); };
    // Scan QR Codes, the first of Scan, Enter Word List and Import Sync Key File.
    ASSERT_TRUE(clickButton(setup, 0, 3));
    ASSERT_TRUE(waitUntil([&] { return blueHeight() > 200; })) << "no camera page";
    ASSERT_TRUE(waitUntilSettled(setup));
    screenshot(QStringLiteral("scan-waiting"));
    ASSERT_TRUE(picture.save(m_camera.path() + QStringLiteral("/frame.png")));
    ASSERT_TRUE(waitUntil([&] { return blueHeight() > 0 && blueHeight() < 100; }, 3 * kPatienceMs))
        << "the codes were not read";
    const WindowId decrypt = setup;
    ASSERT_TRUE(waitUntilSettled(decrypt));
    screenshot(QStringLiteral("decrypt-page"));

    // Its own password does not open the other device's key.
    const QImage empty = look(decrypt);
    type(kPasswordB);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitForChange(decrypt, empty, 0.001));
    ASSERT_TRUE(waitUntilSettled(decrypt, 3 * kPatienceMs));
    screenshot(QStringLiteral("decrypt-wrong-password"));
    EXPECT_TRUE(windowTitles().contains(QStringLiteral("Import Sync Key"))) << "the page went on";
    key(QStringLiteral("ctrl+a"));
    type(kPasswordA);
    key(QStringLiteral("Return"));
    ASSERT_NE(waitForPage(QStringLiteral("Sync Key Captured"), QStringLiteral("setup-captured")), 0u)
        << "windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(clickButton(setup)); // Done
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Sync Key Captured")));

    // The sync it was asked for follows; with one key, the folder carries A's entry to B.
    ASSERT_TRUE(waitUntil([&] { return folderMetadata() != beforeB; }, 3 * kPatienceMs) &&
                waitForNoWindow(QStringLiteral("Sync"), 3 * kPatienceMs))
        << "no sync after the set-up; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(quit());
    {
        VaultReader vault(kPasswordB);
        ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
        EXPECT_TRUE(vault.entryNames().contains(kMarker)) << vault.entryNames().join(u'|').toStdString();
    }

    // Back on A: deleting the key asks first; then Add a Device is gone with it.
    switchInstance();
    syncMenu(QStringLiteral("l"));
    ASSERT_TRUE(waitUntil([&] { return windowTitles().count(QStringLiteral("Rurureru")) >= 2; }))
        << "no confirmation; windows: " << windowTitles().join(u", ").toStdString();
    screenshot(QStringLiteral("delete-sync-key"));
    key(QStringLiteral("Return")); // "Delete Sync Key", the first button
    ASSERT_TRUE(waitUntil([&] { return windowTitles().count(QStringLiteral("Rurureru")) < 2; }));
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Add a Device")));
    ASSERT_TRUE(quit());
    VaultReader vault(kPasswordA);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_FALSE(vault.hasSyncKey());
    EXPECT_TRUE(vault.entryNames().contains(kMarker)) << "the entries stay";
}

} // namespace
} // namespace rr::e2e
