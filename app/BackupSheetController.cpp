/*
 * Lists the backup files of the configured folder in a table and lets the user create, rename,
 * delete and revert to them. A scan turns the folder's files into nodes, and the table model reads
 * that same list, so each change to it is followed by a model reset and a restored selection.
 * Delete and revert first store the selected paths, then ask, then act on the stored paths. A
 * revert backs up the current vault, checks the chosen file on a worker thread, asks for another
 * password if needed, and leaves a pending restore for the delegate to carry out through
 * restorePendingBackup().
 */
#include "app/BackupSheetController.h"

#include "app/AppKeys.h"
#include "frameworks/CoreRurureru/QVSessionWaiter.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/SheetManager.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

namespace rr {

// The table's rows: one backup each, with its name, date and size. Cells are not editable;
// renaming goes through the Rename button.
class BackupsTableModel : public QAbstractTableModel {
  public:
    // Keeps a reference to the controller's list, not a copy. The list can therefore change
    // without the model noticing, and whoever changes it must call reset().
    explicit BackupsTableModel(const QList<QKBackupNode*>& backups, QObject* parent)
        : QAbstractTableModel(parent), m_backups(backups)
    {
    }
    // Tells the view that everything changed. The view's selection is lost by this, so callers
    // save it beforehand and select the rows again afterwards.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override
    {
        // A valid parent means a question about children of a cell; a flat table has none, so the
        // answer is 0.
        return parent.isValid() ? 0 : int(m_backups.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The row is checked against the current list because an index may have been made before
        // the list became shorter.
        if (!index.isValid() || index.row() >= m_backups.size())
            return {};
        const QKBackupNode* node = m_backups.at(index.row());
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return node->name();
        case 1:
            return QLocale().toString(node->modificationDate(), QLocale::ShortFormat);
        default:
            // Column 2, the size. The SI format counts in powers of 1000 with one decimal: 1536000
            // bytes read as 1.5 MB in an English locale.
            return QLocale().formattedDataSize(node->size(), 1, QLocale::DataSizeSIFormat);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* titles[] = {"Name", "Date", "Size"};
        return L(titles[section]);
    }

  private:
    // Owned by the controller, which also deletes the nodes.
    const QList<QKBackupNode*>& m_backups;
};

namespace {

Error backupError(const QString& reason)
{
    return Error(BackupSheetController::errorDomain(), 1, L("Unable to create backup"), reason);
}

// Whether the backup opens with the password and passes SQLite's quick check: found out before
// the vault is locked for the revert, the user keeps working in it otherwise.
bool checkBackup(const QString& path, const SecureString& password, Error* error)
{
    // Every failure other than a wrong password is reported as this one error, so the caller has
    // just two cases to tell apart: ask for another password or give up.
    const Error damaged(BackupSheetController::errorDomain(), 4, L("The backup file is damaged."));
    // A separate manager opens the backup file, so the connection to the user's own vault is not
    // involved.
    VeilDBManager reader{QUrl::fromLocalFile(path)};
    Error failure;
    if (!reader.openRurureruDatabaseWithPassword(password, &failure)) {
        // The engine may find the damage while opening already; only a wrong password differs.
        *error = VeilDBManager::isWrongPasswordError(failure) ? failure : damaged;
        return false;
    }
    Error readError;
    // SQLite answers a quick check with a single row "ok" when it finds no problem, and with rows
    // describing the problems otherwise. An unreadable or empty answer counts as damage too.
    const SQLRows rows = reader.rowsFor(QStringLiteral("PRAGMA quick_check"), {}, &readError);
    reader.reallyCloseDatabase();
    if (readError.isNull() && !rows.isEmpty() && rows.first().value(0).toString() == QLatin1String("ok"))
        return true;
    *error = damaged;
    return false;
}

} // namespace

BackupSheetController::BackupSheetController(VeilDBManager& manager, QObject* parent)
    : WindowController(QStringLiteral("BackupSheet"), parent), m_manager(manager)
{
    // The backup folder is a setting, so a changed setting triggers a new scan. The observer is
    // not limited to one key: any settings change rescans.
    NotificationCenter::defaultCenter().addObserver(this, NSUserDefaultsDidChangeNotification, nullptr,
                                                    [this](const Notification& n) { _settingsUpdated(n); });
}

BackupSheetController::~BackupSheetController()
{
    // The observer's callback holds a plain this pointer and must not outlive the controller.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(this);
}

QString BackupSheetController::errorDomain()
{
    // The last component of the identifier is replaced: "a.b.c" gives "a.b.Skein.osx.backup".
    // Without a dot, lastIndexOf() returns -1 and left(-1) keeps the whole identifier.
    const QString identifier = VeilDBManager::applicationIdentifier();
    return identifier.left(identifier.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".Skein.osx.backup");
}

QString BackupSheetController::backupURL()
{
    // The setting can hold bytes or a string. Any other type, including a missing value, gives an
    // empty path, which the scan and the backup treat as no folder set.
    const QVariant value = UserDefaults::standardUserDefaults().objectForKey(QKBackupPathPreferenceKey);
    // Bookmark data is the folder's absolute path on this platform.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return {};
}

QString BackupSheetController::generatedBackupName(const QString& folder, const QDateTime& now)
{
    // No ":" or "/": the date text is part of a file name. A name already taken moves on to
    // the next free second: any suffix would sort before the name it follows, newest last.
    const QDir dir(folder);
    // If the name for 14.03.07 is taken, 14.03.08 is tried, then 14.03.09, until no file with the
    // backup extension has that name.
    for (QDateTime time = now;; time = time.addSecs(1)) {
        const QString name =
            QStringLiteral("Rurureru %1").arg(time.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")));
        if (!QFileInfo::exists(dir.filePath(name + QKBackupNode::Extension)))
            return name;
    }
}

// ---------------------------------------------------------------------------------------------
// The window

QWidget* BackupSheetController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("backupSheet"));
    m_sheet->setWindowTitle(tr("Backups"));
    m_sheet->resize(620, 380);
    auto* layout = new QVBoxLayout(m_sheet);
    auto* title = new QLabel(tr("Database Backups"), m_sheet);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(
        new QLabel(tr("Backups are copies of your encrypted database in the backup folder. Reverting "
                      "replaces your database with the selected backup."),
                   m_sheet));

    // The model is handed m_backups by reference, so rows from a scan made before the window
    // existed show up at once.
    m_model = new BackupsTableModel(m_backups, this);
    m_tableView = new QTableView(m_sheet);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_model);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_tableView->verticalHeader()->hide();
    m_tableView->setShowGrid(false);
    m_tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_tableView->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(m_tableView, 1);
    // setModel() gives the view a new selection model, so this connection has to come after it.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _configureButtons(); });

    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, m_sheet);
        b->setObjectName(QString::fromLatin1(name));
        // Buttons in a QDialog are auto-default unless told otherwise, and Return would press
        // whichever has the focus. With this off, Return goes to Done, the default button.
        b->setAutoDefault(false);
        return b;
    };
    m_buttonBackup = button(tr("Backup"), "buttonBackup");
    m_buttonRename = button(tr("Rename…"), "buttonRename");
    m_buttonRevert = button(tr("Revert"), "buttonRevert");
    m_buttonDelete = button(tr("Delete"), "buttonDelete");
    m_buttonDone = button(tr("Done"), "buttonDone");
    m_buttonDone->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_buttonBackup);
    buttons->addWidget(m_buttonRename);
    buttons->addWidget(m_buttonRevert);
    buttons->addWidget(m_buttonDelete);
    buttons->addStretch(1);
    buttons->addWidget(m_buttonDone);
    layout->addLayout(buttons);
    connect(m_buttonBackup, &QPushButton::clicked, this, &BackupSheetController::performBackup);
    connect(m_buttonRename, &QPushButton::clicked, this, &BackupSheetController::renameSelected);
    connect(m_buttonRevert, &QPushButton::clicked, this, &BackupSheetController::revertToSelected);
    connect(m_buttonDelete, &QPushButton::clicked, this, &BackupSheetController::deleteSelected);
    connect(m_buttonDone, &QPushButton::clicked, this, &BackupSheetController::dismiss);
    // A double click takes the same path as the Rename button, including its test for exactly one
    // selected row.
    connect(m_tableView, &QTableView::doubleClicked, this, &BackupSheetController::renameSelected);
    _configureButtons();
    return m_sheet;
}

QDialog* BackupSheetController::sheet()
{
    // window() comes first in this and the following accessors because the widget pointers are
    // filled in by makeWindow().
    window();
    return m_sheet;
}
QTableView* BackupSheetController::tableView()
{
    window();
    return m_tableView;
}
QPushButton* BackupSheetController::buttonBackup()
{
    window();
    return m_buttonBackup;
}
QPushButton* BackupSheetController::buttonRename()
{
    window();
    return m_buttonRename;
}
QPushButton* BackupSheetController::buttonRevert()
{
    window();
    return m_buttonRevert;
}
QPushButton* BackupSheetController::buttonDelete()
{
    window();
    return m_buttonDelete;
}
QPushButton* BackupSheetController::buttonDone()
{
    window();
    return m_buttonDone;
}

void BackupSheetController::_configureButtons()
{
    // Backups can be made and listed without the window, and then there are no buttons to update.
    if (!m_sheet)
        return;
    // Renaming and reverting need exactly one backup, deleting at least one. With three rows
    // selected only Delete of these three is enabled.
    const qsizetype selected = selectedBackups().size();
    m_buttonRevert->setEnabled(selected == 1);
    m_buttonRename->setEnabled(selected == 1);
    m_buttonDelete->setEnabled(selected >= 1);
}

// Translates selected rows into nodes of the current list. The pointers are good only until the
// next scan, which deletes the nodes; code that waits for the user keeps paths or a QPointer
// instead.
QList<QKBackupNode*> BackupSheetController::selectedBackups() const
{
    QList<QKBackupNode*> nodes;
    if (!m_tableView)
        return nodes;
    for (const QModelIndex& index : m_tableView->selectionModel()->selectedRows())
        if (index.row() < m_backups.size())
            nodes.append(m_backups.at(index.row()));
    return nodes;
}

// Replaces the selection with the rows of the given nodes. Nodes are matched by pointer, so they
// must come from the current list, and nodes not in it are ignored. Since the rows are looked up
// afresh, the selection follows a backup that moved during sorting.
void BackupSheetController::selectBackups(const QList<QKBackupNode*>& nodes)
{
    window();
    QItemSelection selection;
    // Each matching row is selected across columns 0 to 2, because selectedRows() reports a row
    // only when all of its cells are selected.
    for (qsizetype row = 0; row < m_backups.size(); ++row)
        if (nodes.contains(m_backups.at(row)))
            selection.select(m_model->index(int(row), 0), m_model->index(int(row), 2));
    m_tableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // A model reset clears the selection without emitting selectionChanged, so an empty selection
    // here may bring no signal and the buttons are updated directly.
    _configureButtons();
}

// ---------------------------------------------------------------------------------------------
// Listing

void BackupSheetController::_settingsUpdated(const Notification& notification)
{
    (void)notification;
    // Settings may change on any thread; the list and its table live on the main one.
    if (Dispatch::isMainThread()) {
        scanBackupsDirectory();
        return;
    }
    // The controller may be gone by the time the main thread runs the block; the guarded pointer
    // then reads as null.
    QPointer<BackupSheetController> self(this);
    Dispatch::main([self] {
        if (self)
            self->scanBackupsDirectory();
    });
}

// Rebuilds the list from the folder and keeps the selection where the same files still exist. Runs
// on the main thread, after settings changes, backups and deletions.
void BackupSheetController::scanBackupsDirectory()
{
    // The selection is remembered by file path because the nodes themselves are about to be
    // replaced.
    QStringList selectedPaths;
    for (const QKBackupNode* node : selectedBackups())
        selectedPaths << node->filePath();
    QList<QKBackupNode*> found;
    const QString folder = backupURL();
    if (folder.isEmpty()) {
        QVLog("Missing backups folder URL, this can be reset in Preferences");
    } else {
        // Hidden files and folders are left out; the suffix test is case-sensitive.
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files, QDir::NoSort))
            if (file.fileName().endsWith(QKBackupNode::Extension))
                found.append(new QKBackupNode(file.filePath(), this));
    }
    // The reset comes before the deletion. It drops the selection, so when _sortFiles() reads it
    // below, old row numbers are not mistaken for new nodes.
    if (m_model)
        m_model->reset();
    // The nodes have the controller as parent, but without this each scan would leave the previous
    // set alive until the controller goes.
    qDeleteAll(m_backups);
    m_backups = found;
    // A renamed backup may belong elsewhere in the order, so a node's name change sorts the list
    // again without reading the folder.
    for (QKBackupNode* node : m_backups)
        connect(node, &QKBackupNode::nameChanged, this, [this] { _sortFiles(); });
    _sortFiles();
    QList<QKBackupNode*> keep;
    for (QKBackupNode* node : m_backups)
        if (selectedPaths.contains(node->filePath()))
            keep << node;
    if (m_sheet)
        selectBackups(keep);
}

// Sorts by name in descending order, ignoring case. Generated names contain the time from the
// largest unit to the smallest, so the newest is on top: 14.03.08 comes above 14.03.07.
void BackupSheetController::_sortFiles()
{
    // Taken before the first reset, which would clear it. The nodes survive sorting, so pointers
    // are enough here, unlike in a scan.
    const QList<QKBackupNode*> selected = selectedBackups();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    if (m_model)
        m_model->reset();
    std::stable_sort(m_backups.begin(), m_backups.end(), [&](const QKBackupNode* a, const QKBackupNode* b) {
        return collator.compare(a->name(), b->name()) > 0;
    });
    if (m_model)
        m_model->reset();
    if (m_sheet)
        selectBackups(selected);
}

// ---------------------------------------------------------------------------------------------
// Making backups

bool BackupSheetController::backupDatabase(Error* error)
{
    // Makes the name from the current time, so the user is not asked for one.
    return backupDatabaseWithName(generatedBackupName(backupURL(), QDateTime::currentDateTime()), error);
}

// Checks everything before copying: a folder is set, the name is acceptable, the folder exists or
// can be created, and the target is not taken. An existing file is refused, not overwritten. The
// list is rescanned only after a successful copy.
bool BackupSheetController::backupDatabaseWithName(const QString& name, Error* error)
{
    // The common way out for failures: logs the reason, fills in the error if the caller passed
    // one, and returns the false that the caller returns in turn.
    auto fail = [&](const Error& failure) {
        QVLog(QStringLiteral("Error copying backup database: %1").arg(failure.localizedFailureReason()));
        if (error)
            *error = failure;
        return false;
    };
    const QString folder = backupURL();
    if (folder.isEmpty())
        return fail(backupError(L("No backup folder is set.")));
    QString problem;
    // An empty result means the name was rejected, with the explanation in problem.
    const QString fileName = QKBackupNode::fileNameForTypedName(name, &problem);
    if (fileName.isEmpty())
        return fail(backupError(problem));
    if (!QFileInfo(folder).isDir() && !Paths::ensureDirectory(folder))
        return fail(backupError(L("The backup folder “%1” could not be created.").arg(folder)));
    const QString target = QDir(folder).filePath(fileName);
    if (QFileInfo::exists(target))
        return fail(backupError(L("A backup named “%1” already exists.").arg(fileName)));
    Error copyError;
    // The user sees the general message with the manager's reason; the full text of the original
    // error travels along under NSUnderlyingError.
    if (!m_manager.backupDatabaseToPath(target, &copyError))
        return fail(Error(errorDomain(), 1, L("Unable to create backup"), copyError.localizedFailureReason(),
                          {{QStringLiteral("NSUnderlyingError"), copyError.fullText()}}));
    scanBackupsDirectory();
    return true;
}

void BackupSheetController::performBackup()
{
    Error error;
    if (!backupDatabase(&error)) {
        // Without a loaded window the alert stands alone, so this also works when a backup is
        // started from elsewhere.
        Alert alert(isWindowLoaded() ? m_sheet : nullptr);
        alert.setMessageText(L("Unable to create a backup: %1").arg(error.localizedDescription()));
        alert.setInformativeText(L("Please check the Backup Folder location in your Preferences"));
        alert.addButton(L("OK"));
        alert.runModal();
    }
    _configureButtons();
}

// ---------------------------------------------------------------------------------------------
// Renaming

bool BackupSheetController::renameBackup(QKBackupNode* node, const QString& newName, Error* error)
{
    // A null node gives false and leaves the error untouched.
    return node && node->setName(newName, error);
}

void BackupSheetController::renameSelected()
{
    const QList<QKBackupNode*> selected = selectedBackups();
    if (selected.size() != 1)
        return;
    // A settings change can trigger a scan and delete the node while the prompt is open, so the
    // callback tests this guarded pointer.
    QPointer<QKBackupNode> node = selected.first();
    auto* prompt = new QInputDialog;
    prompt->setObjectName(QStringLiteral("renameBackupSheet"));
    prompt->setWindowTitle(tr("Rename Backup"));
    prompt->setLabelText(tr("New name for the backup:"));
    prompt->setTextValue(node->name());
    QPointer<BackupSheetController> self(this);
    SheetManager::shared().beginSheet(prompt, m_sheet, [self, node, prompt](int code) {
        const QString typed = prompt->textValue();
        // The prompt is released before the early return, so cancelling frees it too.
        prompt->deleteLater();
        if (!self || !node || code != QDialog::Accepted)
            return;
        Error error;
        if (!self->renameBackup(node, typed, &error))
            self->presentError(error);
    });
}

// ---------------------------------------------------------------------------------------------
// Deleting

void BackupSheetController::deleteSelected()
{
    // Only asks; _performDelete() does the work once the user confirms.
    confirmSelection(L("Permanently delete the selected file?"),
                     L("Are you sure you want to delete the selected database backup file? This operation "
                       "cannot be undone."),
                     L("Delete"), &BackupSheetController::_performDelete);
}

// Shared by delete and revert. Stores the paths of the selected backups, shows a critical alert
// and runs the action only if its first button is pressed. With nothing selected no alert appears.
// Paths are stored instead of nodes because a scan may replace the nodes before the user answers.
void BackupSheetController::confirmSelection(const QString& message, const QString& informative,
                                             const QString& confirmTitle,
                                             void (BackupSheetController::*action)())
{
    // The confirmed action works on the selection taken now.
    m_selectedBackupNodesBeforeAlertPresentation.clear();
    for (const QKBackupNode* node : selectedBackups())
        m_selectedBackupNodesBeforeAlertPresentation << node->filePath();
    if (m_selectedBackupNodesBeforeAlertPresentation.isEmpty())
        return;
    auto* alert = new Alert(m_sheet);
    alert->setAlertStyle(Alert::Style::Critical);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButton(confirmTitle);
    alert->addButton(L("Cancel"));
    QPointer<BackupSheetController> self(this);
    alert->beginSheetModalForWindow(m_sheet, [self, action](int code) {
        if (self && code == ModalResponse::FirstButton)
            (self->*action)();
    });
}

void BackupSheetController::_performDelete()
{
    // Takes the paths and empties the member in one step, so a confirmed deletion cannot be
    // applied a second time.
    const QStringList paths = std::exchange(m_selectedBackupNodesBeforeAlertPresentation, {});
    for (const QString& path : paths) {
        QFile file(path);
        // A failure is reported and the loop goes on: if the second of three files cannot be
        // removed, the third is still tried.
        if (!file.remove())
            presentError(Error(errorDomain(), 3,
                               L("Unable to delete backup “%1”").arg(QFileInfo(path).fileName()),
                               file.errorString()));
    }
    // Runs after failures as well, so the table shows the files that are really left.
    scanBackupsDirectory();
}

// ---------------------------------------------------------------------------------------------
// Reverting

void BackupSheetController::revertToSelected()
{
    // The button is enabled for a single selection only, so confirmSelection() stores one path for
    // _performRevert().
    confirmSelection(L("Revert database to backup?"),
                     L("Are you sure you want to revert the current database to the selected database backup "
                       "file? Your current database file will be backed up, first."),
                     L("Revert"), &BackupSheetController::_performRevert);
}

// First step after the confirmation. The remaining work continues in the callback, and is dropped
// if the controller has gone by then.
void BackupSheetController::_performRevert()
{
    // The vault file is replaced only while no sync session end is using it.
    QPointer<BackupSheetController> self(this);
    QVSessionWaiter::waitWithWindow(m_sheet, L("Revert to Backup"), [self] {
        if (self)
            self->_revertAfterSessionEnded();
    });
}

// Saves the current vault before anything else and gives up if that fails, so a revert does not go
// ahead without a copy of the present state.
void BackupSheetController::_revertAfterSessionEnded()
{
    Error error;
    if (!backupDatabase(&error)) {
        presentError(error);
        QVLog(QStringLiteral("aborting db revert, unable to backup current file: %1").arg(error.fullText()));
        return;
    }
    // The backup just made has rescanned the folder and replaced all nodes; the stored path is
    // still valid.
    if (m_selectedBackupNodesBeforeAlertPresentation.isEmpty()) {
        QVLog("No backup node selected for revert");
        return;
    }
    const QString backupPath = m_selectedBackupNodesBeforeAlertPresentation.first();
    // A backup made before the master password was changed opens with the password of then.
    _revertWithPassword(backupPath, m_manager.cachedPassword(),
                        tr("This backup was made with another master password. Enter the master password of "
                           "the backup:"));
}

// Checks the backup with the given password and continues in one of three ways: the restore is
// handed over, another password is asked for, or an error is shown. A new password leads back
// here, so the round repeats until the check passes, the user cancels or the file proves unusable.
void BackupSheetController::_revertWithPassword(const QString& backupPath, const SecureString& password,
                                                const QString& askAgain)
{
    // The check derives the backup's key and reads all of it: off the main thread, so that the
    // window stays responsive meanwhile.
    QPointer<BackupSheetController> self(this);
    // The worker and the block on the main thread share this one copy; it is freed when the last
    // of them is done.
    auto secret = std::make_shared<SecureString>(password);
    Dispatch::global(Priority::High, [self, backupPath, secret, askAgain] {
        // On the heap because the main thread reads it when the worker's block may have ended
        // already.
        auto check = std::make_shared<Error>();
        // The worker uses only captured values. The controller is a main-thread object, so self is
        // tested and used in the inner block alone.
        const bool usable = checkBackup(backupPath, *secret, check.get());
        Dispatch::main([self, backupPath, secret, askAgain, check, usable] {
            if (!self)
                return;
            if (usable) {
                self->_finishRevert(backupPath, *secret);
                return;
            }
            // Only this failure can be cured by the user, so it leads to the prompt instead of an
            // error.
            if (VeilDBManager::isWrongPasswordError(*check)) {
                self->_askForBackupPassword(backupPath, askAgain);
                return;
            }
            QVLog(QStringLiteral("Database revert failed: %1").arg(check->localizedDescription()));
            self->presentError(Error(errorDomain(), 4, L("The backup could not be restored."),
                                     check->localizedDescription()));
        });
    });
}

// Asks for the password the backup was made with. The message tells the first request from a
// repeated one. Cancelling ends the revert with the vault unchanged.
void BackupSheetController::_askForBackupPassword(const QString& backupPath, const QString& message)
{
    auto* prompt = new QInputDialog;
    prompt->setObjectName(QStringLiteral("backupPasswordSheet"));
    prompt->setWindowTitle(tr("Backup Password"));
    prompt->setLabelText(message);
    prompt->setTextEchoMode(QLineEdit::Password);
    prompt->setOkButtonText(tr("Revert"));
    QPointer<BackupSheetController> self(this);
    SheetManager::shared().beginSheet(prompt, m_sheet, [self, prompt, backupPath](int code) {
        SecureString password = SecureString::fromQString(prompt->textValue());
        // deleteLater() leaves the dialog alive until the event loop gets to it, so the typed text
        // is removed from the field right after it has been copied.
        prompt->setTextValue(QString());
        prompt->deleteLater();
        if (!self || code != QDialog::Accepted)
            return;
        // If this password is wrong too, the next prompt shows this text instead of the first
        // explanation.
        self->_revertWithPassword(backupPath, password,
                                  tr("The password is not the backup's master password. Try again:"));
    });
}

// The vault is not replaced here. The checked path and password are stored and the delegate is
// told; whoever performs the restore collects them with takePendingRestore().
void BackupSheetController::_finishRevert(const QString& backupPath, const SecureString& password)
{
    // Set before the delegate is called, so the delegate can already take the request inside its
    // callback.
    m_pendingRestore = PendingRestore{backupPath, password};
    if (m_delegate)
        m_delegate->backupSheetControllerDidRevertToBackup(*this);
}

// Hands out the pending restore once; a second call returns an empty optional.
std::optional<BackupSheetController::PendingRestore> BackupSheetController::takePendingRestore()
{
    std::optional<PendingRestore> taken = std::move(m_pendingRestore);
    // An optional that has been moved from still counts as holding a value, so it has to be reset
    // explicitly.
    m_pendingRestore.reset();
    return taken;
}

// Replaces the vault with the backup, using the manager and the request passed in and no state of
// the controller. Returns whether it worked; on failure the reason is logged in full and shown in
// an alert.
bool BackupSheetController::restorePendingBackup(VeilDBManager& manager, const PendingRestore& restore)
{
    Error error;
    if (manager.restoreDatabaseFromFileAtPath(restore.backupPath, restore.password, &error)) {
        QVLog("Database reverted to backup");
        return true;
    }
    QVLog(QStringLiteral("Database revert failed: %1").arg(error.fullText()));
    // The alert goes to the main thread, where widgets must live. The error is captured by value
    // because the block may run after this function has returned.
    Dispatch::main([error] {
        Alert alert;
        alert.setAlertStyle(Alert::Style::Critical);
        alert.setMessageText(L("Unable to revert to the backup: %1").arg(error.localizedFailureReason()));
        alert.setInformativeText(L("Your database was not changed. Unlock it with its master password."));
        alert.addButton(L("OK"));
        alert.runModal();
    });
    return false;
}

void BackupSheetController::dismiss()
{
    // Nothing to close if the window was never built.
    if (m_sheet)
        SheetManager::shared().endSheet(m_sheet, ModalResponse::OK);
}

void BackupSheetController::presentError(const Error& error)
{
    // The alert is attached to the sheet only while that is visible; otherwise it stands alone.
    // isWindowLoaded() is tested first so that m_sheet is not used before it exists.
    Alert alert(isWindowLoaded() && m_sheet->isVisible() ? m_sheet : nullptr);
    alert.setMessageText(error.localizedDescription());
    alert.setInformativeText(error.localizedFailureReason());
    alert.addButton(L("OK"));
    alert.runModal();
}

} // namespace rr
