#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "hotkeypanel/QKHKPanelSearch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/linux/WindowActivation.h"
#include "platform/ui/WindowController.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace rr {

class QKHKDetailsView;
class QKHKFieldsTableView;
class QKHKResultsModel;
class QKHKResultsView;
class QKFetchlingTyping;
class InputSources;
class Error;
class QKHotKeyPanelController;
class QKSpinner;

// The vault document hears here about an unlock typed into the panel, and edits entries for it.
class QKHotKeyPanelControllerDelegate {
  public:
    virtual ~QKHotKeyPanelControllerDelegate() = default;
    virtual void loginFromHotKeyPanelController(QKHotKeyPanelController& controller) { (void)controller; }
    // YES while the vault is locked: the panel then shows its login view.
    virtual bool isVaultLocked() const { return true; }
    // Shows the main window and edits the entry there (the panel closes).
    virtual void editEntryFromHotKeyPanel(const QString& guid) { (void)guid; }
};

// The Fetchling panel: a small window over whatever the user works in, that finds an entry as
// the user types, shows its fields, copies one through the clearing clipboard, opens a web
// address, hands the entry to the main window for editing, and unlocks the vault itself while it
// is locked. It goes away when it loses the keyboard, on Escape and when the vault locks, and
// gives the keyboard back to the window that had it.
class QKHotKeyPanelController : public WindowController {
    Q_OBJECT
  public:
    static inline const QString NibName = QStringLiteral("QKHotKeyPanel");
    static constexpr int kWidth = 440;
    static constexpr int kHeightWithoutResults = 58;
    static constexpr int kHeightWithResults = 314;
    static constexpr int kLoginHeight = 180;
    static constexpr int kSlideMs = 200;
    static constexpr int kShakeMs = 500;

    enum class View { Login, Results, Details };

    explicit QKHotKeyPanelController(QObject* parent = nullptr);
    ~QKHotKeyPanelController() override;

    QKHotKeyPanelControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(QKHotKeyPanelControllerDelegate* delegate) { m_delegate = delegate; }

    // Shows the panel: its login view while the vault is locked, else the search.
    void showWindow();
    // Keeps the controller; while locked it drops the results and goes back to the login view.
    void close();
    bool showWindowCalled() const { return m_showWindowCalled; }
    void setShowWindowCalled(bool called) { m_showWindowCalled = called; }
    // The time of the key press that asked for the panel (X server time; 0 when unknown): window
    // managers give the keyboard only to a program the user just asked for.
    void setActivationTime(WindowActivation::Timestamp time) { m_activationTime = time; }

    View currentView() const { return m_currentView; }
    bool showingResults() const { return m_showingResults; }
    bool loggingInWithTouchID() const { return m_loggingInWithTouchID; }
    const QKHKPanelSearch::Results& searchResults() const;
    QString searchString() const { return m_searchString; }
    // The result selected in the list; nullptr for none.
    const DMEntrySummary* selectedResult() const;
    // The entry the details view shows, read when it was chosen.
    DMEntryPtr shownEntry() const { return m_shownEntry; }
    DMFieldPtr selectedField() const;

    // Outlets.
    QWidget* placeholderView() const { return m_placeholderView; }
    QKHKResultsView* resultsView() const { return m_resultsView; }
    QKHKDetailsView* detailsView() const { return m_detailsView; }
    QWidget* loginView() const { return m_loginView; }
    QLineEdit* searchField() const { return m_searchField; }
    QListView* entriesTableView() const { return m_entriesTableView; }
    QKHKFieldsTableView* fieldsTableView() const { return m_fieldsTableView; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QKSpinner* progressSpinner() const { return m_progressSpinner; }

    // Actions.
    void submitPassword();
    void selectEntryResult();
    void goBackToResults();
    void editEntry();
    void copy();
    // Return or Enter on a field: a web address is opened.
    void useSelectedField();
    // The result's last action field, else its user name and password (Ctrl+Return on a result).
    void fireDefaultAction();
    // Whether an action can be used now ("copy:", "deleteBackward:"; others always can).
    bool validateUserInterfaceItem(const QString& action) const;

  signals:
    // The results list shows the answer for text.
    void searchResultsShown(const QString& text);

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* makeResultsView();
    QWidget* makeDetailsView();
    QWidget* makeLoginView();

    // Keys of the panel: true when handled.
    bool searchFieldCommand(QKeyEvent* event);
    bool panelKey(QKeyEvent* event);
    void insertText(const QString& text);
    void moveResultsSelection(int by);

    void _showLoginView();
    void _showPasswordView();
    void _unlockWithFingerprint();
    void _openVault(SecureString password, bool fromFingerprint);
    void _loginSucceeded();
    void _loginFailed();
    void _populateSearchResults();
    void _applySearchAnswer(const QKHKPanelSearch::Answer& answer);
    void _showResults();
    void _hideResults();
    void _reloadFieldsTableView();
    void _showDetailsOfSelectedResultAgain();
    // Reads the chosen result's entry and fields; false (told to the user) when that failed.
    bool loadShownEntry(const DMEntrySummary& result);
    void _applicationDidUnlock();
    void _applicationWillLock();
    void _dataModelChanged() { m_entriesTableNeedsReload = true; }
    void windowDidResignKey();
    // Hides the panel and gives the keyboard back to the window that had it.
    void orderOutAndGiveKeyboardBack(WindowActivation::Timestamp time = 0);
    // Types into the window the panel gave the keyboard back to, once it has it again.
    void typeIntoPreviousWindow(std::function<void(QKFetchlingTyping&)> start);
    QKFetchlingTyping& typing();
    bool insertIntoPreviousWindow(const QString& text, Error* error);
    // Drops every record and value the panel holds.
    void forgetVaultContents();
    int runAlert(const Error& error);

    // Views, transitions and the window's size (QKHotKeyPanelControllerViews.cpp).
    void _replacePlaceholderViewWith(QWidget* view);
    void _slideViewFromRight(QWidget* view);
    void _slideViewFromLeft(QWidget* view);
    void _replacePlaceholderViewWith(QWidget* view,
                                     const std::function<void(QWidget*, QWidget*, QWidget*)>& block);
    void _slide(QWidget* view, int direction);
    void _animateWindowToNewHeight(int height);
    void _shakeWindow();
    void _animateOnMainQueueWithBlock(std::function<void()> block);
    void layoutPlaceholder();
    View viewFor(const QWidget* view) const;

    QKHotKeyPanelControllerDelegate* m_delegate = nullptr;
    QKHKPanelSearch m_search;

    QWidget* m_placeholderView = nullptr;
    QKHKResultsView* m_resultsView = nullptr;
    QKHKDetailsView* m_detailsView = nullptr;
    QWidget* m_loginView = nullptr;
    QWidget* m_currentViewWidget = nullptr;
    QLineEdit* m_searchField = nullptr;
    QListView* m_entriesTableView = nullptr;
    QKHKResultsModel* m_resultsController = nullptr;
    QKHKFieldsTableView* m_fieldsTableView = nullptr;
    QLabel* m_entryNameLabel = nullptr;
    QLabel* m_searchStatusLabel = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QKSpinner* m_progressSpinner = nullptr;
    DMEntryPtr m_shownEntry;
    QList<DMFieldPtr> m_fieldsController;
    QString m_searchString;

    View m_currentView = View::Results;
    bool m_showingResults = true;
    bool m_showWindowCalled = false;
    bool m_entriesTableNeedsReload = false;
    bool m_loggingInWithTouchID = false;
    bool m_sliding = false;
    // Placed on the screen at its first show; later shows keep where the user left it.
    bool m_positioned = false;
    // Alerts and prompts of the panel take the keyboard from it without closing it.
    int m_modalDepth = 0;
    WindowActivation::Timestamp m_activationTime = 0;
    WindowActivation::NativeWindow m_previousWindow = 0;
    QKFetchlingTyping* m_typing = nullptr;
    std::unique_ptr<InputSources> m_inputSources;
    ObserverToken m_unlockObserver = 0;
    ObserverToken m_lockObserver = 0;
    ObserverToken m_dataObserver = 0;
    QPointer<QObject> m_slideAnimation;
};

} // namespace rr
