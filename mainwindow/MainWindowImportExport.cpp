/*
 * Runs imports into and exports out of a window's vault, from the file panel to the closing
 * message. One object per window controller owns a queue, which starts an operation only while the
 * vault is open. An import goes from the chooser through the queue to a progress sheet that the
 * operation's callbacks drive; an export must first be confirmed and authorized, and only then
 * asks for a file. Auto-lock and end-session polling are stopped for an operation and started
 * again when it ends, after success and failure alike, so a new way of ending must do the same.
 */
#include "mainwindow/MainWindowImportExport.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "importexport/ImportOperation.h"
#include "importexport/QKCSVExportOperation.h"
#include "importexport/QKImageExportOperation.h"
#include "importexport/QKPlainTextExportOperation.h"
#include "importexport/QV1PasswordImportOperation.h"
#include "importexport/QVBitwardenImportOperation.h"
#include "importexport/QVEnpassImportOperation.h"
#include "importexport/QVKeepassImportOperation.h"
#include "importexport/QVKeeperImportOperation.h"
#include "importexport/QVLastPassImportOperation.h"
#include "importexport/QVRoboformImportOperation.h"
#include "importexport/QVmSecureImportOperation.h"
#include "importexport/json/QKDashlaneImportOperation.h"
#include "importexport/json/QKOnePuxImportOperation.h"
#include "importexport/json/QKPasswordBossImportOperation.h"
#include "mainwindow/EditWindowController.h"
#include "mainwindow/LoginDelegate.h"
#include "mainwindow/QKSortDescriptor.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Panels.h"
#include "platform/ui/SheetManager.h"
#include "uikit/QKTableView.h"

#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace rr {

namespace {

using Importer = MainWindowImportExport::Importer;

// One row of the importer table. The texts stay untranslated here because the table is built once,
// while L() is applied each time the panel is shown.
struct ImportCommand {
    const char* title;
    const char* message;
    const char* fileTypes; // name filter patterns
    std::function<std::shared_ptr<QVImportOperation>(const QUrl&)> make;
};

// Serves the importers that need nothing but the file's URL; the result is converted to the common
// base class so that they fit one function type.
template <class Operation> std::shared_ptr<QVImportOperation> makeImport(const QUrl& url)
{
    return std::make_shared<Operation>(url);
}

// Both plain CSV importers use the same operation class and differ in this flag alone, which is
// set before the operation can reach the queue.
std::shared_ptr<QVImportOperation> makeOwnCSVImport(const QUrl& url, bool ownLayout)
{
    auto operation = std::make_shared<ImportOperation>(url);
    operation->setUseRurureruCSV(ownLayout);
    return operation;
}

const ImportCommand& importCommand(Importer importer)
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that hold on to it.
    static const QHash<Importer, ImportCommand> commands{
        {Importer::RurureruCSV,
         {"Choose Rurureru CSV", "Choose Rurureru CSV file (.csv) to import", "*.csv *.txt",
          [](const QUrl& url) { return makeOwnCSVImport(url, true); }}},
        {Importer::CSV,
         {"Choose CSV", "Choose comma separated values file (.csv) to import", "*.csv *.txt",
          [](const QUrl& url) { return makeOwnCSVImport(url, false); }}},
        {Importer::MSecure,
         {"Choose mSecure CSV", "Choose the CSV file exported from mSecure", "*.csv",
          makeImport<QVmSecureImportOperation>}},
        {Importer::KeePass,
         {"Choose KeePass CSV", "Choose the CSV file exported from KeePass", "*.csv",
          makeImport<QVKeepassImportOperation>}},
        {Importer::Keeper,
         {"Choose Keeper CSV", "Choose the CSV file exported from Keeper", "*.csv",
          makeImport<QVKeeperImportOperation>}},
        {Importer::Enpass,
         {"Choose Enpass CSV", "Choose the CSV file exported from Enpass", "*.csv",
          makeImport<QVEnpassImportOperation>}},
        {Importer::RoboForm,
         {"Choose Roboform CSV", "Choose the CSV file exported from Roboform", "*.csv *.txt",
          makeImport<QVRoboformImportOperation>}},
        {Importer::Bitwarden,
         {"Choose Bitwarden CSV", "Choose the CSV file exported from Bitwarden", "*.csv *.txt",
          makeImport<QVBitwardenImportOperation>}},
        {Importer::LastPass,
         {"Choose LastPass CSV", "Choose the CSV file exported from LastPass", "*.csv *.txt",
          makeImport<QVLastPassImportOperation>}},
        {Importer::OnePasswordCSV,
         {"Choose 1Password CSV", "Choose the CSV file exported from 1Password", "*.csv",
          makeImport<QV1PasswordImportOperation>}},
        {Importer::OnePasswordPUX,
         {"Choose 1Password 1PUX", "Choose the 1PUX file exported from 1Password", "*.1pux *.data *.json",
          makeImport<QKOnePuxImportOperation>}},
        {Importer::Dashlane,
         {"Choose Dashlane JSON", "Choose the JSON file exported from Dashlane", "*.json",
          makeImport<QKDashlaneImportOperation>}},
        {Importer::PasswordBoss,
         {"Choose PasswordBoss JSON", "Choose the JSON file exported from PasswordBoss", "*.json",
          makeImport<QKPasswordBossImportOperation>}},
    };
    // The lookup is dereferenced directly, so each Importer value needs a row in the table; add
    // the row together with the value.
    return *commands.find(importer);
}

QString downloadsFolder()
{
    // The platform may name a downloads folder that does not exist on disk; the panel then opens
    // in the home folder.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QDir(downloads).exists() ? downloads : QDir::homePath();
}

// The headline and the explanation of a confirmation alert, both still to be translated with L().
struct ExportTexts {
    const char* message;
    const char* informative;
};

ExportTexts recordExportTexts(uint64_t type)
{
    switch (type) {
    case QKExportOperation::ExportDatabase:
        return {"Are you sure you want to export this database?",
                "This feature dumps your database to an unencrypted, plain-text file that anyone could read "
                "should they gain access to your computer."};
    case QKExportOperation::ExportFavorites:
        return {
            "Are you sure you want to export your Favorites?",
            "This feature exports the entries in Favorites to an unencrypted, plain-text file that anyone "
            "could read should they gain access to your computer."};
    case QKExportOperation::ExportSelectedEntries:
        return {
            "Are you sure you want to export the selected entries?",
            "This feature exports the selected entries to an unencrypted, plain-text file that anyone could "
            "read should they gain access to your computer."};
    // An unknown type still gets an alert, but confirming it exports nothing: showExportOfType
    // checks the type again before it acts.
    default:
        return {"Unknown Export Operation selected", "Please cancel and retry the operation"};
    }
}

ExportTexts imageExportTexts(uint64_t type)
{
    // The same cases as in recordExportTexts, worded for a zip file of images; a new export type
    // needs its texts in both functions.
    switch (type) {
    case QKExportOperation::ExportDatabase:
        return {"Are you sure you want to export all images from this database?",
                "This feature dumps your images from this database to an unencrypted, zip file that anyone "
                "could read should they gain access to your computer."};
    case QKExportOperation::ExportFavorites:
        return {"Are you sure you want to export your Favorites images?",
                "This feature exports the images within Favorites entries to an unencrypted, zip file that "
                "anyone could read should they gain access to your computer."};
    case QKExportOperation::ExportSelectedEntries:
        return {"Are you sure you want to export your selected entries images?",
                "This feature exports the selected entries images to an unencrypted, zip file that anyone "
                "could read should they gain access to your computer."};
    default:
        return {"Unknown Export Operation selected", "Please cancel and retry the operation"};
    }
}

// The error as the platform prints an error object, for the note a failed import leaves.
QString fullDescription(const Error& error)
{
    // The description is put in first even if it is empty, the failure reason only if there is
    // one, and then the pairs of userInfo in the container's order.
    QStringList info{QStringLiteral("LocalizedDescription=%1").arg(error.localizedDescription())};
    if (!error.localizedFailureReason().isEmpty())
        info << QStringLiteral("LocalizedFailureReason=%1").arg(error.localizedFailureReason());
    for (auto it = error.userInfo().cbegin(); it != error.userInfo().cend(); ++it)
        info << QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
    // Domain "Import", code 3 and description "Bad file" give: Error Domain=Import Code=3 "Bad
    // file" UserInfo={LocalizedDescription=Bad file}. The last two texts go in with one arg()
    // call, so a "%4" inside the description is not mistaken for the place of the info list.
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\" UserInfo={%4}")
        .arg(error.domain())
        .arg(error.code())
        .arg(error.localizedDescription(), info.join(QStringLiteral(", ")));
}

// Escape leaves the import sheet up; only OK closes it, once the import has ended.
class ImportSheet : public QDialog {
  public:
    using QDialog::QDialog;
    // QDialog also sends a window's close request through reject(), so this keeps the sheet up for
    // that too. dismissImportSheet does not depend on it: it ends the sheet and hides it.
    void reject() override {}
};

} // namespace

MainWindowImportExport& MainWindowImportExport::of(EditWindowController& controller)
{
    // The object is found again as a direct child of the controller, so later calls share one
    // queue and one import sheet. The constructor's parent argument makes this work and also ties
    // its lifetime to the controller.
    if (auto* existing = controller.findChild<MainWindowImportExport*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new MainWindowImportExport(controller);
}

std::function<void()> MainWindowImportExport::waitForOperationsOf(EditWindowController& controller)
{
    // Only looks and never creates, so asking about a window that has run no import or export
    // leaves no object behind.
    auto* existing = controller.findChild<MainWindowImportExport*>(QString(), Qt::FindDirectChildrenOnly);
    if (existing && existing->m_queue.hasOperations())
        return existing->m_queue.waitForQueuedOperations();
    // An empty function means there is nothing to wait for; the caller has to test for it before
    // calling.
    return {};
}

MainWindowImportExport::MainWindowImportExport(EditWindowController& controller)
    : QObject(&controller), m_controller(controller)
{
    // The queue can call back after the window has gone. In that case proceed is not called, and
    // the operation does not go ahead.
    QPointer<EditWindowController> window(&controller);
    m_queue.setSessionWaiter([window](const QString& actionName, std::function<void()> proceed) {
        if (window)
            QVSessionWaiter::waitWithWindow(window->window(), actionName, std::move(proceed));
    });
    // The lock shows the login view before it waits for the queue and closes the vault: an
    // operation whose wait ends after that would read or write a closed vault.
    QPointer<MainWindowImportExport> self(this);
    m_queue.setStartCondition([self] { return self && self->vaultIsOpen(); });
}

MainWindowImportExport::~MainWindowImportExport() = default;

bool MainWindowImportExport::vaultIsOpen() const
{
    // An unlocked database is not enough, since the login view can already be up while the
    // database is still open. Besides the queue, the steps after an import and the last step
    // before an export ask this, because a lock can come in between.
    LoginDelegate* document = m_controller.loginDelegate();
    return document && document->veilDBManager().isDatabaseUnlocked() && !m_controller.isShowingLoginView();
}

// ---------------------------------------------------------------------------------------------
// Imports

void MainWindowImportExport::showImportChooser(Importer importer)
{
    const ImportCommand& command = importCommand(importer);
    Panels::Options options;
    options.title = L(command.title);
    options.message = L(command.message);
    options.directory = downloadsFolder();
    // The patterns are inserted after translation and so stay as written: "*.csv *.txt" becomes
    // "Import files (*.csv *.txt)", the form Qt expects of a name filter.
    options.nameFilters = {L("Import files (%1)").arg(QString::fromLatin1(command.fileTypes))};
    const QStringList paths = Panels::run(Panels::Kind::Open, options, m_controller.window());
    // A cancelled panel gives no path; nothing has been created or stopped by then, so there is
    // nothing to undo.
    if (paths.isEmpty())
        return;
    std::shared_ptr<QVImportOperation> operation = command.make(QUrl::fromLocalFile(paths.first()));
    // Set before the operation is queued, so its first callback already finds a receiver.
    operation->setDelegate(this);
    startImport(std::move(operation));
}

void MainWindowImportExport::startImport(std::shared_ptr<QVImportOperation> operation)
{
    QPointer<MainWindowImportExport> self(this);
    // The block is run by the queue and may come after a wait, hence the guarded pointer. Stopping
    // auto-lock and showing the sheet belong in it, so that an operation still waiting does
    // neither.
    m_queue.addOperationAfterSessionEnds(std::move(operation), [self] {
        if (!self)
            return;
        self->m_controller.stopAutolockTimer();
        self->showImportSheet();
    });
}

QDialog* MainWindowImportExport::importSheet()
{
    // Built on first use and then reused, so whatever one import leaves in the widgets has to be
    // reset by showImportSheet. The progress callbacks call this too, just to be sure that the
    // label and the bar exist.
    if (m_importSheet)
        return m_importSheet;
    auto* sheet = new ImportSheet(m_controller.window());
    sheet->setObjectName(QStringLiteral("ImportSheet"));
    sheet->setWindowTitle(tr("Import"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);
    m_importStatusLabel = new QLabel(sheet);
    m_importStatusLabel->setObjectName(QStringLiteral("importStatusLabel"));
    m_importStatusLabel->setMinimumWidth(360);
    layout->addWidget(m_importStatusLabel);
    m_importProgressIndicator = new QProgressBar(sheet);
    m_importProgressIndicator->setObjectName(QStringLiteral("importProgressIndicator"));
    m_importProgressIndicator->setTextVisible(false);
    layout->addWidget(m_importProgressIndicator);
    m_importLeftOutLabel = new QLabel(sheet);
    m_importLeftOutLabel->setObjectName(QStringLiteral("importLeftOutLabel"));
    m_importLeftOutLabel->setWordWrap(true);
    // The names come from the imported file; as plain text, a name with angle brackets is shown as
    // it is and not read as markup.
    m_importLeftOutLabel->setTextFormat(Qt::PlainText);
    m_importLeftOutLabel->hide();
    layout->addWidget(m_importLeftOutLabel);
    m_importButtonOK = new QPushButton(tr("OK"), sheet);
    m_importButtonOK->setObjectName(QStringLiteral("importButtonOK"));
    // This button is the user's way out of the sheet; it stays hidden and disabled until
    // importCompleted shows it.
    connect(m_importButtonOK, &QPushButton::clicked, this, &MainWindowImportExport::dismissImportSheet);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_importButtonOK);
    layout->addLayout(buttons);
    m_importSheet = sheet;
    return sheet;
}

void MainWindowImportExport::showImportSheet()
{
    QDialog* sheet = importSheet();
    m_importProgressIndicator->setRange(0, 0); // busy until the importer knows its size
    m_importProgressIndicator->setValue(0);
    m_importStatusLabel->setText(L("Importing..."));
    // The list of an earlier import must not appear under the result of this one.
    m_leftOutAttachments.clear();
    m_importLeftOutLabel->clear();
    m_importLeftOutLabel->hide();
    m_importButtonOK->setEnabled(false);
    m_importButtonOK->hide();
    // The sheet may still be attached, for example with the result of the previous import not yet
    // dismissed; it is then reset in place and not begun a second time.
    if (!SheetManager::shared().sheetParent(sheet))
        SheetManager::shared().beginSheet(sheet, m_controller.window());
}

void MainWindowImportExport::dismissImportSheet()
{
    // An error can arrive with no sheet built or shown, so both cases are harmless here.
    if (!m_importSheet || !SheetManager::shared().sheetParent(m_importSheet))
        return;
    SheetManager::shared().endSheet(m_importSheet, ModalResponse::OK);
    // Hidden and not deleted: m_importSheet and its widgets serve the next import.
    m_importSheet->hide();
}

void MainWindowImportExport::importFinished()
{
    // The application's hook restarts the timer only while auto-lock is on and the vault open.
    m_controller.startAutolockTimer();
    if (LoginDelegate* document = m_controller.loginDelegate())
        document->startEndSessionPolling();
}

void MainWindowImportExport::importStarted()
{
    // Polling rests while the import runs; importFinished starts it again.
    if (LoginDelegate* document = m_controller.loginDelegate())
        document->stopEndSessionPolling();
}

void MainWindowImportExport::importProgressShouldUseMaximumValue(float maximum)
{
    importSheet();
    // A range of 0 to 0 would turn the bar back into a busy indicator, so the maximum is at least
    // 1: both 0 and 0.4 give a range of 0 to 1.
    m_importProgressIndicator->setRange(0, std::max(1, int(maximum)));
    m_importProgressIndicator->setValue(0);
}

void MainWindowImportExport::importIncrementedBy(double steps)
{
    importSheet();
    QProgressBar* bar = m_importProgressIndicator;
    if (bar->maximum() == 0)
        return; // no count: the bar stays busy
    // Steps are cut to whole numbers, so 0.5 does not move the bar. At 8 of 10, 3.7 steps make 11,
    // capped to 10, and the text changes to "Cleaning up...". QProgressBar ignores values beyond
    // its maximum, so without the cap the bar would stay at 8.
    bar->setValue(std::min(bar->maximum(), bar->value() + int(steps)));
    m_importStatusLabel->setText(bar->value() == bar->maximum() ? L("Cleaning up...") : L("Importing..."));
}

void MainWindowImportExport::importLeftOutAttachments(const QStringList& attachments)
{
    // Only stored here; importCompleted shows the list and clears it, so it has to arrive before
    // that call.
    m_leftOutAttachments = attachments;
}

void MainWindowImportExport::importCompleted()
{
    importSheet();
    // An import that never gave its size still has a maximum of 0, which would keep the bar busy;
    // it becomes 1, and the next line fills the bar.
    m_importProgressIndicator->setRange(0, std::max(1, m_importProgressIndicator->maximum()));
    m_importProgressIndicator->setValue(m_importProgressIndicator->maximum());
    m_importButtonOK->setEnabled(true);
    m_importButtonOK->show();
    m_importButtonOK->setDefault(true);
    m_importStatusLabel->setText(L("Import completed"));
    if (!m_leftOutAttachments.isEmpty()) {
        // A file may leave out thousands: the first ones name the problem, the count says the rest.
        constexpr qsizetype kListed = 10;
        // With 12 attachments the label shows the heading, ten names and "and 2 more"; with
        // exactly ten, the last line is left out.
        QStringList lines{L("These attachments were left out:")};
        lines += m_leftOutAttachments.mid(0, kListed);
        if (m_leftOutAttachments.size() > kListed)
            lines << L("and %1 more").arg(m_leftOutAttachments.size() - kListed);
        m_importLeftOutLabel->setText(lines.join(u'\n'));
        m_importLeftOutLabel->show();
        // The log gets the number alone, not the names.
        QVLog(QStringLiteral("The import left out %1 attachments").arg(m_leftOutAttachments.size()));
        m_leftOutAttachments.clear();
    }
    // A lock that waited for the import closes the vault meanwhile: the unlock loads the lists.
    if (vaultIsOpen()) {
        if (LoginDelegate* document = m_controller.loginDelegate())
            document->loadData();
        else
            m_controller.reloadData();
        // The category is chosen after the reload, from the fresh list; an empty list has no row
        // to select.
        if (!m_controller.categories().isEmpty())
            m_controller.selectCategory(EditWindowController::kFirstCategoryRow);
    }
    // Outside the vault check on purpose: polling has to resume even if the vault was locked
    // during the import.
    importFinished();
}

void MainWindowImportExport::importEncounteredError(const Error& error)
{
    QVLog(QStringLiteral("Import failed: %1").arg(error.fullText()));
    std::unique_ptr<Alert> alert = Alert::fromError(error, m_controller.window());
    alert->setInformativeText(error.localizedFailureReason());
    // This blocks until the user answers, with the import sheet still up behind it. The vault may
    // be locked in the meantime, which is why saveErrorAsNote checks it again.
    alert->runModal();
    dismissImportSheet();
    importFinished();
    // Comes last, so the sheet is gone and the timers are back whether or not the note can be
    // saved.
    saveErrorAsNote(error);
}

void MainWindowImportExport::saveErrorAsNote(const Error& error)
{
    // Nothing is written into a vault the lock closed meanwhile.
    if (!vaultIsOpen())
        return;
    // A database failure here ends in the log: the user has already seen the import error, and a
    // second alert would add nothing about it.
    try {
        const DMCategoryPtr notes = DMCategory::categoryWithName(L("Notes"));
        const DMEntryPtr note = DMEntry::entryWithNote(fullDescription(error));
        // Set before save(), so the note is stored with its category in one go.
        note->setCategory(notes);
        note->save();
        if (LoginDelegate* document = m_controller.loginDelegate())
            document->loadData();
        else
            m_controller.reloadData();
        // The lists are loaded before the selection, so the new note is among the entries shown.
        m_controller.selectCategory(notes);
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The import error could not be saved as a note: %1").arg(exception.message()));
    }
}

// ---------------------------------------------------------------------------------------------
// Exports

void MainWindowImportExport::confirmExport(const QString& message, const QString& informative,
                                           std::function<void()> perform)
{
    // On the heap, because the sheet call below returns before the user has answered.
    auto* alert = new Alert(m_controller.window());
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    // The order of the buttons is their meaning: the completion takes the second one as consent.
    // Swapped, Cancel would start the export.
    alert->addButton(L("Cancel"));
    alert->addButton(L("Export"));
    QPointer<MainWindowImportExport> self(this);
    alert->beginSheetModalForWindow(m_controller.window(), [self, perform](int response) {
        if (!self || response != ModalResponse::SecondButton)
            return;
        LoginDelegate* document = self->m_controller.loginDelegate();
        if (!document)
            return;
        // Consent alone is not enough: the answer to this challenge decides whether perform runs.
        // perform is captured by value, since confirmExport has long returned by then.
        document->challengeAuthorization(
            self->m_controller.window(), QString(), [self, perform](bool proved) {
                // The sheet's completion runs inside its own ending: the panel opens after it.
                QTimer::singleShot(0, self, [self, proved, perform] {
                    // Checked once more, because this runs on a later turn of the event loop and
                    // the window may have closed since the password was given.
                    if (!self)
                        return;
                    if (!proved)
                        QVLog("Export cancelled: the master password was not given");
                    else if (!self->vaultIsOpen())
                        QVLog("Export cancelled: the vault was locked meanwhile");
                    else
                        perform();
                });
            });
    });
}

void MainWindowImportExport::showExportOfType(uint64_t type)
{
    const ExportTexts texts = recordExportTexts(type);
    // The block captures this without a guard; confirmExport makes up for it by calling the block
    // only after its own check that the object still exists.
    confirmExport(L(texts.message), L(texts.informative), [this, type] {
        // performExport uses the type as an index into its text arrays, so a larger value has to
        // stop here.
        if (type <= QKExportOperation::ExportSelectedEntries)
            performExport(type);
    });
}

void MainWindowImportExport::showExportImagesOfType(uint64_t type)
{
    const ExportTexts texts = imageExportTexts(type);
    confirmExport(L(texts.message), L(texts.informative), [this, type] {
        // Guards the arrays in performExportImages in the same way.
        if (type <= QKExportOperation::ExportSelectedEntries)
            performExportImages(type);
    });
}

void MainWindowImportExport::performExport(uint64_t type)
{
    // The three arrays are indexed by export type, so their order must stay database, favorites,
    // selected entries.
    static const char* const titles[] = {"Export", "Export Favorites", "Export Selected Entries"};
    static const char* const messages[] = {
        "Your database will be exported to an unencrypted, plain-text file.",
        "Your Favorites list will be exported to an unencrypted, plain-text file.",
        "Your selected entries will be exported to an unencrypted, plain-text file."};
    static const char* const progress[] = {"Exporting your records...", "Exporting your Favorites...",
                                           "Exporting your selected entries..."};
    Panels::Options options;
    options.title = L(titles[type]);
    options.message = L(messages[type]);
    options.fileName = L("Rurureru Export");
    options.directory = downloadsFolder();
    options.canCreateDirectories = true;
    // The file types follow the format: CSV first for the two CSV layouts, text first for plain text.
    options.nameFilters = {L("CSV (*.csv *.txt)"), L("Rurureru CSV (*.csv *.txt)"),
                           L("Plain Text (*.txt *.csv)")};
    options.selectedNameFilter = m_exportFormat;
    int format = m_exportFormat;
    // format goes in as the remembered filter and comes back as the one the user chose; the order
    // of nameFilters therefore has to match the Format constants.
    const QStringList paths = Panels::run(Panels::Kind::Save, options, m_controller.window(), &format);
    if (paths.isEmpty() || format < FormatCSV || format > FormatPlainText)
        return;
    // Kept only after a file was chosen, so a cancelled panel does not change the format offered
    // next time.
    m_exportFormat = format;

    const QUrl url = QUrl::fromLocalFile(paths.first());
    // Collected now and not when the operation starts, so changing the selection while it waits
    // does not change what is exported.
    const QList<DMEntryPtr> records = recordsOfType(type);
    std::shared_ptr<QKExportOperation> operation;
    if (format == FormatPlainText) {
        operation = std::make_shared<QKPlainTextExportOperation>(url, records);
    } else {
        auto csv = std::make_shared<QKCSVExportOperation>(url, records);
        // One operation class writes both CSV layouts, and this flag picks between them.
        csv->setSkeinCSV(format == FormatRurureruCSV);
        operation = csv;
    }
    // The type tells a database export, which comes with an empty record list, from a favorites or
    // selection export that found no records.
    operation->setType(type);
    startExport(std::move(operation), L(progress[type]));
}

void MainWindowImportExport::performExportImages(uint64_t type)
{
    // Indexed by export type, in the same order as the arrays in performExport.
    static const char* const titles[] = {"Export Images", "Export Favorites Images",
                                         "Export Selected Entries Images"};
    static const char* const messages[] = {
        "", "Your favorites images will be exported to plain-text zip file",
        "Your selected Entries images will be exported to plain-text zip file"};
    static const char* const progress[] = {"Exporting Images...", "Exporting Favorites Images...",
                                           "Exporting Selected Entries Images..."};
    Panels::Options options;
    options.title = L(titles[type]);
    if (*messages[type])
        options.message = L(messages[type]);
    options.fileName = L("Rurureru Images");
    options.directory = downloadsFolder();
    options.canCreateDirectories = true;
    options.nameFilters = {L("Zip archive (*.zip)")};
    const QStringList paths = Panels::run(Panels::Kind::Save, options, m_controller.window());
    if (paths.isEmpty())
        return;
    auto operation =
        std::make_shared<QKImageExportOperation>(QUrl::fromLocalFile(paths.first()), recordsOfType(type));
    // Needed for the same reason as in performExport: recordsOfType gives an empty list for the
    // whole database.
    operation->setType(type);
    startExport(std::move(operation), L(progress[type]));
}

void MainWindowImportExport::startExport(std::shared_ptr<QKExportOperation> operation,
                                         const QString& progressText)
{
    // The delegate is in place before queueing, so exportStarted and the closing callbacks have a
    // receiver.
    operation->setDelegate(this);
    QPointer<MainWindowImportExport> self(this);
    m_queue.addOperationAfterSessionEnds(std::move(operation), [self, progressText] {
        if (!self)
            return;
        // The vault is read off the main thread: auto-lock waits for the export as for an import.
        self->m_exportRunning = true;
        // m_exportRunning, set just before, records that this timer was stopped; the closing
        // callbacks restart it only if the flag is set.
        self->m_controller.stopAutolockTimer();
        self->m_controller.showProgressSheetWithMessage(progressText);
    });
}

QList<DMEntryPtr> MainWindowImportExport::recordsOfType(uint64_t type) const
{
    QList<DMEntryPtr> records;
    // The whole database is not listed here: that type falls through to an empty list, and the
    // operation goes by its type.
    if (type == QKExportOperation::ExportFavorites)
        records = DMEntry::getFavorites();
    else if (type == QKExportOperation::ExportSelectedEntries)
        records = sortedSelectedEntries();
    else
        return {};
    // Sorted by the window's own descriptors, so the file follows the order the user has set for
    // the list.
    sortEntries(records, m_controller.sortDescriptors());
    return records;
}

QList<DMEntryPtr> MainWindowImportExport::sortedSelectedEntries() const
{
    // The rows come in the order of the selection model; recordsOfType does the sorting
    // afterwards.
    QList<DMEntryPtr> records;
    QKTableView* list = m_controller.entriesView();
    // Without a list or a selection model nothing can be selected, so the result is empty.
    if (!list || !list->selectionModel())
        return records;
    for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
        // History's section titles are not records.
        const DMEntryPtr shown = m_controller.lists().entryAtEntryListRow(index.row());
        if (!shown)
            continue;
        // The record is looked up again by its key, so the export works with the stored entry; one
        // that is no longer found is left out.
        if (DMEntryPtr stored = DMEntry::entryWithKey(shown->key()))
            records << stored;
    }
    return records;
}

void MainWindowImportExport::exportStarted()
{
    // Polling rests during the export; exportCompleted and exportFailed both start it again.
    if (LoginDelegate* document = m_controller.loginDelegate())
        document->stopEndSessionPolling();
}

void MainWindowImportExport::exportCompleted()
{
    m_controller.finishProgressSheetWithMessage(L("Export completed. Your file is ready."));
    if (LoginDelegate* document = m_controller.loginDelegate())
        document->startEndSessionPolling();
    // exchange reads the flag and clears it in one step, so a second closing report, or one for an
    // export whose start block never ran, does not touch the timer.
    if (std::exchange(m_exportRunning, false))
        m_controller.startAutolockTimer();
}

void MainWindowImportExport::exportFailed(const NamedException& exception)
{
    QVLog(QStringLiteral("Export failed with exception: %1: %2").arg(exception.name(), exception.reason()));
    // Copied now, since the exception is only a reference and may be gone when the queued alert
    // runs.
    const QString reason = exception.reason();
    // Guarded because the window can close before the queued alert has its turn; the alert then
    // opens without a parent.
    QPointer<QWidget> window = m_controller.window();
    // Queued: the progress sheet goes first, the alert then runs on its own.
    QTimer::singleShot(0, this, [window, reason] {
        Alert alert(window.data());
        alert.setAlertStyle(Alert::Style::Warning);
        alert.setMessageText(L("An error occurred during export"));
        alert.setInformativeText(reason);
        alert.addButton(L("OK"));
        alert.runModal();
    });
    // Although it stands below the alert, this runs first: the timer's block waits for the event
    // loop.
    m_controller.dismissProgressSheet();
    if (LoginDelegate* document = m_controller.loginDelegate())
        document->startEndSessionPolling();
    // The same test as in exportCompleted: auto-lock resumes only if this export had stopped it.
    if (std::exchange(m_exportRunning, false))
        m_controller.startAutolockTimer();
}

void MainWindowImportExport::showImportHelp()
{
    // The page is named by key alone; the handler finds the address, so a change of address needs
    // no change here.
    QVBundledURLHandler::sharedHandler().openURLForKey(QStringLiteral("QKImportHelpURLKey"));
}

void MainWindowImportExport::showExportHelp()
{
    QVBundledURLHandler::sharedHandler().openURLForKey(QStringLiteral("QKExportHelpURLKey"));
}

} // namespace rr
