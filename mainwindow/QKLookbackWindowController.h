#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"
#include "platform/ui/Document.h"
#include "platform/ui/WindowController.h"

#include <functional>

class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace rr {

// The Lookback window: the ordinary entries, least recently updated first, so that the user
// can review the oldest. A double click shows the entry in the main window.
class QKLookbackWindowController : public WindowController {
    Q_OBJECT
  public:
    explicit QKLookbackWindowController(const QString& windowNibName = QStringLiteral("LookbackWindow"),
                                        QObject* parent = nullptr);
    ~QKLookbackWindowController() override;

    // How the window asks the vault document to select a record by its key.
    void setSelectEntryWithGUID(std::function<void(const QString&)> selectEntryWithGUID)
    {
        m_selectEntryWithGUID = std::move(selectEntryWithGUID);
    }

    const QList<DMEntryPtr>& entries() const { return m_entries; }
    void setEntries(const QList<DMEntryPtr>& entries);
    // Reads the entries from the vault again.
    void loadData();
    // The table's double action: shows the record of that row (in the table's order) in the
    // main window and sends this window back. A negative row does nothing.
    void doubleClickEntry(int clickedRow);

    QTableView* tableView() const { return m_tableView; }
    // The table's order of the entries.
    QSortFilterProxyModel* arrayController() const { return m_arrayController; }
    // The entry of a row in the table's order; nullptr outside the table.
    DMEntryPtr arrangedEntryAt(int row) const;

  protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

  private:
    std::function<void(const QString&)> m_selectEntryWithGUID;
    QList<DMEntryPtr> m_entries;
    QStandardItemModel* m_model = nullptr;
    QSortFilterProxyModel* m_arrayController = nullptr;
    QTableView* m_tableView = nullptr;
};

} // namespace rr
