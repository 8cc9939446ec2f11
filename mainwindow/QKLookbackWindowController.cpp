/*
 * Lists entries in a sortable table and hands the key of a double-clicked one to a callback.
 * makeWindow builds the model, the sorting proxy and the table; windowDidLoad then reads the
 * entries, and setEntries writes one model row for each. A name cell carries its entry's position
 * in m_entries, which leads from a sorted row back to the entry, so the list and the model must be
 * replaced together.
 */
#include "mainwindow/QKLookbackWindowController.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Alert.h"

#include <QHeaderView>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

namespace rr {

namespace {

// The header labels and the cells given to appendRow follow this order.
enum Column { NameColumn, CategoryColumn, UpdatedColumn };
// Kept apart from Qt::UserRole, which holds the value each column sorts by.
constexpr int kEntryIndexRole = Qt::UserRole + 1;

} // namespace

QKLookbackWindowController::QKLookbackWindowController(const QString& windowNibName, QObject* parent)
    : WindowController(windowNibName, parent)
{
}

QKLookbackWindowController::~QKLookbackWindowController() = default;

QWidget* QKLookbackWindowController::makeWindow()
{
    auto* window = new QWidget;
    window->setObjectName(QStringLiteral("LookbackWindow"));
    window->resize(620, 420);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({L("Name"), L("Category"), L("Last Updated")});
    m_arrayController = new QSortFilterProxyModel(this);
    m_arrayController->setSourceModel(m_model);
    // Sorting uses the stored values, not the shown text; a date shown in the user's short format
    // would otherwise be ordered by its first characters.
    m_arrayController->setSortRole(Qt::UserRole);
    m_arrayController->setSortLocaleAware(true);

    m_tableView = new QTableView(window);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setModel(m_arrayController);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->verticalHeader()->hide();
    m_tableView->horizontalHeader()->setStretchLastSection(true);
    // The vault's order (oldest update first) until the user sorts by a column.
    m_tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current section, so the indicator has to be
    // set to -1 before this.
    m_tableView->setSortingEnabled(true);
    connect(m_tableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { doubleClickEntry(index.isValid() ? index.row() : -1); });
    layout->addWidget(m_tableView);
    return window;
}

void QKLookbackWindowController::windowDidLoad()
{
    loadData();
}

void QKLookbackWindowController::loadData()
{
    try {
        // The database does the ordering, because the table shows the model's own order until a
        // column is chosen.
        setEntries(DMEntry::getEntriesWhere(QStringLiteral("e.type = 0 ORDER BY e.updated_at ASC;")));
    } catch (const DatabaseException& exception) {
        QVLog(QStringLiteral("The Lookback entries could not be loaded: %1").arg(exception.message()));
        // Removes rows left from an earlier load, so that old entries don't stay on show after a
        // failure.
        setEntries({});
        // An empty list would say the vault holds no entries.
        auto* alert = new Alert(window());
        alert->setAlertStyle(Alert::Style::Critical);
        alert->setMessageText(L("The entries could not be read from the vault."));
        alert->setInformativeText(exception.message());
        alert->addButton(L("OK"));
        alert->beginSheetModalForWindow(window(), {});
    }
}

void QKLookbackWindowController::setEntries(const QList<DMEntryPtr>& entries)
{
    m_entries = entries;
    // Before makeWindow there is no model to fill; the entries are only kept, and a later loadData
    // replaces them.
    if (!m_model)
        return;
    // Removing the rows, unlike clearing the model, keeps the column labels.
    m_model->removeRows(0, m_model->rowCount());
    for (int index = 0; index < m_entries.size(); ++index) {
        const DMEntry& entry = *m_entries.at(index);
        auto* name = new QStandardItem(entry.name());
        name->setData(entry.name(), Qt::UserRole);
        name->setData(index, kEntryIndexRole);
        const DMCategoryPtr category = entry.category();
        auto* categoryName = new QStandardItem(category ? category->name() : QString());
        categoryName->setData(categoryName->text(), Qt::UserRole);
        const QDateTime updated = DataModel::dateFromTimestamp(entry.updated_at());
        auto* updatedAt = new QStandardItem(QLocale().toString(updated.toLocalTime(), QLocale::ShortFormat));
        updatedAt->setData(entry.updated_at(), Qt::UserRole);
        m_model->appendRow({name, categoryName, updatedAt});
    }
}

DMEntryPtr QKLookbackWindowController::arrangedEntryAt(int row) const
{
    if (!m_arrayController || row < 0 || row >= m_arrayController->rowCount())
        return nullptr;
    // The row counts in the proxy's order. If the first sorted row came from position 7, its name
    // cell holds 7 and the result is m_entries.at(7).
    const int index = m_arrayController->index(row, NameColumn).data(kEntryIndexRole).toInt();
    return index >= 0 && index < m_entries.size() ? m_entries.at(index) : nullptr;
}

void QKLookbackWindowController::doubleClickEntry(int clickedRow)
{
    const DMEntryPtr entry = arrangedEntryAt(clickedRow);
    if (!entry)
        return;
    if (m_selectEntryWithGUID)
        m_selectEntryWithGUID(entry->key());
    // The window goes behind the others but stays open, keeping its list and sort order for the
    // next entry.
    if (QWidget* shown = window())
        shown->lower();
}

} // namespace rr
