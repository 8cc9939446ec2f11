/*
 * Runs the picker: matches and searches are read on a background queue, handed to the main thread
 * and kept there as m_suggestions and m_searchResults. _reload copies one of the two into the
 * model, chosen by m_searchActive, and forgets the selection. Selecting a row updates
 * m_selectedEntry and the Fill button together, and the chosen entry goes to the activity
 * delegate. viewDidLoad must run first, since it starts the loading; until _buildMatchList sets
 * m_loaded, an empty suggestion list does not yet mean that nothing matched.
 */
#include "autofill/FetchlingSelectViewController.h"

#include "autofill/FetchlingEntryCellView.h"
#include "frameworks/RAViroDezad/QVCredentialFetcher.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

namespace rr {

namespace {

struct GroupTitles {
    QString exact = L("Exact URL Matches");
    QString host = L("Hostname Matches");
    QString suggestions = L("Suggestions");
};

// The titles are localised on the first call and kept from then on. viewDidLoad makes that call on
// the main thread before it queues any work.
const GroupTitles& groupTitles()
{
    static const GroupTitles titles;
    return titles;
}

// Records read on a worker thread belong to the interface thread from here on.
void handToMainThread(const QList<DMEntryPtr>& entries)
{
    // Qt lets an object be moved only from the thread it currently lives in, so this has to run in
    // the worker, before the entries are posted to the interface.
    QThread* main = qApp->thread();
    for (const DMEntryPtr& entry : entries)
        if (entry && entry->thread() != main)
            entry->moveToThread(main);
}

// The seconds become the menu action's data and go to the delegate unchanged. The title is the
// untranslated key, passed through L when the menu is built.
struct AutoLockItem {
    const char* title;
    unsigned seconds;
};
constexpr AutoLockItem kAutoLockItems[] = {
    {"Lock Immediately", 0},        {"Lock After 1 Minute", 60}, {"Lock After 5 Minutes", 300},
    {"Lock After 15 Minutes", 900}, {"Lock After 1 Hour", 3600},
};

} // namespace

FetchlingSelectViewController::FetchlingSelectViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fetchlingSelectView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    m_searchTextField = new QLineEdit(this);
    m_searchTextField->setObjectName(QStringLiteral("searchTextField"));
    m_searchTextField->setPlaceholderText(L("Search Rurureru"));
    m_searchTextField->setAccessibleName(L("Search"));
    m_searchTextField->setClearButtonEnabled(true);
    // The filter takes Up and Down from the field, so the list can be walked while the user goes
    // on typing.
    m_searchTextField->installEventFilter(this);
    connect(m_searchTextField, &QLineEdit::textChanged, this,
            &FetchlingSelectViewController::controlTextDidChange);
    connect(m_searchTextField, &QLineEdit::returnPressed, this, [this] {
        if (m_selectedEntry)
            selectEntry();
    });
    top->addWidget(m_searchTextField, 1);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("settingsMenuButton"));
    m_menuButton->setText(QStringLiteral("⚙"));
    m_menuButton->setAccessibleName(L("Settings"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_menuButton);
    for (const AutoLockItem& item : kAutoLockItems) {
        QAction* action = m_menu->addAction(L(item.title));
        action->setCheckable(true);
        action->setData(item.seconds);
        connect(action, &QAction::triggered, this, [this, action] { selectedAutoLockTimerMenuItem(action); });
    }
    m_menu->addSeparator();
    QAction* copyTOTP = m_menu->addAction(L("Copy 2-Step Codes"));
    copyTOTP->setCheckable(true);
    // The tag shares the data slot with the lock items' seconds. It must therefore differ from 0,
    // 60, 300, 900 and 3600, or menuWillOpen would confuse the two kinds of item.
    copyTOTP->setData(kCopyTOTPMenuTag);
    // The new tick maps to 1 (copy) or 2 (do not copy); this item cannot bring back 0, the state
    // of not having been asked.
    connect(copyTOTP, &QAction::triggered, this, [this](bool checked) {
        if (m_activityDelegate)
            m_activityDelegate->setAutoFillSettingCopyTOTP(checked ? 1 : 2);
    });
    m_menu->addAction(L("Reset Dialogs"), this, &FetchlingSelectViewController::resetDialogs);
    connect(m_menu, &QMenu::aboutToShow, this, &FetchlingSelectViewController::menuWillOpen);
    m_menuButton->setMenu(m_menu);
    top->addWidget(m_menuButton);
    layout->addLayout(top);

    m_model = new FetchlingMatchModel(this);
    m_tableView = new QListView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setAccessibleName(L("Entries"));
    m_tableView->setModel(m_model);
    // The view does not take ownership of its delegate, so the delegate is made the view's child
    // to be deleted with it.
    m_tableView->setItemDelegate(new FetchlingEntryCellView(m_tableView));
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Headers and entries differ in height; with uniform sizes the view would give every row the
    // height of the first.
    m_tableView->setUniformItemSizes(false);
    // Tab passes the list by, which leaves keyboard input with the search field.
    m_tableView->setFocusPolicy(Qt::ClickFocus);
    connect(m_tableView, &QListView::doubleClicked, this, &FetchlingSelectViewController::doubleClick);
    // Has to follow setModel, which installs a new selection model; the connection belongs to that
    // object.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FetchlingSelectViewController::_selectionDidChange);
    layout->addWidget(m_tableView, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_cancelButton = new QPushButton(L("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(m_cancelButton, &QPushButton::clicked, this, &FetchlingSelectViewController::cancel);
    buttons->addWidget(m_cancelButton);
    m_fillButton = new QPushButton(L("Fill"), this);
    m_fillButton->setObjectName(QStringLiteral("fillButton"));
    m_fillButton->setDefault(true);
    m_fillButton->setEnabled(false); // nothing to deliver until an entry is selected
    connect(m_fillButton, &QPushButton::clicked, this, &FetchlingSelectViewController::selectEntry);
    buttons->addWidget(m_fillButton);
    layout->addLayout(buttons);

    // One timer moves every visible code on.
    m_codeTimer.setInterval(1000);
    // Repainting is enough, because the cell view works out each code again while painting. The
    // timer itself is started in _buildMatchList.
    connect(&m_codeTimer, &QTimer::timeout, m_tableView->viewport(), qOverload<>(&QWidget::update));
}

void FetchlingSelectViewController::viewDidLoad()
{
    m_searchActive = false;
    m_searchResults.clear();
    (void)groupTitles();
    QPointer<FetchlingSelectViewController> self(this);
    // The worker only carries self along and does not look into it; it is tested on the main
    // thread, where the widget lives and dies. The entries change threads before the block that
    // shows them is posted.
    Dispatch::global(Priority::High, [self] {
        QVCredentialFetcher& fetcher = QVCredentialFetcher::sharedFetcher();
        const quint64 result = fetcher.loadMatches();
        handToMainThread(fetcher.exactMatchingEntries());
        handToMainThread(fetcher.hostMatchingEntries());
        handToMainThread(fetcher.smartMatchingEntries());
        Dispatch::main([self, result] {
            if (self)
                self->_buildMatchList(result);
        });
    });
}

// Lays the three groups out as one list, strongest match first. One exact match, no host match and
// two suggestions give five rows: header, entry, header, entry, entry.
void FetchlingSelectViewController::_buildMatchList(quint64 fetcherResult)
{
    m_suggestions.clear();
    const QVCredentialFetcher& fetcher = QVCredentialFetcher::sharedFetcher();
    if (fetcherResult != QVCredentialFetcher::NothingMatched) {
        const QVCredentialInfo info = fetcher.credentialInfo();
        const GroupTitles& titles = groupTitles();
        auto appendGroup = [this](const QString& title, const QString& subtitle,
                                  const QList<DMEntryPtr>& entries) {
            // An empty group adds no header, so a header always has at least one entry below it.
            if (entries.isEmpty())
                return;
            m_suggestions.append({FetchlingMatchDescription::descriptionWithTitle(title, subtitle), {}});
            for (const DMEntryPtr& entry : entries)
                m_suggestions.append({std::nullopt, entry});
        };
        appendGroup(titles.exact, info.receivedFullURL().toString(), fetcher.exactMatchingEntries());
        appendGroup(titles.host, info.receivedHostURL().toString(), fetcher.hostMatchingEntries());
        appendGroup(titles.suggestions, info.smartMatchStringToSearch(), fetcher.smartMatchingEntries());
    }
    m_loaded = true;
    // If the user typed while the matches were loading, the search stays on show: m_searchActive
    // is already true, and _reload takes the search results found so far.
    if (m_suggestions.isEmpty() && m_searchString.isEmpty()) {
        m_searchActive = true;
        _populateSearchResults(); // nothing matched: every entry, as an empty search finds
    } else {
        _reload();
    }
    m_codeTimer.start();
    emit matchesLoaded();
}

void FetchlingSelectViewController::viewDidAppear()
{
    QPointer<FetchlingSelectViewController> self(this);
    Dispatch::main([self] {
        if (self)
            self->m_searchTextField->setFocus(Qt::OtherFocusReason);
    });
}

void FetchlingSelectViewController::_reload()
{
    // Rows found by a search carry no headers; the match list brings its own.
    QList<FetchlingRow> rows;
    if (m_searchActive) {
        for (const DMEntryPtr& entry : m_searchResults)
            rows.append({std::nullopt, entry});
    } else {
        rows = m_suggestions;
    }
    m_model->setRows(rows, m_searchActive);
    // Resetting the model clears the view's selection without a selectionChanged signal, so
    // _selectionDidChange does not run. The entry and the button must be cleared by hand, or Fill
    // would deliver a row that is no longer shown.
    m_selectedEntry.reset();
    m_fillButton->setEnabled(false);
}

void FetchlingSelectViewController::controlTextDidChange(const QString& text)
{
    // Stored before the search starts, because _applySearchResults compares its results with this
    // text.
    m_searchString = text;
    if (!text.isEmpty()) {
        m_searchActive = true;
        _populateSearchResults();
        return;
    }
    // Forgotten at once, though the list changes later, so Return pressed in between delivers
    // nothing.
    m_selectedEntry.reset();
    // m_loaded tells "nothing matched" from "still loading", as the suggestions are empty in both
    // cases. While loading, the code below shows an empty list and _buildMatchList fills it later.
    if (m_loaded && m_suggestions.isEmpty()) {
        // Nothing matched the request: an empty search shows every entry again, as at the start,
        // rather than an empty list.
        m_searchActive = true;
        _populateSearchResults();
        return;
    }
    m_searchActive = false;
    QPointer<FetchlingSelectViewController> self(this);
    // _reload reads m_searchActive when it runs. If the user has typed again by then, it shows
    // search results and not the match list.
    Dispatch::main([self] {
        if (self)
            self->_reload();
    });
}

void FetchlingSelectViewController::_populateSearchResults()
{
    // A copy for the worker, since m_searchString may change on the main thread while the search
    // runs.
    const QString text = m_searchString;
    QPointer<FetchlingSelectViewController> self(this);
    Dispatch::global(Priority::High, [self, text] {
        QList<DMEntryPtr> entries;
        try {
            entries = DMEntry::searchEntriesForStringByFavoriteNoNotesAndReturnFirstLoginFieldValue(text);
        } catch (const std::exception& e) {
            // The list keeps what it showed; the user can type again or cancel.
            QVLog(QStringLiteral("Fetchling: the search failed: %1").arg(QString::fromUtf8(e.what())));
            return;
        }
        handToMainThread(entries);
        Dispatch::main([self, text, entries] {
            if (self)
                self->_applySearchResults(text, entries);
        });
    });
}

void FetchlingSelectViewController::_applySearchResults(const QString& text, const QList<DMEntryPtr>& entries)
{
    // Searches can overlap. After typing "a" and then "ab", a late result for "a" meets "ab" here
    // and is dropped, so it cannot replace the newer list. The flag also keeps results out once
    // the match list is back on show.
    if (text != m_searchString || !m_searchActive)
        return; // typed further meanwhile
    m_searchResults = entries;
    _reload();
    emit searchResultsShown(text);
}

void FetchlingSelectViewController::_selectionDidChange()
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedRows();
    // entryAt gives null for a header, so the Fill button is enabled only for an actual entry.
    m_selectedEntry = rows.isEmpty() ? DMEntryPtr() : m_model->entryAt(rows.first().row());
    m_fillButton->setEnabled(m_selectedEntry != nullptr);
}

void FetchlingSelectViewController::_selectRowAndScroll(int row)
{
    const QModelIndex index = m_model->index(row);
    // Moves the current row and the selection together, which in turn updates m_selectedEntry
    // through _selectionDidChange.
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_tableView->scrollTo(index);
}

void FetchlingSelectViewController::moveUp()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    int row = selected.first().row();
    // Steps over headers. With headers in rows 0 and 2, going up from 3 lowers row to 2 and
    // selects 1. From 1 it lowers row to 0, where no entry is left above, and the selection stays.
    while (m_model->isGroupRow(row - 1))
        --row;
    if (row > 0)
        _selectRowAndScroll(row - 1);
}

void FetchlingSelectViewController::moveDown()
{
    const QModelIndexList selected = m_tableView->selectionModel()->selectedRows();
    // Without a selection the walk starts at -1, so the first Down lands on the first entry: row 0
    // is a header and is skipped, row 1 is selected.
    int row = selected.isEmpty() ? -1 : selected.first().row();
    // Past the last row isGroupRow is false, which ends the loop; the check below then leaves the
    // selection where it was.
    do {
        ++row;
    } while (m_model->isGroupRow(row));
    if (row < m_model->rowCount())
        _selectRowAndScroll(row);
}

bool FetchlingSelectViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_searchTextField && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up) {
            moveUp();
            // True keeps the key from the field, which would otherwise handle it itself. Other
            // keys go on to it as usual.
            return true;
        }
        if (key == Qt::Key_Down) {
            moveDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FetchlingSelectViewController::cancel()
{
    if (m_activityDelegate)
        m_activityDelegate->userCancelled();
}

void FetchlingSelectViewController::selectEntry()
{
    if (m_activityDelegate)
        m_activityDelegate->userSelectedEntry(m_selectedEntry);
}

void FetchlingSelectViewController::doubleClick(const QModelIndex& index)
{
    // The clicked row decides, and only an entry: a header cannot be chosen.
    if (!index.isValid() || m_model->isGroupRow(index.row()))
        return;
    const DMEntryPtr entry = m_model->entryAt(index.row());
    if (entry && m_activityDelegate)
        m_activityDelegate->userSelectedEntry(entry);
}

void FetchlingSelectViewController::resetDialogs()
{
    if (m_activityDelegate)
        m_activityDelegate->resetDialogSuppression();
}

// The picker stores no duration of its own; the delegate holds it, and menuWillOpen reads it back.
void FetchlingSelectViewController::selectedAutoLockTimerMenuItem(QObject* sender)
{
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || !m_activityDelegate)
        return;
    m_activityDelegate->setAutoLockTimerDuration(item->data().toUInt());
}

void FetchlingSelectViewController::menuWillOpen()
{
    if (!m_activityDelegate)
        return;
    const unsigned seconds = m_activityDelegate->getAutoLockTimerDuration();
    // The actions are not in an exclusive group, and a click toggles just the one clicked. The
    // ticks are therefore worked out afresh each time the menu opens.
    for (QAction* item : m_menu->actions()) {
        // Leaves out the separator and Reset Dialogs, which carry no tick.
        if (item->isSeparator() || !item->isCheckable())
            continue;
        const unsigned tag = item->data().toUInt();
        // With a duration of 300 only "Lock After 5 Minutes" is ticked, and a duration outside the
        // table ticks no lock item. The copy item is ticked for setting 1 alone, so "not asked
        // yet" and "do not copy" look the same.
        item->setChecked(tag == seconds ||
                         (tag == kCopyTOTPMenuTag && m_activityDelegate->getAutoFillSettingCopyTOTP() == 1));
    }
}

} // namespace rr
