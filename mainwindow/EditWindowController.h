#pragma once

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Document.h"
#include "platform/ui/ViewController.h"
#include "mainwindow/QKLoginView.h"
#include "platform/ui/WindowController.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace rr {

class LoginDelegate;
class QKButton;
class QKEntryViewController;
class QKMaskToggleView;
class QKSpinner;

// The controller of the vault's one main window: the lock screen, the three-pane content that
// replaces it after an unlock, the lists the panes show, the selection, and the flags every
// command validation reads.
class EditWindowController : public WindowController {
    Q_OBJECT
  public:
    // Source-list rows before the first category.
    enum SourceListRow { FavoritesRow = 0, RecentsRow = 1, JournalRow = 2, HistoryRow = 3, CategoriesHeadingRow = 4 };
    static constexpr int kFirstCategoryRow = 5;
    // The in-process pasteboard that carries whole records between the lists; the lock empties it.
    static inline const QString RecordPasteboardName = QStringLiteral("org.rurureru.SKEIN");

    explicit EditWindowController(const QString& windowNibName = QStringLiteral("EditWindowController"),
                                  QObject* parent = nullptr);
    ~EditWindowController() override;

    // Not owned: the vault document.
    LoginDelegate* loginDelegate() const { return m_loginDelegate; }
    void setLoginDelegate(LoginDelegate* delegate) { m_loginDelegate = delegate; }

    // Always "Rurureru", whatever the document is called.
    static QString windowTitleForDocumentDisplayName(const QString& displayName);

    // --- state other windows and the document read ---
    DMEntryPtr selectedEntry() const { return m_selectedEntry; }
    int selectedCategoryRow() const { return m_selectedCategoryRow; }
    const QList<DMCategoryPtr>& categories() const { return m_categories; }
    const QList<DMEntryPtr>& entries() const { return m_entries; }

    bool setupNewDatabase() const { return m_setupNewDatabase; }
    void setSetupNewDatabase(bool setup) { m_setupNewDatabase = setup; }
    bool isEditing() const { return m_isEditing; }
    void setIsEditing(bool editing) { m_isEditing = editing; }
    bool applyingLargeChangeset() const { return m_applyingLargeChangeset; }
    void setApplyingLargeChangeset(bool applying) { m_applyingLargeChangeset = applying; }
    bool checkIfApplyingLargeChangeset() const { return m_applyingLargeChangeset; }
    // Blocking operations nest; the window is blocked until the last one ends.
    bool blockingOperationInProgress() const { return m_blockingOperations > 0; }
    void beginBlockingOperation() { ++m_blockingOperations; }
    void endBlockingOperation();
    bool dataNeedsReload() const { return m_dataNeedsReload; }
    void setDataNeedsReload(bool needed) { m_dataNeedsReload = needed; }
    bool reloadingData() const { return m_reloadingData; }
    // YES while the entry list has a selected row.
    bool canEditEntry() const;
    void setCanEditEntry(bool canEdit);
    bool canEdit() const { return true; }
    int ignoreTouchedAt() const { return m_ignoreTouchedAt; }
    void setIgnoreTouchedAt(int count) { m_ignoreTouchedAt = count; }

    bool loggingIn() const { return m_loggingIn; }
    bool alreadyPromptedForTouchID() const { return m_alreadyPromptedForTouchID; }
    bool loginIsRequestingManualEntry() const { return m_loginIsRequestingManualEntry; }
    bool isManualEntry() const { return m_isManualEntry; }

    // --- lists and selection ---
    // Fills the lists again from the vault, keeping the selected row and record where they remain.
    void reloadData();
    // Drops the lists and empties the detail pane.
    void drainData();
    // Shows the records of a source-list row.
    void selectCategory(int row);
    void selectEntry(const DMEntryPtr& entry);
    // Edit mode comes with the editor; until then the selected record stays read-only.
    void editEntry();
    // Leaves edit mode (saving) and then runs the completion, on the main thread.
    void endEditingWithCompletion(std::function<void()> completion);

    // --- lock screen, login, setup ---
    // Returns the window to the lock screen (the lock sequence).
    void lockWindow();
    void showContentView();
    void showLoginView();
    bool isShowingLoginView() const;
    // The first-run setup view laid over the lock screen; the controller is not owned.
    void setSetupViewController(ViewController* controller) { m_setupViewController = controller; }
    ViewController* setupViewController() const { return m_setupViewController; }
    void showSetupView();
    // The setup view reports that the new vault exists and is open.
    void setupViewControllerDidFinish();
    void disconnectDriveScopeIfNeeded();

    // Actions of the lock screen.
    void login();
    void biometricLoginPrompt();
    void toggleLoginOptions();
    // The hidden recovery command: only while Ctrl and Alt are held.
    void recoverDb();
    void togglePasswordMask();

    // The window became the active window while locked: prompt or focus.
    void windowDidBecomeMain();

    // --- import and export commands ---
    void showCSVImportChooser();
    void showRurureruImportChooser();
    void showLastPassChooser();
    void show1PasswordCSVChooser();
    void show1PasswordPUXChooser();
    void showKeeperChooser();
    void showKeepassChooser();
    void showEnpassChooser();
    void showRoboformChooser();
    void showMsecureChooser();
    void showBitwardenChooser();
    void showDashlaneImportChooser();
    void showImportHelp();
    void showExport();
    void showExportFavorites();
    void showExportSelectedEntries();
    void showExportImages();
    void showExportFavoritesImages();
    void showExportSelectedEntriesImages();
    void showExportHelp();
    void changeExportFormat();

    // --- outlets ---
    QKEntryViewController* entryViewController() const { return m_entryViewController; }
    QWidget* contentView() const { return m_contentView; }
    QSplitter* splitView() const { return m_splitView; }
    QWidget* splitViewEntryPanel() const { return m_splitViewEntryPanel; }
    QListWidget* categoriesView() const { return m_categoriesView; }
    QListWidget* entriesView() const { return m_entriesView; }
    QWidget* noEntryView() const { return m_noEntryView; }
    QLineEdit* searchField() const { return m_searchField; }
    QKLoginView* loginView() const { return static_cast<QKLoginView*>(m_loginView.data()); }
    QWidget* loginControlsView() const { return m_loginControlsView; }
    QKMaskToggleView* loginPasswordField() const { return m_loginPasswordField; }
    // The one password line edit; masked or shown in clear by the mask button.
    QLineEdit* activeMasterPasswordField() const;
    QKButton* loginButton() const { return m_loginButton; }
    QKButton* biometryLoginButton() const { return m_biometryLoginButton; }
    QToolButton* loginOptionsPopupButton() const { return m_loginOptionsPopupButton; }
    QKSpinner* loginSpinner() const { return m_loginSpinner; }
    QLabel* loginLabel() const { return m_loginLabel; }
    QLabel* loginErrorLabel() const { return m_loginErrorLabel; }
    QLabel* biometryUnavailableLabel() const { return m_biometryUnavailableLabel; }
    QLabel* loginPasswordReminderLabel() const { return m_loginPasswordReminderLabel; }

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    void windowWillClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* makeContentView();
    QWidget* makeLoginView();
    void placeInWindow(QWidget* shown, QWidget* hidden);

    void loginWithPassword(SecureString password);
    void loginSucceeded();
    void loginFailed();
    void presentBiometricPrompt();
    void displayBiometryLoginButtonIfEnabled();
    void displayBiometryError(const Error& error);
    void clearBiometryError();
    void focusOnLoginViewPasswordField();
    void setLoginControlsEnabled(bool enabled);
    void setupFinished();
    void setApplicationLocked(bool locked);
    // Runs once the user confirmed the recovery.
    void recoverDatabase();

    void fillCategoriesView();
    void fillEntriesView();
    void respondToEntrySelection();
    void showNotAvailableYet(const QString& command);

    LoginDelegate* m_loginDelegate = nullptr;
    QKEntryViewController* m_entryViewController = nullptr;
    QPointer<ViewController> m_setupViewController;

    QMainWindow* m_window = nullptr;
    QVBoxLayout* m_windowLayout = nullptr;
    // Whichever of the two is not in the window has no parent and is owned here.
    QPointer<QWidget> m_contentView;
    QPointer<QWidget> m_loginView; // a QKLoginView
    QSplitter* m_splitView = nullptr;
    QWidget* m_splitViewEntryPanel = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QListWidget* m_categoriesView = nullptr;
    QListWidget* m_entriesView = nullptr;
    QWidget* m_noEntryView = nullptr;
    QLineEdit* m_searchField = nullptr;

    QWidget* m_loginControlsView = nullptr;
    QKMaskToggleView* m_loginPasswordField = nullptr;
    QKButton* m_loginButton = nullptr;
    QKButton* m_biometryLoginButton = nullptr;
    QToolButton* m_loginOptionsPopupButton = nullptr;
    QKSpinner* m_loginSpinner = nullptr;
    QLabel* m_loginLabel = nullptr;
    QLabel* m_loginErrorLabel = nullptr;
    QLabel* m_biometryUnavailableLabel = nullptr;
    QLabel* m_loginPasswordReminderLabel = nullptr;

    QList<DMCategoryPtr> m_categories;
    QList<DMEntryPtr> m_entries;
    DMEntryPtr m_selectedEntry;
    int m_selectedCategoryRow = 0;
    int m_ignoreTouchedAt = 0;
    int m_blockingOperations = 0;

    bool m_setupNewDatabase = false;
    bool m_isEditing = false;
    bool m_applyingLargeChangeset = false;
    bool m_dataNeedsReload = false;
    bool m_reloadingData = false;
    bool m_loggingIn = false;
    bool m_alreadyPromptedForTouchID = false;
    bool m_loginIsRequestingManualEntry = false;
    bool m_isManualEntry = false;
    bool m_fillingLists = false;
};

} // namespace rr
