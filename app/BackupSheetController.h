#pragma once

#include "app/QKBackupNode.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <QWidget>

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QDialog;
class QPushButton;
class QTableView;

namespace rr {

class BackupSheetController;
class BackupsTableModel;
class VeilDBManager;

class BackupSheetControllerDelegate {
  public:
    virtual ~BackupSheetControllerDelegate() = default;
    // The backup to go back to is chosen and its password known; the delegate locks the
    // application and restores it (restorePendingBackup) once the database is closed.
    virtual void backupSheetControllerDidRevertToBackup(BackupSheetController& controller) = 0;
};

// The backups sheet: the backup files of the backup folder, newest name first, with Backup,
// Rename, Revert, Delete and Done.
class BackupSheetController : public WindowController {
    Q_OBJECT
  public:
    // What a revert restores once the lock has closed the vault.
    struct PendingRestore {
        QString backupPath;
        SecureString password;
    };

    explicit BackupSheetController(VeilDBManager& manager, QObject* parent = nullptr);
    ~BackupSheetController() override;

    void setDelegate(BackupSheetControllerDelegate* delegate) { m_delegate = delegate; }

    // The error domain of failed backups: the application identifier's prefix + ".Skein.osx.backup".
    static QString errorDomain();
    // The folder of QKBackupPathPreferenceKey (a path, or bookmark data holding one); empty when unset.
    static QString backupURL();
    // "Rurureru <date>.db", with a number added while that name is taken in the folder.
    static QString generatedBackupName(const QString& folder, const QDateTime& now);

    void scanBackupsDirectory();
    void setupButtons() { _configureButtons(); }
    const QList<QKBackupNode*>& backups() const { return m_backups; }
    QList<QKBackupNode*> selectedBackups() const;
    void selectBackups(const QList<QKBackupNode*>& nodes);

    // A consistent copy of the open vault in the backup folder, under the generated name.
    bool backupDatabase(Error* error);
    // The same under name (".db" is added); a name already taken fails.
    bool backupDatabaseWithName(const QString& name, Error* error);
    bool renameBackup(QKBackupNode* node, const QString& newName, Error* error = nullptr);

    // Actions.
    void performBackup();
    void renameSelected();
    void revertToSelected();
    void deleteSelected();
    void dismiss();

    // The revert the delegate carries out; empty once taken.
    std::optional<PendingRestore> takePendingRestore();
    // Replaces the closed vault by the backup; a failure is logged and shown, the vault left as it was.
    static bool restorePendingBackup(VeilDBManager& manager, const PendingRestore& restore);

    QDialog* sheet();
    QTableView* tableView();
    QPushButton* buttonBackup();
    QPushButton* buttonRename();
    QPushButton* buttonRevert();
    QPushButton* buttonDelete();
    QPushButton* buttonDone();

  protected:
    QWidget* makeWindow() override;

  private:
    void _settingsUpdated(const Notification& notification);
    void _configureButtons();
    void _sortFiles();
    void _performRevert();
    void _revertAfterSessionEnded();
    void _revertWithPassword(const QString& backupPath, const SecureString& password,
                             const QString& askAgain);
    void _askForBackupPassword(const QString& backupPath, const QString& message);
    void _finishRevert(const QString& backupPath, const SecureString& password);
    void _performDelete();
    void confirmSelection(const QString& message, const QString& informative, const QString& confirmTitle,
                          void (BackupSheetController::*action)());
    void presentError(const Error& error);

    VeilDBManager& m_manager;
    BackupSheetControllerDelegate* m_delegate = nullptr;
    QList<QKBackupNode*> m_backups;
    // Paths: a rescan (after the revert's own backup) replaces the nodes.
    QStringList m_selectedBackupNodesBeforeAlertPresentation;
    std::optional<PendingRestore> m_pendingRestore;
    BackupsTableModel* m_model = nullptr;
    QDialog* m_sheet = nullptr;
    QTableView* m_tableView = nullptr;
    QPushButton* m_buttonBackup = nullptr;
    QPushButton* m_buttonRename = nullptr;
    QPushButton* m_buttonRevert = nullptr;
    QPushButton* m_buttonDelete = nullptr;
    QPushButton* m_buttonDone = nullptr;
};

} // namespace rr
