// The File menu's imports and exports with scripted panels and alerts, into temporary files.
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "importexport/QVOperationQueue.h"
#include "mainwindow/MainWindowImportExport.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/PanelScript.h"
#include "platform/ui/SheetManager.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;
using Importer = MainWindowImportExport::Importer;

// Opens an unlocked window and gives the tests a temporary folder for their files. The lock
// control is declared after the window and is destroyed before it, so TearDown() has to detach it
// while both still exist.
class ImportExportCommands : public ::testing::Test {
  protected:
    void SetUp() override
    {
        window.controller->setApplicationLockControl(&lockControl);
        window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        ASSERT_FALSE(window.controller->isShowingLoginView());
    }
    void TearDown() override { window.controller->setApplicationLockControl(nullptr); }

    MainWindowImportExport& commands() { return MainWindowImportExport::of(*window.controller); }
    QString path(const QString& name) const { return folder.filePath(name); }
    // Returns the full path, ready to hand to a PanelScript. The file closes when the function
    // returns, so its contents are written out before an import opens it. EXPECT is used because a
    // fatal assertion cannot stand in a function that returns a value.
    QString write(const QString& name, const QByteArray& contents) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return path(name);
    }
    // Sorted, so that comparisons do not depend on the order in which the vault returns its
    // records.
    static QStringList entryNames()
    {
        QStringList names;
        for (const DMEntryPtr& entry : DMEntry::getEntries())
            names << entry->name();
        names.sort();
        return names;
    }
    // The sheet object exists whether or not it is open; having a parent in the SheetManager is
    // what tells that it is on screen.
    bool importSheetShown()
    {
        return SheetManager::shared().sheetParent(commands().importSheet()) != nullptr;
    }
    // The result of importSheet() is dropped: the call is made for its effect, ahead of reading
    // the label. exportFinished() does the same with the progress sheet.
    QString importStatus()
    {
        commands().importSheet();
        return commands().importStatusLabel()->text();
    }
    // The OK button becoming visible is taken as the end of an export, so tests poll this before
    // they read the file.
    bool exportFinished()
    {
        window.controller->progressSheet();
        return window.controller->progressButtonOK()->isVisible();
    }
    void waitForTheQueue() { commands().queue().waitUntilAllOperationsAreFinished(); }

    MainWindowUnderTest window;
    QTemporaryDir folder;
    FakeLockControl lockControl;
    // These refer to the counters inside lockControl and must stay declared after it, since
    // members are initialized in order of declaration.
    int& timerStarts = lockControl.timerStarts;
    int& timerStops = lockControl.timerStops;
};

TEST_F(ImportExportCommands, AnImportThatLeftOutAttachmentsNamesThemUnderTheBar)
{
    QStringList leftOut;
    for (int i = 1; i <= 12; ++i)
        leftOut << QStringLiteral("scan%1.pdf of Passport: too large").arg(i);
    // The two steps are called directly, without a file or a panel, to set the label as an import
    // would leave it.
    commands().importLeftOutAttachments(leftOut);
    commands().importCompleted();
    EXPECT_EQ(importStatus(), "Import completed");
    ASSERT_FALSE(commands().importLeftOutLabel()->isHidden());
    const QStringList lines = commands().importLeftOutLabel()->text().split(u'\n');
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.first(), "These attachments were left out:");
    EXPECT_EQ(lines.value(1), "scan1.pdf of Passport: too large");
    EXPECT_EQ(lines.value(10), "scan10.pdf of Passport: too large");
    EXPECT_EQ(lines.last(), "and 2 more");

    // The next import starts without them and, leaving nothing out, shows none.
    PanelScript panels;
    panels.answer({write("import.csv", "Category,Entry,Password\nTravel,Airline,pw1\n")});
    commands().showImportChooser(Importer::CSV);
    // The status alone would pass at once, because the first part of the test already left "Import
    // completed" there. The new record shows that this import has run.
    ASSERT_TRUE(
        waitUntil([&] { return entryNames().contains("Airline") && importStatus() == "Import completed"; }));
    EXPECT_TRUE(commands().importLeftOutLabel()->isHidden());
    commands().importButtonOK()->click();
}

// Follows one import from the panel to the OK button, then shows that a cancelled panel leaves the
// sheet closed and the timer alone.
TEST_F(ImportExportCommands, ACSVImportAddsItsRecordsAndLeavesTheSheetOpenUntilOK)
{
    const QString file =
        write("import.csv", "Category,Entry,Password\nTravel,Airline,pw1\nTravel,Hotel,pw2\n");
    PanelScript panels;
    panels.answer({file});
    commands().showImportChooser(Importer::CSV);
    ASSERT_EQ(panels.shown().size(), 1);
    EXPECT_EQ(panels.shown()[0].options.title, "Choose CSV");
    EXPECT_EQ(panels.shown()[0].options.nameFilters.value(0), "Import files (*.csv *.txt)");

    // The import goes on after showImportChooser() returns, so the results can be read only once
    // the status says that it has completed.
    ASSERT_TRUE(waitUntil([&] { return importStatus() == "Import completed"; }));
    EXPECT_TRUE(importSheetShown());
    EXPECT_TRUE(commands().importButtonOK()->isEnabled());
    EXPECT_EQ(commands().importProgressIndicator()->value(), commands().importProgressIndicator()->maximum());
    // The fixture's two records stay beside the two imported ones.
    EXPECT_THAT(entryNames(), ElementsAre("Airline", "Current account", "Hotel", "Savings"));
    EXPECT_EQ(window.controller->selectedSourceListRow(), EditWindowController::kFirstCategoryRow);
    // One stop and one start: the auto-lock timer is held during the import and running again by
    // its end, even though the sheet is still open.
    EXPECT_EQ(timerStops, 1);
    EXPECT_EQ(timerStarts, 1);
    commands().importButtonOK()->click();
    EXPECT_FALSE(importSheetShown());

    // A cancelled panel starts nothing.
    panels.cancel();
    commands().showImportChooser(Importer::KeePass);
    // Still 1, as after the first import: the timer is not stopped until a file has been chosen.
    EXPECT_EQ(timerStops, 1);
    EXPECT_FALSE(importSheetShown());
}

TEST_F(ImportExportCommands, AFailedImportIsShownClosesTheSheetAndIsKeptAsANote)
{
    // The header lacks the Category column that this importer requires, so the import fails on the
    // header row.
    const QString file = write("broken.csv", "Entry,Password\nAirline,pw1\n");
    PanelScript panels;
    panels.answer({file});
    // Must be in place before the import starts, since it answers the error alert as soon as that
    // appears.
    AlertScript alerts{ModalResponse::FirstButton};
    commands().showImportChooser(Importer::RurureruCSV);
    ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 1; }));
    EXPECT_EQ(alerts.shown()[0].messageText, "Format error reading import data");
    EXPECT_EQ(alerts.shown()[0].informativeText, "Header row must contain a column named Category");
    EXPECT_FALSE(importSheetShown());
    EXPECT_EQ(timerStarts, 1);
    // The fixture's two records and the note about the error; Airline was not added.
    EXPECT_EQ(entryNames().size(), 3);
    const DMCategoryPtr notes = DMCategory::categoryWithName("Notes");
    const QList<DMEntryPtr> inNotes = DMEntry::getEntriesWhere("e.category_id = ?", {notes->key()});
    ASSERT_EQ(inNotes.size(), 1);
    inNotes.first()->loadAssociations();
    // Only the start is compared, which fixes the error's domain and code and leaves the rest of
    // the text free.
    EXPECT_THAT(inNotes.first()->fields().value(0)->value().toStdString(),
                ::testing::StartsWith("Error Domain=ImportServiceErrorDomain Code=1 "));
}

// One export to run: the format answered in the panel, the file to write, and the text its first
// line must start with.
struct ExportRun {
    int format;
    const char* fileName;
    const char* firstLine;
};

TEST_F(ImportExportCommands, AConfirmedAndAuthorizedExportWritesAPrivateFileInTheChosenFormat)
{
    const ExportRun runs[] = {
        {MainWindowImportExport::FormatRurureruCSV, "own.csv", "Entry,\"Entry Icon\",Category"},
        {MainWindowImportExport::FormatPlainText, "plain.txt", "----------------------------------------"},
    };
    // The document's challenge count runs on over both exports, so it is compared with the number
    // done so far: 1 after the CSV, 2 after the plain text. An earlier authorization does not
    // serve for the next export.
    int exported = 0;
    for (const ExportRun& run : runs) {
        // The second button is "Export", as the titles checked below show. The scripts are made
        // anew for each run, so shown() holds that run's alerts and panels alone.
        AlertScript alerts{ModalResponse::SecondButton};
        PanelScript panels;
        panels.answer({path(run.fileName)}, run.format);
        commands().showExportOfType(0);
        ASSERT_TRUE(waitUntil([&] { return exportFinished(); })) << run.fileName;
        ++exported;
        EXPECT_EQ(alerts.shown().value(0).messageText, "Are you sure you want to export this database?");
        EXPECT_EQ(alerts.shown().value(0).buttonTitles, QStringList({"Cancel", "Export"}));
        EXPECT_EQ(window.document.authorizationChallenges, exported);
        ASSERT_EQ(panels.shown().size(), 1);
        EXPECT_EQ(window.controller->progressMessage()->text(), "Export completed. Your file is ready.");
        QFile file(path(run.fileName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << run.fileName;
        EXPECT_TRUE(file.readLine().startsWith(run.firstLine)) << run.fileName;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path(run.fileName)).constData(), &info), 0);
        // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
        // write and gives group and others nothing.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        window.controller->progressButtonOK()->click();
    }
    // The last format chosen is where the next panel starts: plain text offers "txt" first.
    AlertScript alerts{ModalResponse::SecondButton};
    PanelScript panels;
    // Cancelling is enough here, because only the options the panel opened with are examined.
    panels.cancel();
    commands().showExportOfType(0);
    ASSERT_TRUE(waitUntil([&] { return panels.shown().size() == 1; }));
    const Panels::Options& options = panels.shown()[0].options;
    // The chosen filter moves to plain text while the list keeps its order, with CSV still at
    // index 0.
    EXPECT_EQ(Panels::firstSuffixOf(options.nameFilters.value(options.selectedNameFilter)), "txt");
    EXPECT_EQ(Panels::firstSuffixOf(options.nameFilters.value(0)), "csv");
}

// The inner block ends the export's alert and panel scripts before the import sets up a panel
// script of its own.
TEST_F(ImportExportCommands, AnExportedCSVImportsBackToTheSameRecords)
{
    {
        AlertScript alerts{ModalResponse::SecondButton};
        PanelScript panels;
        panels.answer({path("all.csv")}, MainWindowImportExport::FormatRurureruCSV);
        commands().showExportOfType(0);
        ASSERT_TRUE(waitUntil([&] { return exportFinished(); }));
        window.controller->progressButtonOK()->click();
    }
    // Emptying the vault first means that whatever is found afterwards came from the file.
    for (const DMEntryPtr& entry : DMEntry::getEntries())
        entry->destroy();
    ASSERT_TRUE(entryNames().isEmpty());
    PanelScript panels;
    panels.answer({path("all.csv")});
    commands().showImportChooser(Importer::RurureruCSV);
    ASSERT_TRUE(waitUntil([&] { return importStatus() == "Import completed"; }));
    EXPECT_THAT(entryNames(), ElementsAre("Current account", "Savings"));
    // Found by name, because the record that held the old key has been destroyed.
    const DMEntryPtr savings = DMEntry::getEntriesWhere("e.name = ?", {QStringLiteral("Savings")}).value(0);
    ASSERT_TRUE(savings);
    savings->loadAssociations();
    QStringList values;
    for (const DMFieldPtr& field : savings->fields())
        values << field->value();
    // The values may come back in another order; what counts is that both are there and nothing
    // else is.
    EXPECT_THAT(values, ::testing::UnorderedElementsAre("jo", "s3cret-one"));
    EXPECT_EQ(savings->category()->name(), "Banking");
}

// Stops an export at three successive points: the confirmation, the authorization and the writing
// of the file. The folder is looked at once, at the end, for all three.
TEST_F(ImportExportCommands, CancellingTheConfirmationOrTheChallengeOrAFailedWriteLeavesNoFile)
{
    {
        AlertScript alerts{ModalResponse::FirstButton};
        PanelScript panels;
        commands().showExportOfType(0);
        // Lets queued work run, so that a challenge or a panel wrongly started after Cancel would
        // be seen by the checks below.
        QCoreApplication::processEvents();
        EXPECT_EQ(window.document.authorizationChallenges, 0);
        EXPECT_TRUE(panels.shown().isEmpty());
    }
    {
        // The challenge is now made but fails, which must end the export before a panel opens. It
        // is set back at the end of the block because the next export has to get past it.
        window.document.provesAuthorization = false;
        AlertScript alerts{ModalResponse::SecondButton};
        PanelScript panels;
        panels.answer({path("never.csv")});
        commands().showExportImagesOfType(0);
        ASSERT_TRUE(waitUntil([&] { return window.document.authorizationChallenges == 1; }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(panels.shown().isEmpty());
        window.document.provesAuthorization = true;
    }
    {
        // Two answers for two alerts: the first confirms the export, the second dismisses the
        // error.
        AlertScript alerts{ModalResponse::SecondButton, ModalResponse::FirstButton};
        PanelScript panels;
        // The folders in this path do not exist, so the file cannot be created.
        panels.answer({path("missing/folder/out.csv")}, MainWindowImportExport::FormatCSV);
        commands().showExportOfType(0);
        ASSERT_TRUE(waitUntil([&] { return alerts.shown().size() == 2; }));
        EXPECT_EQ(alerts.shown()[1].messageText, "An error occurred during export");
        EXPECT_EQ(alerts.shown()[1].style, Alert::Style::Warning);
        // No parent means that the progress sheet was taken down when the export failed.
        EXPECT_EQ(SheetManager::shared().sheetParent(window.controller->progressSheet()), nullptr);
    }
    waitForTheQueue();
    // Hidden entries count too, so a leftover temporary file with a leading dot would also fail
    // this.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Each export that started also let the auto-lock timer go again.
    EXPECT_EQ(timerStarts, timerStops);
}

TEST_F(ImportExportCommands, FavouritesAndSelectionExportOnlyTheirRecords)
{
    const DMEntryPtr savings = DMEntry::getEntriesWhere("e.name = ?", {QStringLiteral("Savings")}).value(0);
    ASSERT_TRUE(savings);
    // Savings becomes the one favourite, so Current account serves as the record that must stay
    // out of the file.
    savings->setIs_favorite(true);
    savings->save();
    AlertScript alerts{ModalResponse::SecondButton};
    PanelScript panels;
    panels.answer({path("favourites.txt")}, MainWindowImportExport::FormatPlainText);
    // Type 1 exports the favourites, where the calls with 0 above export the whole database.
    commands().showExportOfType(1);
    ASSERT_TRUE(waitUntil([&] { return exportFinished(); }));
    QFile file(path("favourites.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Entry: Savings"));
    EXPECT_FALSE(text.contains("Current account"));
    EXPECT_EQ(panels.shown().value(0).options.title, "Export Favorites");
}

} // namespace
} // namespace rr::test
