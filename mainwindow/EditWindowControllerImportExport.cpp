// The main window's import and export commands. The importers and exporters are not part of
// this build yet, so each command says so instead of doing nothing.
#include "mainwindow/EditWindowController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Alert.h"

namespace rr {

void EditWindowController::showNotAvailableYet(const QString& command)
{
    auto* alert = new Alert(window());
    alert->setAlertStyle(Alert::Style::Informational);
    alert->setMessageText(L("%1 is not available yet").arg(command));
    alert->setInformativeText(L("This version of Rurureru cannot do this yet. Your vault was not changed."));
    alert->addButton(L("OK"));
    alert->beginSheetModalForWindow(window(), {});
}

void EditWindowController::showCSVImportChooser()
{
    showNotAvailableYet(L("Importing from a CSV file"));
}
void EditWindowController::showRurureruImportChooser()
{
    showNotAvailableYet(L("Importing from a Rurureru file"));
}
void EditWindowController::showLastPassChooser()
{
    showNotAvailableYet(L("Importing from LastPass"));
}
void EditWindowController::show1PasswordCSVChooser()
{
    showNotAvailableYet(L("Importing from 1Password CSV"));
}
void EditWindowController::show1PasswordPUXChooser()
{
    showNotAvailableYet(L("Importing from 1Password 1PUX"));
}
void EditWindowController::showKeeperChooser()
{
    showNotAvailableYet(L("Importing from Keeper"));
}
void EditWindowController::showKeepassChooser()
{
    showNotAvailableYet(L("Importing from KeePass"));
}
void EditWindowController::showEnpassChooser()
{
    showNotAvailableYet(L("Importing from Enpass"));
}
void EditWindowController::showRoboformChooser()
{
    showNotAvailableYet(L("Importing from RoboForm"));
}
void EditWindowController::showMsecureChooser()
{
    showNotAvailableYet(L("Importing from mSecure"));
}
void EditWindowController::showBitwardenChooser()
{
    showNotAvailableYet(L("Importing from Bitwarden"));
}
void EditWindowController::showDashlaneImportChooser()
{
    showNotAvailableYet(L("Importing from Dashlane"));
}
void EditWindowController::showImportHelp()
{
    showNotAvailableYet(L("Help on importing"));
}
void EditWindowController::showExport()
{
    showNotAvailableYet(L("Exporting"));
}
void EditWindowController::showExportFavorites()
{
    showNotAvailableYet(L("Exporting favorites"));
}
void EditWindowController::showExportSelectedEntries()
{
    showNotAvailableYet(L("Exporting the selected entries"));
}
void EditWindowController::showExportImages()
{
    showNotAvailableYet(L("Exporting attachments"));
}
void EditWindowController::showExportFavoritesImages()
{
    showNotAvailableYet(L("Exporting attachments of favorites"));
}
void EditWindowController::showExportSelectedEntriesImages()
{
    showNotAvailableYet(L("Exporting attachments of the selected entries"));
}
void EditWindowController::showExportHelp()
{
    showNotAvailableYet(L("Help on exporting"));
}
void EditWindowController::changeExportFormat() {}

} // namespace rr
