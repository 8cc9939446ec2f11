#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "importexport/ExportOperationDelegate.h"
#include "importexport/ImportOperationDelegate.h"
#include "importexport/QVOperationQueue.h"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace rr {

class EditWindowController;
class QKExportOperation;
class QVImportOperation;

// The main window's import and export commands: the open and save panels, the confirmation and
// the master password asked again before anything leaves the vault, the import sheet and the
// progress sheet, and the delegate of every operation. Imports and exports run one at a time on
// the window's operation queue, off the main thread, once any sync session has ended.
class MainWindowImportExport : public QObject,
                               public ImportOperationDelegate,
                               public ExportOperationDelegate {
    Q_OBJECT
  public:
    enum class Importer {
        RurureruCSV,
        CSV,
        MSecure,
        KeePass,
        Keeper,
        Enpass,
        RoboForm,
        Bitwarden,
        LastPass,
        OnePasswordCSV,
        OnePasswordPUX,
        Dashlane,
        PasswordBoss,
    };
    // Items of the save panel's format choice.
    enum ExportFormat { FormatCSV = 0, FormatRurureruCSV = 1, FormatPlainText = 2 };

    // The window's one instance, made on first use and owned by the window controller.
    static MainWindowImportExport& of(EditWindowController& controller);
    // For the lock: waits, on any thread, for what the window's queue holds; empty while no
    // import or export is queued or running.
    static std::function<void()> waitForOperationsOf(EditWindowController& controller);
    explicit MainWindowImportExport(EditWindowController& controller);
    ~MainWindowImportExport() override; // waits for a running operation

    void showImportChooser(Importer importer);
    // 0 the whole vault, 1 the favourites, 2 the selected entries.
    void showExportOfType(uint64_t type);
    void showExportImagesOfType(uint64_t type);
    void showImportHelp();
    void showExportHelp();

    QVOperationQueue& queue() { return m_queue; }
    int exportFormat() const { return m_exportFormat; }

    // The import sheet.
    QDialog* importSheet();
    QProgressBar* importProgressIndicator() const { return m_importProgressIndicator; }
    QLabel* importStatusLabel() const { return m_importStatusLabel; }
    // Under the bar once an import completed without some attachments: which ones.
    QLabel* importLeftOutLabel() const { return m_importLeftOutLabel; }
    QPushButton* importButtonOK() const { return m_importButtonOK; }
    void dismissImportSheet();

    // ImportOperationDelegate
    void importStarted() override;
    void importProgressShouldUseMaximumValue(float maximum) override;
    void importIncrementedBy(double steps) override;
    void importLeftOutAttachments(const QStringList& attachments) override;
    void importCompleted() override;
    void importEncounteredError(const Error& error) override;
    // ExportOperationDelegate
    void exportStarted() override;
    void exportCompleted() override;
    void exportFailed(const NamedException& exception) override;

  private:
    bool vaultIsOpen() const;
    void startImport(std::shared_ptr<QVImportOperation> operation);
    void showImportSheet();
    void importFinished();
    void saveErrorAsNote(const Error& error);

    // After the confirmation: the master password again, then the save panel.
    void confirmExport(const QString& message, const QString& informative, std::function<void()> perform);
    void performExport(uint64_t type);
    void performExportImages(uint64_t type);
    void startExport(std::shared_ptr<QKExportOperation> operation, const QString& progressText);
    QList<DMEntryPtr> recordsOfType(uint64_t type) const;
    QList<DMEntryPtr> sortedSelectedEntries() const;

    EditWindowController& m_controller;
    QVOperationQueue m_queue;
    int m_exportFormat = FormatCSV;
    bool m_exportRunning = false;
    QPointer<QDialog> m_importSheet;
    QProgressBar* m_importProgressIndicator = nullptr;
    QLabel* m_importStatusLabel = nullptr;
    QLabel* m_importLeftOutLabel = nullptr;
    QPushButton* m_importButtonOK = nullptr;
    QStringList m_leftOutAttachments;
};

} // namespace rr
