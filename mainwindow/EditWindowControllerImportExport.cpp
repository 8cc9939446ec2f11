// The main window's import and export commands; MainWindowImportExport carries them out.
#include "mainwindow/EditWindowController.h"

#include "importexport/QKExportOperation.h"
#include "mainwindow/MainWindowImportExport.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/Alert.h"

namespace rr {

namespace {
using Importer = MainWindowImportExport::Importer;
} // namespace

// Tells the user that a command does nothing yet. The command's name is put into the text as
// given, so the caller passes it ready for display: "Sync" gives "Sync is not available yet".
void EditWindowController::showNotAvailableYet(const QString& command)
{
    auto* alert = new Alert(window());
    alert->setAlertStyle(Alert::Style::Informational);
    // The text is looked up with %1 still in it and filled in afterwards. Filling it in first
    // would make a different lookup key for each command, and no translation would match.
    alert->setMessageText(L("%1 is not available yet").arg(command));
    alert->setInformativeText(L("This version of Rurureru cannot do this yet. Your vault was not changed."));
    alert->addButton(L("OK"));
    // The empty callback means nobody waits for the answer: OK is the only button, and nothing
    // depends on it.
    alert->beginSheetModalForWindow(window(), {});
}

// The import commands share one path: fetch the MainWindowImportExport that belongs to this window
// and name the source format. A new format needs its own Importer value and a function like this
// one; the chooser itself is shared.
void EditWindowController::showCSVImportChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::CSV);
}
// The program's own CSV has its own Importer value, apart from the general CSV above, so the two
// must not be swapped even though both read CSV.
void EditWindowController::showRurureruImportChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::RurureruCSV);
}
void EditWindowController::showLastPassChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::LastPass);
}
// 1Password exports come either as CSV text or as a 1PUX archive. Each has its own command and
// Importer value, as the choice is made before a file is picked.
void EditWindowController::show1PasswordCSVChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::OnePasswordCSV);
}
void EditWindowController::show1PasswordPUXChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::OnePasswordPUX);
}
void EditWindowController::showKeeperChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::Keeper);
}
void EditWindowController::showKeepassChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::KeePass);
}
void EditWindowController::showEnpassChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::Enpass);
}
void EditWindowController::showRoboformChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::RoboForm);
}
void EditWindowController::showMsecureChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::MSecure);
}
void EditWindowController::showBitwardenChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::Bitwarden);
}
void EditWindowController::showDashlaneImportChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::Dashlane);
}
void EditWindowController::showPasswordBossImportChooser()
{
    MainWindowImportExport::of(*this).showImportChooser(Importer::PasswordBoss);
}
void EditWindowController::showImportHelp()
{
    MainWindowImportExport::of(*this).showImportHelp();
}
// The scope of an export is one of three QKExportOperation values: the whole database, the
// favourites or the selected entries. The same three values serve the image exports below, so a
// new scope has to be considered in both groups.
void EditWindowController::showExport()
{
    MainWindowImportExport::of(*this).showExportOfType(QKExportOperation::ExportDatabase);
}
void EditWindowController::showExportFavorites()
{
    MainWindowImportExport::of(*this).showExportOfType(QKExportOperation::ExportFavorites);
}
void EditWindowController::showExportSelectedEntries()
{
    MainWindowImportExport::of(*this).showExportOfType(QKExportOperation::ExportSelectedEntries);
}
// Takes the same scope value as showExport but goes to showExportImagesOfType. The function
// called, not the value, decides that images are exported.
void EditWindowController::showExportImages()
{
    MainWindowImportExport::of(*this).showExportImagesOfType(QKExportOperation::ExportDatabase);
}
void EditWindowController::showExportFavoritesImages()
{
    MainWindowImportExport::of(*this).showExportImagesOfType(QKExportOperation::ExportFavorites);
}
void EditWindowController::showExportSelectedEntriesImages()
{
    MainWindowImportExport::of(*this).showExportImagesOfType(QKExportOperation::ExportSelectedEntries);
}
void EditWindowController::showExportHelp()
{
    MainWindowImportExport::of(*this).showExportHelp();
}
// The save panel's file types follow its format choice by themselves.
void EditWindowController::changeExportFormat() {}

} // namespace rr
