/*
 * Runs the panel that comes up over other windows to search the vault, show an entry's fields and
 * copy, open or type them. Three views take turns in one placeholder: login while the vault is
 * locked, then results, then details; m_currentView tells which one a key press or a new showing
 * meets. Typing goes to the window remembered in m_previousWindow: the panel is ordered out first,
 * typeIntoPreviousWindow waits for that window to have the keyboard, and insertIntoPreviousWindow
 * checks it again before the text goes out. Lock and unlock notifications can come at other times,
 * so their handlers first ask whether the window has been built.
 */
#include "hotkeypanel/QKHotKeyPanelController.h"

#include "editing/QKFieldLabelCellView.h"
#include "editing/QKFieldTOTPCellView.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/CoreRurureru/QVVaultUnlock.h"
#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVKeychainItem.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/DataModelNotifications.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "hotkeypanel/QKFetchlingAction.h"
#include "hotkeypanel/QKFetchlingTyping.h"
#include "hotkeypanel/QKHKPanelViews.h"
#include "hotkeypanel/QKHKResultsTableCellView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SecureBytes.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/linux/InputSources.h"
#include "platform/linux/Typist.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Workspace.h"
#include "uikit/QKSpinner.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace rr {

namespace {

// Shared with the main window's login, which stores them.
const QString kTouchIDEnabledKey = QStringLiteral("QKTouchIDEnabledKey");
constexpr int kPanelShownStatisticsAction = 61;
constexpr int kURLOpenedStatisticsAction = 68;
constexpr int kTypedStatisticsAction = 69;
constexpr int kFieldRowHeight = 30;
constexpr int kLabelColumnWidth = 110;

// The empty case needs its own test, because all_of answers true for no characters. A Shift press
// alone has no text, and the text of Tab is a control character, so neither counts as typing.
bool isPrintable(const QString& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

// Listening starts here, before the window is made, so that a lock or unlock is heard even if the
// panel has not been shown yet.
QKHotKeyPanelController::QKHotKeyPanelController(QObject* parent) : WindowController(NibName, parent)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    m_unlockObserver = center.addObserver(this, QKApplicationDidUnlockNotification, nullptr,
                                          [this](const Notification&) { _applicationDidUnlock(); });
    m_lockObserver = center.addObserver(this, QKApplicationWillLockNotification, nullptr,
                                        [this](const Notification&) { _applicationWillLock(); });
    m_dataObserver = center.addObserver(this, DataModelModifiedNotificationName, nullptr,
                                        [this](const Notification&) { _dataModelChanged(); });
}

QKHotKeyPanelController::~QKHotKeyPanelController()
{
    // The observers' lambdas hold a bare this and must not outlive the controller.
    NotificationCenter::defaultCenter().removeObserversOwnedBy(static_cast<const void*>(this));
}

// The empty list is static so that the returned reference stays valid without a model. With a
// model the reference leads into its current answer, whose contents change with the next search.
const QKHKPanelSearch::Results& QKHotKeyPanelController::searchResults() const
{
    static const QKHKPanelSearch::Results none;
    return m_resultsController ? m_resultsController->entries() : none;
}

// Goes by the list's current row, which the keys in the search field move as well. The pointer
// leads into the results model: use it before the next answer or clear(), and do not keep it.
const DMEntrySummary* QKHotKeyPanelController::selectedResult() const
{
    if (!m_entriesTableView || !m_entriesTableView->currentIndex().isValid())
        return nullptr;
    return m_resultsController->entryAt(m_entriesTableView->currentIndex().row());
}

DMFieldPtr QKHotKeyPanelController::selectedField() const
{
    if (!m_fieldsTableView || !m_fieldsTableView->selectionModel())
        return nullptr;
    const QModelIndexList rows = m_fieldsTableView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // value() answers a null pointer for a row outside the list, so a table and a list that
    // briefly disagree give no field instead of a crash.
    return m_fieldsController.value(rows.first().row());
}

// ---------------------------------------------------------------------------------------------
// The window

QWidget* QKHotKeyPanelController::makeWindow()
{
    // Above every other window, as the panel comes up over whatever the user works in.
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    panel->setObjectName(NibName);
    panel->setWindowTitle(L("Fetchling Search"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating, false);
    // Only the height changes later, between the login, the field alone and the field with its
    // list.
    panel->setFixedWidth(kWidth);
    panel->resize(kWidth, kHeightWithResults);

    m_placeholderView = new QWidget(panel);
    m_placeholderView->setObjectName(QStringLiteral("placeholderView"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_placeholderView);
    panel->setStyleSheet(QStringLiteral("QWidget#QKHotKeyPanel { border: 1px solid palette(mid); }"));

    makeResultsView();
    makeDetailsView();
    makeLoginView();
    for (QWidget* view :
         {static_cast<QWidget*>(m_resultsView), static_cast<QWidget*>(m_detailsView), m_loginView})
        view->hide();
    // The placeholder has no layout of its own, so its resize events are watched to lay out the
    // view in it. The panel is watched for losing activation, which hides it.
    m_placeholderView->installEventFilter(this);
    panel->installEventFilter(this);
    return panel;
}

QWidget* QKHotKeyPanelController::makeResultsView()
{
    m_resultsView = new QKHKResultsView(m_placeholderView);
    m_resultsView->setObjectName(QStringLiteral("resultsView"));
    auto* layout = new QVBoxLayout(m_resultsView);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);
    m_searchField = new QLineEdit(m_resultsView);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(L("Search Rurureru"));
    m_searchField->setAccessibleName(L("Search Rurureru"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMinimumHeight(32);
    layout->addWidget(m_searchField);
    m_searchStatusLabel =
        new QLabel(L("The search failed. Try again, or unlock Rurureru again."), m_resultsView);
    m_searchStatusLabel->setObjectName(QStringLiteral("searchStatusLabel"));
    m_searchStatusLabel->setWordWrap(true);
    m_searchStatusLabel->hide();
    layout->addWidget(m_searchStatusLabel);

    m_resultsController = new QKHKResultsModel(this);
    m_entriesTableView = new QListView(m_resultsView);
    m_entriesTableView->setObjectName(QStringLiteral("entriesTableView"));
    m_entriesTableView->setAccessibleName(L("Results"));
    m_entriesTableView->setModel(m_resultsController);
    m_entriesTableView->setItemDelegate(new QKHKResultsTableCellView(m_entriesTableView));
    // Lets the list measure one row and use that height for the others; this holds because the
    // delegate's sizeHint answers the same height for all rows.
    m_entriesTableView->setUniformItemSizes(true);
    m_entriesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_entriesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab does not lead into the list. The keyboard normally stays in the search field, whose Up
    // and Down keys move the list's current row through moveResultsSelection.
    m_entriesTableView->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(m_entriesTableView, 1);
    // Without the list the field stays at the top while the window shrinks to it.
    layout->addStretch(0);
    // Matches the list as built, which has not been hidden. _showResults and _hideResults compare
    // this flag with the list to decide whether there is work to do.
    m_showingResults = true;

    QObject::connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Kept apart from the field because it goes out with the search and is compared with the
        // answer's text when that comes back.
        m_searchString = text;
        if (m_delegate && m_delegate->isVaultLocked()) {
            // The hiding is queued so that the field's signal can return first. The controller may
            // be gone by the time the queue runs, hence the guarded pointer.
            Dispatch::main([self = QPointer<QKHotKeyPanelController>(this)] {
                if (self && self->isWindowLoaded())
                    self->window()->hide();
            });
            QVLog(QStringLiteral(
                      "%1 ERROR!! VeilDB is locked, cannot search database, shutting down hot key window")
                      .arg(QLatin1String("controlTextDidChange")));
            return;
        }
        _populateSearchResults();
    });
    QObject::connect(m_entriesTableView, &QListView::activated, this, [this] { selectEntryResult(); });
    m_searchField->installEventFilter(this);
    m_entriesTableView->installEventFilter(this);
    return m_resultsView;
}

QWidget* QKHotKeyPanelController::makeDetailsView()
{
    m_detailsView = new QKHKDetailsView(m_placeholderView);
    m_detailsView->setObjectName(QStringLiteral("detailsView"));
    auto* layout = new QVBoxLayout(m_detailsView);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* header = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("\u2039"), m_detailsView);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAccessibleName(L("Back to Results"));
    back->setFlat(true);
    // Neither button takes the focus, so a click leaves it in the fields table. Copying and going
    // back by key depend on the table having it.
    back->setFocusPolicy(Qt::NoFocus);
    header->addWidget(back);
    m_entryNameLabel = new QLabel(m_detailsView);
    m_entryNameLabel->setObjectName(QStringLiteral("entryNameLabel"));
    QFont bold = m_entryNameLabel->font();
    bold.setBold(true);
    m_entryNameLabel->setFont(bold);
    // An entry's name is the user's own text; a label left to guess the format would render a name
    // that looks like markup instead of showing it as written.
    m_entryNameLabel->setTextFormat(Qt::PlainText);
    header->addWidget(m_entryNameLabel, 1);
    auto* edit = new QPushButton(L("Edit"), m_detailsView);
    edit->setObjectName(QStringLiteral("editEntryButton"));
    edit->setToolTip(L("Edit the entry in Rurureru (Ctrl+E)"));
    edit->setFocusPolicy(Qt::NoFocus);
    header->addWidget(edit);
    layout->addLayout(header);

    m_fieldsTableView = new QKHKFieldsTableView(m_detailsView);
    m_fieldsTableView->setObjectName(QStringLiteral("fieldsTableView"));
    m_fieldsTableView->setAccessibleName(L("Fields"));
    // Labels are short: the values get the room.
    m_fieldsTableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_fieldsTableView->setColumnWidth(0, kLabelColumnWidth);
    m_fieldsTableView->horizontalHeader()->setStretchLastSection(true);
    m_fieldsTableView->verticalHeader()->setDefaultSectionSize(kFieldRowHeight);
    layout->addWidget(m_fieldsTableView, 1);

    QObject::connect(back, &QPushButton::clicked, this, [this] { goBackToResults(); });
    QObject::connect(edit, &QPushButton::clicked, this, [this] { editEntry(); });
    // Return in the fields comes in by this signal, which is why panelKey leaves that key alone
    // when the results list does not have the focus.
    QObject::connect(m_fieldsTableView, &QKHKFieldsTableView::returnPressed, this,
                     [this] { useSelectedField(); });
    m_fieldsTableView->installEventFilter(this);
    return m_detailsView;
}

QWidget* QKHotKeyPanelController::makeLoginView()
{
    m_loginView = new QWidget(m_placeholderView);
    m_loginView->setObjectName(QStringLiteral("loginView"));
    auto* layout = new QVBoxLayout(m_loginView);
    layout->setContentsMargins(20, 16, 20, 16);
    auto* title = new QLabel(L("Rurureru is locked"), m_loginView);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->addWidget(title);
    auto* info = new QLabel(L("Enter your master password to search your vault."), m_loginView);
    info->setWordWrap(true);
    layout->addWidget(info);
    auto* row = new QHBoxLayout;
    m_passwordField = new QLineEdit(m_loginView);
    m_passwordField->setObjectName(QStringLiteral("passwordField"));
    m_passwordField->setEchoMode(QLineEdit::Password);
    m_passwordField->setPlaceholderText(L("Master Password"));
    m_passwordField->setAccessibleName(L("Master Password"));
    m_passwordField->setMinimumHeight(32);
    row->addWidget(m_passwordField, 1);
    m_progressSpinner = new QKSpinner(m_loginView);
    m_progressSpinner->setObjectName(QStringLiteral("progressSpinner"));
    m_progressSpinner->setFixedSize(20, 20);
    m_progressSpinner->hide();
    row->addWidget(m_progressSpinner);
    layout->addLayout(row);
    layout->addStretch();
    QObject::connect(m_passwordField, &QLineEdit::returnPressed, this, [this] { submitPassword(); });
    // The filter is what makes Escape hide the panel from here too; the field's other keys pass
    // through to it.
    m_passwordField->installEventFilter(this);
    return m_loginView;
}

void QKHotKeyPanelController::windowDidLoad()
{
    // The results are the starting view even when the vault is locked; showWindow then goes over
    // to the login.
    _replacePlaceholderViewWith(m_resultsView);
}

// ---------------------------------------------------------------------------------------------
// Showing and hiding

void QKHotKeyPanelController::showWindow()
{
    QWidget* panel = window();
    // The window the user worked in, to give the keyboard back to.
    const WindowActivation::NativeWindow active = WindowActivation::activeWindow();
    // The panel must not become its own target: on a second press it may itself be the active
    // window, and typed text would then be meant for it. windowHandle() is asked first because
    // winId() would create a native window where none exists yet. When no window is active, the
    // one remembered earlier stays.
    if (active != 0 && !(panel->windowHandle() && active == WindowActivation::NativeWindow(panel->winId())))
        m_previousWindow = active;
    QPointer<QKHotKeyPanelController> self(this);
    // Taken once and reset, so that a later showing without a key press of its own does not
    // activate the window with an old time.
    const WindowActivation::Timestamp time = m_activationTime;
    m_activationTime = 0;
    Dispatch::main([self, time] {
        if (!self)
            return;
        QWidget* window = self->window();
        // The panel is placed once and afterwards comes up where it was last. On an available area
        // of 1920 by 1080 at the origin the centre is x 959, from which half the width is taken,
        // and the top lies at 1080 / 5 = 216.
        if (!window->isVisible() && !self->m_positioned) {
            const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
            window->move(screen.center().x() - window->width() / 2, screen.top() + screen.height() / 5);
            self->m_positioned = true;
        }
        window->show();
        WindowActivation::activate(window, time);
    });
    QVStatisticsMessenger::postAction(kPanelShownStatisticsAction);

    // Without a delegate nobody can say that the vault is open, so it counts as locked.
    const bool locked = !m_delegate || m_delegate->isVaultLocked();
    if (locked) {
        // A press while a fingerprint is being asked for must not start a second prompt, hence the
        // flag. If the login is already up, the password field just gets the keyboard again.
        if (m_currentView != View::Login && !m_loggingInWithTouchID)
            _showLoginView();
        else if (m_currentView == View::Login)
            m_passwordField->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The vault is open and the panel goes on from the view it was left in. The Login case is
    // reached when the vault was unlocked while the panel stood at its login.
    switch (m_currentView) {
    case View::Login:
        _replacePlaceholderViewWith(m_resultsView);
        _animateWindowToNewHeight(m_showingResults ? kHeightWithResults : kHeightWithoutResults);
        m_searchField->setFocus(Qt::OtherFocusReason);
        break;
    case View::Results:
        if (m_entriesTableNeedsReload) {
            _populateSearchResults();
            m_entriesTableNeedsReload = false;
        }
        m_searchField->setFocus(Qt::OtherFocusReason);
        if (!searchResults().isEmpty())
            _showResults();
        else
            _hideResults();
        break;
    case View::Details:
        _showDetailsOfSelectedResultAgain();
        break;
    }
}

void QKHotKeyPanelController::_showDetailsOfSelectedResultAgain()
{
    // Must be read before loadShownEntry, which replaces the list of fields the selected row
    // refers to.
    const DMFieldPtr remembered = selectedField();
    const DMEntrySummary* result = selectedResult();
    if (!result)
        return;
    if (!loadShownEntry(*result))
        return;
    if (!m_shownEntry) {
        goBackToResults(); // deleted while the panel was away
        return;
    }
    _reloadFieldsTableView();
    // The field is found again by its key, since the reloaded entry may have its fields in other
    // places. If the field of row 2 has moved up to row 1, row 1 is selected; if it is gone, the
    // first row is. An entry without fields selects nothing.
    int row = -1;
    if (remembered) {
        for (int i = 0; i < m_fieldsController.size(); ++i)
            if (m_fieldsController.at(i)->key() == remembered->key())
                row = i;
    }
    if (row < 0 && !m_fieldsController.isEmpty())
        row = 0;
    if (row >= 0) {
        m_fieldsTableView->selectRow(row);
        m_fieldsTableView->scrollTo(m_fieldsTableView->model()->index(row, 0));
    }
    m_fieldsTableView->setFocus(Qt::OtherFocusReason);
}

void QKHotKeyPanelController::close()
{
    // Closed before it ever became the key window (a lock right after the press): the next press
    // must show it again.
    m_showWindowCalled = false;
    m_showingResults = true;
    // forgetVaultContents sets m_showingResults to false again, so the true given above lasts only
    // when the vault stays open or the window was never built.
    if (isWindowLoaded() && (!m_delegate || m_delegate->isVaultLocked())) {
        // Only the view changes: an unlock prompt now would meet a user sent elsewhere.
        forgetVaultContents();
        if (window()->isVisible() && m_currentView != View::Login)
            _replacePlaceholderViewWith(m_loginView);
    }
    WindowController::close();
}

// Called from eventFilter when the panel loses activation. A fingerprint prompt or an alert takes
// activation as well, and the panel has to stay up beneath them. The keyboard is not handed back
// here, as the user has already gone to a window of their choice.
void QKHotKeyPanelController::windowDidResignKey()
{
    m_showWindowCalled = false;
    if (m_loggingInWithTouchID || m_modalDepth > 0)
        return;
    window()->hide();
}

void QKHotKeyPanelController::orderOutAndGiveKeyboardBack(WindowActivation::Timestamp time)
{
    if (!isWindowLoaded())
        return;
    // Read before hide(), which would make it false. A panel that was already away has no keyboard
    // to return, and a lock at that moment would otherwise pull the user out of the window they
    // are in.
    const bool wasVisible = window()->isVisible();
    m_showWindowCalled = false;
    window()->hide();
    if (wasVisible && m_previousWindow != 0)
        WindowActivation::giveKeyboardBack(m_previousWindow, time);
}

// Empties what the panel holds of the vault: the answer, the shown entry with its fields and name,
// and the search text. The search is cancelled first so that a late answer does not fill the list
// again, and that is done even when no window has been built. It does not change the view; callers
// do that themselves.
void QKHotKeyPanelController::forgetVaultContents()
{
    m_search.cancel();
    if (!isWindowLoaded())
        return;
    m_resultsController->clear();
    m_shownEntry.reset();
    m_fieldsController.clear();
    m_fieldsTableView->setNumberOfRows(0);
    m_entryNameLabel->clear();
    m_searchField->clear();
    m_searchString.clear();
    m_searchStatusLabel->hide();
    m_entriesTableView->hide();
    m_showingResults = false;
}

void QKHotKeyPanelController::_applicationWillLock()
{
    // Typing under way stops before the contents go. The object exists only after something has
    // been typed, so it may be null.
    if (m_typing)
        m_typing->cancel();
    forgetVaultContents();
    if (!isWindowLoaded())
        return;
    m_passwordField->clear();
    m_progressSpinner->stopAnimation();
    m_progressSpinner->hide();
    _replacePlaceholderViewWith(m_loginView);
    // Resized at once and not animated, because the window is hidden on the next line. The
    // following press then finds the login at its proper height.
    window()->resize(kWidth, kLoginHeight);
    orderOutAndGiveKeyboardBack();
}

// Also serves an unlock made outside the panel. After a lock m_showingResults is false, because
// forgetVaultContents hid the list, so the panel takes the height of the field alone.
void QKHotKeyPanelController::_applicationDidUnlock()
{
    if (!isWindowLoaded())
        return;
    _replacePlaceholderViewWith(m_resultsView);
    _animateWindowToNewHeight(m_showingResults ? kHeightWithResults : kHeightWithoutResults);
    m_searchField->setFocus(Qt::OtherFocusReason);
}

// While the alert is up the panel loses activation, and without the raised depth
// windowDidResignKey would hide it. It is a count and not a flag so that nested alerts or prompts
// do not end the protection early.
int QKHotKeyPanelController::runAlert(const Error& error)
{
    ++m_modalDepth;
    const int answer = Alert::fromError(error, window())->runModal();
    --m_modalDepth;
    return answer;
}

// ---------------------------------------------------------------------------------------------
// Unlocking

void QKHotKeyPanelController::_showLoginView()
{
    // Both are needed: the user has turned fingerprints on and the device can take one now.
    // Otherwise the password is asked for straight away.
    const bool fingerprint = UserDefaults::standardUserDefaults().boolForKey(kTouchIDEnabledKey) &&
                             QVBiometryStatus().isBiometricAuthAvailable();
    if (!fingerprint) {
        _showPasswordView();
        return;
    }
    // Set before the work is queued, so that a press or a loss of activation in between neither
    // starts a second prompt nor hides the panel. The guard in _unlockWithFingerprint clears it on
    // all its ways out.
    m_loggingInWithTouchID = true;
    _replacePlaceholderViewWith(m_loginView);
    _animateWindowToNewHeight(kLoginHeight);
    // After the panel is up: the fingerprint window then comes over it.
    QPointer<QKHotKeyPanelController> self(this);
    Dispatch::main([self] {
        if (self)
            self->_unlockWithFingerprint();
    });
}

void QKHotKeyPanelController::_showPasswordView()
{
    _replacePlaceholderViewWith(m_loginView);
    _animateWindowToNewHeight(kLoginHeight);
    m_passwordField->setFocus(Qt::OtherFocusReason);
}

void QKHotKeyPanelController::_unlockWithFingerprint()
{
    QPointer<QKHotKeyPanelController> self(this);
    // Last of all, so that the flag covers the alerts and the queued work below.
    auto finish = qScopeGuard([self] {
        Dispatch::main([self] {
            if (self)
                self->m_loggingInWithTouchID = false;
        });
    });
    ++m_modalDepth;
    QVVaultUnlock::FingerprintAnswer answer =
        QVVaultUnlock::passwordFromFingerprint(L("Authenticate to access Fetchling"));
    --m_modalDepth;
    // Three outcomes end without a password to try. An item error gets an alert and then the
    // password view; a cancel by the user goes to the password view without a message; another
    // failed status puts the login view up first and shows its message over it. In all three the
    // password field has the focus at the end.
    if (answer.itemError) {
        runAlert(*answer.itemError);
        _showPasswordView();
        return;
    }
    const int status = answer.status;
    SecureString password = std::move(answer.password);
    m_searchField->clear();
    m_searchString.clear();
    if (status == QVKeychainItem::statusUserCancelled) {
        _showPasswordView();
        return;
    }
    if (status != QVKeychainItem::statusSuccess) {
        _replacePlaceholderViewWith(m_loginView);
        _animateWindowToNewHeight(kLoginHeight);
        runAlert(QVKeychainItem::errorMessageForStatus(status));
        m_passwordField->setFocus(Qt::OtherFocusReason);
        return;
    }
    _openVault(std::move(password), true);
}

// Return on an empty field, or while the panel is hidden, does nothing. The field keeps its text
// during the attempt and after a failed one, so a typing error can be corrected; _loginSucceeded
// clears it.
void QKHotKeyPanelController::submitPassword()
{
    QString typed = m_passwordField->text();
    if (!window()->isVisible() || typed.isEmpty())
        return;
    SecureString password = SecureString::fromQString(typed);
    wipe(typed);
    _openVault(std::move(password), false);
}

void QKHotKeyPanelController::_openVault(SecureString password, bool fromFingerprint)
{
    m_progressSpinner->show();
    m_progressSpinner->startAnimation();
    // Keeps a second Return from starting another attempt while this one runs. Both
    // _loginSucceeded and _loginFailed enable the field again, and a new way out of the callback
    // would have to do so too.
    m_passwordField->setEnabled(false);
    QVVaultUnlock::openVault(DataModel::manager(), std::move(password), this,
                             [this, fromFingerprint](bool opened, const Error& error) {
                                 if (opened) {
                                     _loginSucceeded();
                                     return;
                                 }
                                 // This comes before _loginFailed, because the field is still
                                 // disabled here and cannot take the focus; _loginFailed enables
                                 // it and then focuses it.
                                 if (fromFingerprint)
                                     _showPasswordView();
                                 _loginFailed();
                                 // A wrong password is answered by the shaking window alone; other
                                 // errors are also explained in an alert.
                                 if (!VeilDBManager::isWrongPasswordError(error))
                                     runAlert(error);
                             });
}

void QKHotKeyPanelController::_loginSucceeded()
{
    window()->raise();
    window()->activateWindow();
    m_progressSpinner->stopAnimation();
    m_progressSpinner->hide();
    m_passwordField->setEnabled(true);
    _slideViewFromRight(m_resultsView);
    m_searchField->setFocus(Qt::OtherFocusReason);
    if (m_delegate)
        m_delegate->loginFromHotKeyPanelController(*this);
    m_passwordField->clear();
    m_searchField->clear();
    m_searchString.clear();
    m_showingResults = true; // the list of the last session is gone: shrink to the field
    _hideResults();
}

void QKHotKeyPanelController::_loginFailed()
{
    m_progressSpinner->stopAnimation();
    m_progressSpinner->hide();
    // Enabled before the focus is set, since Qt gives no keyboard focus to a disabled widget.
    m_passwordField->setEnabled(true);
    m_passwordField->setFocus(Qt::OtherFocusReason);
    _shakeWindow();
}

// ---------------------------------------------------------------------------------------------
// Search

void QKHotKeyPanelController::_populateSearchResults()
{
    // The answer may come after the controller is gone, so the callback holds a guarded pointer
    // and does nothing then.
    QPointer<QKHotKeyPanelController> self(this);
    m_search.search(m_searchString, [self](const QKHKPanelSearch::Answer& answer) {
        if (self)
            self->_applySearchAnswer(answer);
    });
}

void QKHotKeyPanelController::_applySearchAnswer(const QKHKPanelSearch::Answer& answer)
{
    // If the user types "ma" and then "mai", the answer for "ma" no longer matches and is dropped;
    // otherwise it could replace the newer one.
    if (answer.text != m_searchString)
        return; // typed further meanwhile
    m_resultsController->setAnswer(answer);
    m_searchStatusLabel->setVisible(!answer.ok);
    // The new answer reset the model and with it the current row. Making the first row current
    // lets Return open the best-placed entry without an arrow key first.
    if (!answer.entries.isEmpty())
        m_entriesTableView->setCurrentIndex(m_resultsController->index(0));
    // The height changes only when the list appears or disappears. Going from five results to
    // three leaves the window as it is, which avoids an animation at each typed letter.
    if (!answer.entries.isEmpty() && !m_showingResults)
        _showResults();
    else if (answer.entries.isEmpty() && m_showingResults)
        _hideResults();
    // Sent for empty and failed answers too, but not for one dropped above as out of date.
    emit searchResultsShown(answer.text);
}

void QKHotKeyPanelController::_showResults()
{
    // The state is tested inside the block, because it may have changed between the request and
    // the moment the block runs.
    _animateOnMainQueueWithBlock([this] {
        if (m_showingResults && m_entriesTableView->isVisible())
            return;
        m_resultsView->layout()->setSpacing(8);
        m_entriesTableView->show();
        _animateWindowToNewHeight(kHeightWithResults);
        m_showingResults = true;
    });
}

void QKHotKeyPanelController::_hideResults()
{
    _animateOnMainQueueWithBlock([this] {
        // Flag and list must both say hidden before the work is skipped. _loginSucceeded relies on
        // this: it sets the flag to true so that the window shrinks even though the list may
        // already be hidden.
        if (!m_showingResults && m_entriesTableView->isHidden())
            return;
        // The layout's gap goes with the list; otherwise it would remain as an empty strip beneath
        // the search field.
        m_resultsView->layout()->setSpacing(0);
        m_entriesTableView->hide();
        _animateWindowToNewHeight(kHeightWithoutResults);
        m_showingResults = false;
    });
}

// ---------------------------------------------------------------------------------------------
// Results and details

void QKHotKeyPanelController::selectEntryResult()
{
    _animateOnMainQueueWithBlock([this] {
        // Read when the block runs and not when the key was pressed, so it is the row current at
        // that moment.
        const DMEntrySummary* result = selectedResult();
        if (!result) {
            QApplication::beep();
            return;
        }
        // The user has already been told by an alert, so there is no beep on top of it.
        if (!loadShownEntry(*result))
            return;
        if (!m_shownEntry) {
            QApplication::beep(); // deleted since the search
            return;
        }
        _reloadFieldsTableView();
        _slideViewFromRight(m_detailsView);
        // With a row selected, Return and Copy work at once in the details.
        if (!m_fieldsController.isEmpty())
            m_fieldsTableView->selectRow(0);
        m_fieldsTableView->setFocus(Qt::OtherFocusReason);
    });
}

// There are three results to tell apart. False means that reading failed and an alert was shown;
// the entry and fields loaded before then stay as they were. True with m_shownEntry null means
// that the entry no longer exists. True with an entry means that its fields and name are loaded.
// Callers therefore test both. The table is not rebuilt here: that takes _reloadFieldsTableView.
bool QKHotKeyPanelController::loadShownEntry(const DMEntrySummary& result)
{
    try {
        m_shownEntry = QKHKPanelSearch::entryForResult(result);
    } catch (const DatabaseException& exception) {
        QVLog(
            QStringLiteral("The hot-key panel could not read the entry's fields: %1").arg(exception.what()));
        runAlert(Error(QStringLiteral("QKHotKeyPanel"), 1, L("The entry's fields could not be read."),
                       L("Lock Rurureru and unlock it again, then try once more.")));
        return false;
    }
    // An entry that is gone leaves an empty list and an empty name, so nothing of the one shown
    // before remains.
    m_fieldsController = m_shownEntry ? m_shownEntry->fields() : QList<DMFieldPtr>();
    m_entryNameLabel->setText(m_shownEntry ? m_shownEntry->name() : QString());
    return true;
}

void QKHotKeyPanelController::goBackToResults()
{
    _animateOnMainQueueWithBlock([this] {
        _slideViewFromLeft(m_resultsView);
        // The search is repeated only now that the results are in view again. The flag is cleared
        // right after the request, as in showWindow, so one change leads to one new search.
        if (m_entriesTableNeedsReload) {
            _populateSearchResults();
            m_entriesTableNeedsReload = false;
        }
        m_searchField->setFocus(Qt::OtherFocusReason);
    });
}

void QKHotKeyPanelController::editEntry()
{
    // Goes by the row of the results list, which stays current behind the details, so the same
    // command serves both views.
    const DMEntrySummary* result = selectedResult();
    if (!result) {
        QApplication::beep();
        return;
    }
    if (m_delegate)
        m_delegate->editEntryFromHotKeyPanel(result->key);
}

void QKHotKeyPanelController::_reloadFieldsTableView()
{
    // Emptied first so that the rows are built anew and not laid over the cells of the entry shown
    // before.
    m_fieldsTableView->setNumberOfRows(0);
    m_fieldsTableView->setNumberOfRows(int(m_fieldsController.size()));
    for (int row = 0; row < m_fieldsController.size(); ++row) {
        const DMFieldPtr& field = m_fieldsController.at(row);
        auto* label = new QKFieldLabelCellView;
        label->setObjectName(QKHKFieldsTableView::LabelCellIdentifier);
        label->setObjectValue(field);
        label->setIsEditing(false);
        m_fieldsTableView->setCellView(row, QKFieldsTableView::labelColumnIndex, label);
        QKFieldCellView* value = nullptr;
        // The kinds are tested in this order and the first match decides the cell: one-time code,
        // then web address, then plain value.
        if (field->isTOTP()) {
            auto* cell = new QKFieldTOTPCellView;
            cell->setObjectName(QKHKFieldsTableView::TOTPCellIdentifier);
            cell->setDisplayedMasked(field->isMasked());
            cell->setObjectValue(field);
            cell->setIsEditing(false);
            value = cell;
        } else if (field->isURL()) {
            auto* cell = new QKHKFieldWebsiteCellView;
            cell->setObjectValue(field);
            cell->setDisplayedMasked(field->isMasked());
            cell->setIsEditing(false);
            value = cell;
        } else {
            auto* cell = new QKHKFieldValueCellView;
            cell->setObjectValue(field);
            // A password is shown as bullets, as in the main window.
            cell->setDisplayedMasked(field->isMasked());
            cell->setIsEditing(false);
            value = cell;
        }
        m_fieldsTableView->setCellView(row, QKFieldsTableView::valueColumnIndex, value);
    }
}

void QKHotKeyPanelController::copy()
{
    // Copies only while the fields table has the focus and a field is selected; the search field
    // keeps its own Copy.
    if (!validateUserInterfaceItem(QStringLiteral("copy:")))
        return;
    const DMFieldPtr field = selectedField();
    if (!field)
        return;
    // For a one-time code the code current now is copied, not the stored value it is worked out
    // from. Masking concerns only the display: a value shown as bullets is copied in full.
    QVEraseboard::sharedEraseboard().setString(field->isTOTP() ? currentTOTPCode(field->value())
                                                               : field->value());
}

void QKHotKeyPanelController::useSelectedField()
{
    const DMFieldPtr field = selectedField();
    if (!field) {
        QApplication::beep();
        return;
    }
    if (field->isURL()) {
        // Tested before the panel is ordered out, so that after the beep the user still has the
        // entry in front of them.
        if (field->value().trimmed().isEmpty()) {
            QApplication::beep();
            return;
        }
        orderOutAndGiveKeyboardBack();
        // Counted only when opening succeeded.
        if (Workspace::openURL(QKFieldWebsiteCellView::urlForAddress(field->value())))
            QVStatisticsMessenger::postAction(kURLOpenedStatisticsAction);
        return;
    }
    orderOutAndGiveKeyboardBack();
    // The list is copied into the closure because typing starts later, from a timer, when
    // m_fieldsController may already belong to another entry.
    const QList<DMFieldPtr> shown = m_fieldsController;
    if (field->isFetchlingAction()) {
        const QString action = field->value();
        typeIntoPreviousWindow(
            [action, shown](QKFetchlingTyping& typing) { typing.runAction(action, shown); });
        return;
    }
    const QString text = QKFetchlingAction::typedTextOfField(*field);
    typeIntoPreviousWindow([text](QKFetchlingTyping& typing) { typing.typeText(text); });
}

// Types an entry's action straight from the results list, without going through the details view.
// The panel is ordered out only once there is something to type; up to then a beep leaves it where
// it is.
void QKHotKeyPanelController::fireDefaultAction()
{
    const DMEntrySummary* result = selectedResult();
    if (!result || !loadShownEntry(*result) || !m_shownEntry) {
        QApplication::beep();
        return;
    }
    const QList<DMFieldPtr> fields = m_shownEntry->fields();
    QString action;
    // The loop does not stop at the first hit, so of two action fields the later one is used.
    for (const DMFieldPtr& field : fields) {
        if (field && field->isFetchlingAction())
            action = field->value();
    }
    // An action whose first piece is empty (it begins with a wait) types the log-in action instead.
    const auto split = QKFetchlingAction::splitStringByWait(action);
    // With a wait in the action the piece before it decides, otherwise the whole text does. An
    // entry without an action field has empty text and no wait, so it gets the log-in action as
    // well.
    if (split ? split->before.isEmpty() : action.isEmpty())
        action = QKFetchlingAction::defaultActionForEntry(fields).value_or(QString());
    if (action.isEmpty()) {
        QApplication::beep();
        return;
    }
    orderOutAndGiveKeyboardBack();
    typeIntoPreviousWindow([action, fields](QKFetchlingTyping& typing) { typing.runAction(action, fields); });
}

// Made at the first typing and kept for later ones, which also gives _applicationWillLock one
// object to cancel. It does no inserting itself but calls back into insertIntoPreviousWindow, and
// a failure reaches the user as a beep.
QKFetchlingTyping& QKHotKeyPanelController::typing()
{
    if (!m_typing) {
        m_inputSources = std::make_unique<XkbInputSources>();
        m_typing = new QKFetchlingTyping(
            [this](const QString& text, Error* error) { return insertIntoPreviousWindow(text, error); },
            m_inputSources.get(), this);
        connect(m_typing, &QKFetchlingTyping::typingFailed, this,
                [this](const Error&) { QApplication::beep(); });
    }
    return *m_typing;
}

bool QKHotKeyPanelController::insertIntoPreviousWindow(const QString& text, Error* error)
{
    // Never into another window than the one the user came from: it may have gone meanwhile.
    if (m_previousWindow != 0 && WindowActivation::activeWindow() != m_previousWindow) {
        if (error)
            *error = Error(Typist::ErrorDomain, Typist::FocusMoved,
                           L("The window to type into no longer has the keyboard; nothing was typed."));
        return false;
    }
    const bool typed = Typist::shared().typeText(text, 0, error);
    if (typed)
        QVStatisticsMessenger::postAction(kTypedStatisticsAction);
    return typed;
}

void QKHotKeyPanelController::typeIntoPreviousWindow(std::function<void(QKFetchlingTyping&)> start)
{
    // The window manager hands the keyboard back on its own time: wait for it, a second at most.
    auto waited = std::make_shared<int>(0);
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [this, start, waited, attempt] {
        const bool back = m_previousWindow == 0 || WindowActivation::activeWindow() == m_previousWindow;
        if (back || ++*waited > 50) {
            start(typing());
            *attempt = nullptr; // ends the cycle of the shared function
            return;
        }
        // The timer gets its own copy of the function, so emptying the shared one during a run
        // does not destroy the closure being run. With this as context, a retry that falls due
        // after the controller is gone is not called.
        QTimer::singleShot(20, this, *attempt);
    };
    QTimer::singleShot(0, this, *attempt);
}

// Decides by focus what a key may do. Backspace goes back from the fields but not from the results
// list, where there is nothing to go back to. Actions not named here are allowed.
bool QKHotKeyPanelController::validateUserInterfaceItem(const QString& action) const
{
    const bool fieldsFocused = m_fieldsTableView && m_fieldsTableView->hasFocus();
    if (action == QLatin1String("copy:"))
        return fieldsFocused && selectedField() != nullptr;
    if (action == QLatin1String("deleteBackward:"))
        return fieldsFocused || !(m_entriesTableView && m_entriesTableView->hasFocus());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool QKHotKeyPanelController::eventFilter(QObject* watched, QEvent* event)
{
    // isWindowLoaded is asked first because the filters are installed while makeWindow is still at
    // work, and events can arrive before there is a finished window to compare with.
    if (isWindowLoaded() && watched == window() && event->type() == QEvent::WindowDeactivate)
        windowDidResignKey();
    if (watched == m_placeholderView && event->type() == QEvent::Resize)
        layoutPlaceholder();
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and Escape belong to the panel, not to a text field's own shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override tells Qt to deliver the key as an ordinary press instead of
        // firing a shortcut, so it reaches the KeyPress part below.
        if (key->key() == Qt::Key_Escape ||
            (key->matches(QKeySequence::Copy) && watched == m_fieldsTableView))
            event->accept();
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            // Handled before the views get their turn, so Escape works the same in all the watched
            // widgets. The key's own time goes along for handing the keyboard back.
            orderOutAndGiveKeyboardBack(WindowActivation::Timestamp(key->timestamp()));
            return true;
        }
        // A key the panel does not use goes on to the field, which is how normal typing gets
        // through.
        if (watched == m_searchField)
            return searchFieldCommand(key) || WindowController::eventFilter(watched, event);
        if (watched == m_entriesTableView || watched == m_fieldsTableView)
            return panelKey(key) || WindowController::eventFilter(watched, event);
    }
    return WindowController::eventFilter(watched, event);
}

// Lets the user work the results list without leaving the search field. Up and Down move the
// list's row, Return opens the details, Ctrl+Return types the entry's action and Ctrl+E edits it.
// True means the field must not see the key.
bool QKHotKeyPanelController::searchFieldCommand(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        moveResultsSelection(-1);
        return true;
    case Qt::Key_Down:
        moveResultsSelection(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (event->modifiers().testFlag(Qt::ControlModifier))
            fireDefaultAction();
        else
            selectEntryResult();
        return true;
    default:
        break;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_E) {
        editEntry();
        return true;
    }
    return false;
}

void QKHotKeyPanelController::moveResultsSelection(int by)
{
    const int rows = m_resultsController->rowCount();
    // No current row counts as -1, so Down goes to row 0, while Up would go to -2 and beeps. The
    // ends do not wrap: in a list of five, Down on row 4 gives 5 and beeps.
    const int current =
        m_entriesTableView->currentIndex().isValid() ? m_entriesTableView->currentIndex().row() : -1;
    const int next = current + by;
    if (rows == 0 || next < 0 || next >= rows) {
        QApplication::beep();
        return;
    }
    const QModelIndex index = m_resultsController->index(next);
    m_entriesTableView->setCurrentIndex(index);
    m_entriesTableView->scrollTo(index);
}

// Shared by the results list and the fields table; where a key means different things, the focus
// decides. False passes the key on to the table itself.
bool QKHotKeyPanelController::panelKey(QKeyEvent* event)
{
    const bool inFields = event->type() == QEvent::KeyPress && m_fieldsTableView->hasFocus();
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (event->modifiers().testFlag(Qt::ControlModifier) && event->key() == Qt::Key_E) {
        editEntry();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_entriesTableView->hasFocus()) {
            if (event->modifiers().testFlag(Qt::ControlModifier))
                fireDefaultAction();
            else
                selectEntryResult();
            return true;
        }
        return false; // the fields table says so itself
    case Qt::Key_Backspace:
        // The key is used up even when going back is not allowed, so it never reaches the table.
        if (validateUserInterfaceItem(QStringLiteral("deleteBackward:")))
            goBackToResults();
        return true;
    case Qt::Key_Left:
        if (inFields) {
            goBackToResults();
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (m_entriesTableView->hasFocus()) {
            // Brings the current row into view and then leaves the move itself to the list, by
            // answering false below.
            if (m_entriesTableView->currentIndex().isValid())
                m_entriesTableView->scrollTo(m_entriesTableView->currentIndex());
        }
        return false;
    default:
        break;
    }
    // Shift and the keypad do not make a key a command: a capital A or a 5 from the keypad is
    // typing. With Ctrl or Alt held it is not, and the key is passed on.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers == Qt::NoModifier && isPrintable(event->text())) {
        insertText(event->text());
        return true;
    }
    return false;
}

void QKHotKeyPanelController::insertText(const QString& text)
{
    // Typing in the details starts a new search text. The typed character replaces the old text
    // and the cursor is put behind it, so that the next keys, which now go to the search field,
    // continue the word.
    _animateOnMainQueueWithBlock([this, text] {
        if (m_currentView == View::Results)
            return;
        _slideViewFromLeft(m_resultsView);
        m_searchField->setFocus(Qt::OtherFocusReason);
        m_searchField->setText(text);
        m_searchField->setCursorPosition(int(text.size()));
    });
}

} // namespace rr
