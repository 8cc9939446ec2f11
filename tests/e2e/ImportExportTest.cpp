// Import and export as a user does them: File > Import > CSV File… through the file dialog puts
// the file's records into the vault; File > Export > All Entries…, confirmed and authorized,
// writes them to the file named in the save dialog. A 1PUX archive whose document is too large
// is imported without it and the sheet says so; a Dashlane file that is not JSON is reported
// without a word of its text.
#include "tests/e2e/UserSession.h"
#include "tests/e2e/VaultReader.h"

#include <QFile>
#include <QProcess>
#include <zip.h>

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

    // A file in this test's home with these contents; its path, empty when it cannot be written.
    QString writeFile(const QString& name, const QByteArray& contents)
    {
        const QString path = home() + u'/' + name;
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() ? path : QString();
    }

    QStringList entryNames()
    {
        VaultReader vault(kPassword);
        return vault.isOpen() ? vault.entryNames() : QStringList{QStringLiteral("(vault did not open)")};
    }
};

TEST_F(ImportExport, ACSVFileChosenInTheDialogIsImportedAndTheVaultExported)
{
    const QString csv =
        writeFile(QStringLiteral("bank.csv"),
                  "Category,Entry,Password\nBanking,Savings Account,pw-one\nBanking,Credit Card,pw-two\n");
    ASSERT_FALSE(csv.isEmpty());
    // Where the sheets go is the window manager's to do, as on a desktop.
    ASSERT_TRUE(startWindowManager());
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
    const WindowId confirmation = alertOver(window);
    ASSERT_NE(confirmation, 0u) << "no confirmation; windows: " << windowTitles().join(u", ").toStdString();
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
    const WindowId completed = alertOver(window);
    ASSERT_NE(completed, 0u) << "no progress sheet; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(completed));
    expectPlacedOn(completed, window, "\"Export completed\"");
    screenshot(QStringLiteral("export-completed"));
    m_display.focus(completed);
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

// A zip archive of the members at the path; false when it cannot be written.
bool writeArchive(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& members)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return false;
    for (const auto& [name, contents] : members) {
        zip_source_t* source =
            zip_source_buffer(archive, contents.constData(), zip_uint64_t(contents.size()), 0);
        if (!source || zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

TEST_F(ImportExport, A1PUXDocumentTooLargeToAttachIsNamedWhenTheImportCompletes)
{
    const QString archive = home() + QStringLiteral("/export.1pux");
    const QByteArray item = R"({"uuid": "u1", "createdAt": 1, "updatedAt": 2, "state": "active",
        "categoryUuid": "006", "overview": {"title": "Passport scan", "subtitle": ""},
        "details": {"documentAttributes": {"fileName": "passport.pdf", "documentId": "d1"}}})";
    const QByteArray data =
        R"({"accounts": [{"attrs": {"name": "Ann"}, "vaults": [{"attrs": {"name": "Private"},
        "items": [)" +
        item + "]}]}]}";
    // Over the ten megabytes a document may have; zeros pack small.
    const QByteArray scan(10 * 1024 * 1024 + 1, '\0');
    ASSERT_TRUE(writeArchive(archive, {{"export.attributes", R"({"version": 3})"},
                                       {"export.data", data},
                                       {"files/d1__passport.pdf", scan}}));
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));

    openFileSubmenuItem(3, 3); // Import > 1Password 1PUX…
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Choose 1Password 1PUX"), archive))
        << "no open dialog; windows: " << windowTitles().join(u", ").toStdString();
    const WindowId sheet = waitForWindow(QStringLiteral("Import"));
    ASSERT_NE(sheet, 0u) << "no import sheet; windows: " << windowTitles().join(u", ").toStdString();
    // The sheet lists the document under the bar once the import has completed.
    ASSERT_TRUE(waitUntil([&] {
        return standardError().contains(QStringLiteral("The import left out 1 attachments"));
    })) << standardError().toStdString();
    ASSERT_TRUE(waitUntilSettled(sheet));
    screenshot(QStringLiteral("1pux-attachment-left-out"));
    ASSERT_TRUE(waitUntil([&] {
        m_display.focus(sheet);
        key(QStringLiteral("Return"));
        return !windowTitles().contains(QStringLiteral("Import"));
    })) << "OK did not close the sheet";
    ASSERT_TRUE(quit());

    VaultReader vault(kPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    EXPECT_TRUE(vault.entryNames().contains(QStringLiteral("Passport scan")));
    EXPECT_TRUE(vault.attachmentNames(QStringLiteral("Passport scan")).isEmpty());
}

TEST_F(ImportExport, ADashlaneFileThatIsNotJSONIsReportedWithoutItsText)
{
    const QString file = writeFile(QStringLiteral("dashlane.json"),
                                   "{\"AUTHENTIFIANT\": [{\"password\": \"Zebra-Quartz-5521\n");
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(start());
    ASSERT_TRUE(createVault(kPassword));

    openFileSubmenuItem(3, 5); // Import > Dashlane…
    ASSERT_TRUE(chooseInFileDialog(QStringLiteral("Choose Dashlane JSON"), file))
        << "no open dialog; windows: " << windowTitles().join(u", ").toStdString();
    // The alert names the problem; OK (its default) closes it and the error is kept as a note.
    const WindowId window = mainWindow();
    const WindowId alert = alertOver(window);
    ASSERT_NE(alert, 0u) << "no alert; windows: " << windowTitles().join(u", ").toStdString();
    ASSERT_TRUE(waitUntilSettled(alert));
    screenshot(QStringLiteral("dashlane-not-json"));
    // A key pressed before the alert takes keys is lost: Return again until it has gone.
    ASSERT_TRUE(waitUntil([&] {
        if (windowTitles().count(QStringLiteral("Rurureru")) == 1)
            return true;
        m_display.focus(alert);
        key(QStringLiteral("Return"));
        return false;
    })) << "OK did not close the alert";
    ASSERT_TRUE(quit());

    // The line break ends the string: a control character there is the parser's complaint.
    const QString reason = QStringLiteral("not valid JSON at line 2, column 0");
    EXPECT_TRUE(standardError().contains(reason)) << standardError().toStdString();
    EXPECT_FALSE(standardError().contains(QStringLiteral("Zebra")));
    VaultReader vault(kPassword);
    ASSERT_TRUE(vault.isOpen()) << vault.error().toStdString();
    QString everything;
    for (const QString& name : vault.entryNames())
        everything += name + u'\n' + vault.fieldValues(name).join(u'\n') + u'\n';
    EXPECT_TRUE(everything.contains(reason)) << "no error note: " << everything.toStdString();
    EXPECT_FALSE(everything.contains(QStringLiteral("Zebra")));
}

} // namespace
} // namespace rr::e2e
