// Import and export as a user does them: File > Import > CSV File… through the file dialog puts
// the file's records into the vault; File > Export > All Entries…, confirmed and authorized,
// writes them to the file named in the save dialog.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QFile>
#include <QProcess>

namespace rr::e2e {
namespace {

const QString kPassword = QStringLiteral("Import Master 4");

class ImportExport : public UserSession {
  protected:
    // File > Import or Export (three and four steps down), then an item of that submenu (its
    // first item is active when it opens).
    void openFileSubmenuItem(int submenu, int item)
    {
        mainWindow();
        key(QStringLiteral("alt+f"));
        for (int i = 0; i < submenu; ++i)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Right"));
        for (int i = 0; i < item; ++i)
            key(QStringLiteral("Down"));
        key(QStringLiteral("Return"));
    }

    QStringList entryNames()
    {
        VaultReader vault(kPassword);
        return vault.isOpen() ? vault.entryNames() : QStringList{QStringLiteral("(vault did not open)")};
    }
};

TEST_F(ImportExport, ACSVFileChosenInTheDialogIsImportedAndTheVaultExported)
{
    const QString csv = home() + QStringLiteral("/bank.csv");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Category,Entry,Password\nBanking,Savings Account,pw-one\nBanking,Credit Card,pw-two\n");
    }
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));

    openFileSubmenuItem(3, 1); // Import > CSV File…
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Choose CSV"), csv))
        << "no open dialog; windows: " << windowTitles().join(u", ").toStdString();
    // The import sheet waits with "Import completed" until OK (its default button) is pressed.
    const WindowId sheet = waitForWindow(QStringLiteral("Import"));
    ASSERT_NE(sheet, 0u) << "no import sheet; windows: " << windowTitles().join(u", ").toStdString();
    // OK (the default once shown) closes it only after the import has completed.
    ASSERT_TRUE(waitUntil([&] {
        m_display.focus(sheet);
        key(QStringLiteral("Return"));
        return !windowTitles().contains(QStringLiteral("Import"));
    })) << "the import did not complete";
    // The export follows in the same window: the sheet gave the keyboard back to it.
    const QString exported = home() + QStringLiteral("/everything.csv");
    screenshot(QStringLiteral("import-completed"));
    openFileSubmenuItem(4, 0); // Export > All Entries…
    // The confirmation's buttons: Cancel (pressed by Return), then Export.
    const WindowId window = mainWindow();
    WindowId confirmation = 0;
    ASSERT_TRUE(waitUntil([&] {
        for (WindowId shown : m_display.windowsOf(programId()))
            if (shown != window && m_display.title(shown) == QStringLiteral("Rurureru"))
                confirmation = shown;
        return confirmation != 0;
    })) << "no confirmation; windows: "
        << windowTitles().join(u", ").toStdString();
    m_display.focus(confirmation);
    key(QStringLiteral("Tab"));
    key(QStringLiteral("space"));
    const WindowId challenge = waitForWindow(QStringLiteral("Authentication Required"));
    ASSERT_NE(challenge, 0u) << "no password asked; windows: " << windowTitles().join(u", ").toStdString();
    m_display.focus(challenge);
    type(kPassword);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Export"), exported))
        << "no save dialog; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(exported); })) << "nothing was exported";
    screenshot(QStringLiteral("export-completed"));
    key(QStringLiteral("Return")); // the progress sheet's OK
    ASSERT_TRUE(quit());
    EXPECT_TRUE(entryNames().contains(QStringLiteral("Savings Account")));
    EXPECT_TRUE(entryNames().contains(QStringLiteral("Credit Card")));

    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("Entry,\"Entry Icon\",Category")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains("\"Savings Account\",,Banking,,0")) << text.left(400).toStdString();
    EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// The screen locks while a large import runs: the vault locks once the import has committed
// (never under it), and the vault left behind holds every imported record.
TEST_F(ImportExport, AScreenLockDuringALargeImportLocksAfterItAndKeepsEveryRecord)
{
    constexpr int kRows = 20000;
    const QString csv = home() + QStringLiteral("/many.csv");
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Category,Entry,Password\n");
        for (int row = 0; row < kRows; ++row)
            file.write(QStringLiteral("Bulk,Row %1,pw-%1\n").arg(row, 5, 10, QLatin1Char('0')).toUtf8());
    }
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));
    const WindowId window = mainWindow();

    openFileSubmenuItem(3, 1); // Import > CSV File…
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Choose CSV"), csv))
        << "no open dialog; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_NE(waitForWindow(QStringLiteral("Import")), 0u)
        << "no import sheet; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(sendScreenLocked());
    ASSERT_TRUE(waitForNoWindow(QStringLiteral("Import"), 4 * kPatienceMs)) << "the import sheet stayed";
    ASSERT_TRUE(waitUntil([&] { return !showsVault(window); })) << "the vault did not lock";
    screenshot(QStringLiteral("locked-after-import"));

    ASSERT_TRUE(quit());
    const QStringList names = entryNames();
    EXPECT_EQ(names.filter(QStringLiteral("Row ")).size(), kRows);
}

} // namespace
} // namespace rr::e2e
