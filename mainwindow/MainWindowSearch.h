#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

namespace rr {

// The state of the entry list's search: the scopes the user picked, whether the last search was
// ended by emptying the field, the record selected before it began, and the results of the last
// search, kept so that typing on narrows them instead of searching the whole vault again.
class MainWindowSearch {
  public:
    // Tags of the scope menu's items.
    enum ScopeTag { EntriesTag = 0, FieldsTag = 1, LabelsTag = 2 };

    MainWindowSearch() = default;
    ~MainWindowSearch();
    MainWindowSearch(const MainWindowSearch&) = delete;
    MainWindowSearch& operator=(const MainWindowSearch&) = delete;

    bool scopeEntries() const { return m_scopeEntries; }
    bool scopeFields() const { return m_scopeFields; }
    bool scopeLabels() const { return m_scopeLabels; }
    // Turns one scope on or off; an unknown tag changes nothing. With no scope left, names and
    // field values are searched again and the answer is true, so that the menu checks them.
    bool setScope(int tag, bool on);

    bool canceled() const { return m_canceled; }
    void setCanceled(bool canceled) { m_canceled = canceled; }
    const QString& selectedGUIDPriorToSearch() const { return m_selectedGUIDPriorToSearch; }
    void setSelectedGUIDPriorToSearch(const QString& guid) { m_selectedGUIDPriorToSearch = guid; }

    // The records matching text in the chosen scopes, ordered by favourite. Looked for among the
    // last results when the text only grew from them and the vault did not change since.
    // Throws DatabaseException; the kept results are then forgotten.
    QList<DMEntryPtr> resultsForText(const QString& text);
    // The next search looks through the whole vault.
    void forgetResults() { m_last.reset(); }
    // Back to the state of a window that never searched, except for the scopes.
    void reset();

  private:
    void observeVaultChanges();

    struct LastSearch {
        QString text;
        bool entries = false;
        bool fields = false;
        bool labels = false;
        quint64 vaultChanges = 0;
        QStringList keys;
        // Those of keys with a field value that may contain text: the others have none.
        QStringList fieldMatches;
    };
    bool m_scopeEntries = true;
    bool m_scopeFields = true;
    bool m_scopeLabels = false;
    bool m_canceled = false;
    QString m_selectedGUIDPriorToSearch;
    std::optional<LastSearch> m_last;
    bool m_vaultChangesObserved = false;
    // Counts the vault's changes (records saved or removed, the vault changed around them),
    // from whichever thread made them; the handlers hold it, as they may outlive the window.
    std::shared_ptr<std::atomic<quint64>> m_vaultChanges = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace rr
