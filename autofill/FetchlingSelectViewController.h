#pragma once

#include "autofill/FetchlingDelegate.h"
#include "autofill/FetchlingMatchModel.h"

#include <QTimer>
#include <QWidget>

class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;

namespace rr {

// The entry picker of a credential-list request: the entries the fetcher matched, in up to three
// titled groups, or the search results over all entries; each with its current two-step code.
class FetchlingSelectViewController : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCopyTOTPMenuTag = 111;

    explicit FetchlingSelectViewController(QWidget* parent = nullptr);
    // Not owned.
    void setActivityDelegate(FetchlingActivityDelegate* delegate) { m_activityDelegate = delegate; }

    // Loads the matches (off the interface thread); matchesLoaded follows.
    void viewDidLoad();
    void viewDidAppear();

    // Actions.
    void cancel();
    void selectEntry();
    void doubleClick(const QModelIndex& index);
    void resetDialogs();
    void selectedAutoLockTimerMenuItem(QObject* sender);

    // Up and Down in the search field, skipping headers.
    void moveUp();
    void moveDown();

    bool isSearchActive() const { return m_searchActive; }
    DMEntryPtr selectedEntry() const { return m_selectedEntry; }
    const QList<FetchlingRow>& suggestions() const { return m_suggestions; }
    const QList<DMEntryPtr>& searchResults() const { return m_searchResults; }
    FetchlingMatchModel* model() const { return m_model; }
    QLineEdit* searchTextField() const { return m_searchTextField; }
    QListView* tableView() const { return m_tableView; }
    QMenu* menu() const { return m_menu; }
    QPushButton* fillButton() const { return m_fillButton; }
    // The menu's items ticked as it opens.
    void menuWillOpen();

  signals:
    void matchesLoaded();
    void searchResultsShown(const QString& text);

  private:
    void _buildMatchList(quint64 fetcherResult);
    void controlTextDidChange(const QString& text);
    void _populateSearchResults();
    void _applySearchResults(const QString& text, const QList<DMEntryPtr>& entries);
    void _selectRowAndScroll(int row);
    void _reload();
    void _selectionDidChange();
    bool eventFilter(QObject* watched, QEvent* event) override;

    FetchlingActivityDelegate* m_activityDelegate = nullptr;
    FetchlingMatchModel* m_model = nullptr;
    QLineEdit* m_searchTextField = nullptr;
    QListView* m_tableView = nullptr;
    QPushButton* m_fillButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QTimer m_codeTimer;

    DMEntryPtr m_selectedEntry;
    QList<FetchlingRow> m_suggestions;
    QList<DMEntryPtr> m_searchResults;
    QString m_searchString;
    bool m_searchActive = false;
    bool m_loaded = false;
};

} // namespace rr
