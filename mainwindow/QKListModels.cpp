/*
 * Presents the main window's two lists to Qt's views without keeping rows of its own: counts,
 * texts, icons and flags are read from the shared MainWindowLists whenever a view asks. The base
 * class turns changes into Qt's signals, and the two subclasses map a row number to a fixed row, a
 * heading, a category or an entry. For an insert, removal or move the lists have to change between
 * the begin call and its end call, or the view's row count and the data disagree.
 */
#include "mainwindow/QKListModels.h"

#include "mainwindow/MainWindowLists.h"
#include "uikit/QKImageLibrary.h"
#include "uikit/QKTableView.h"

namespace rr {

namespace {

// A record's own icon where its name has an image, else the bundled one for its kind. Names are
// looked up among the program's images only: a name from a vault never reaches the file system.
QIcon recordIcon(const QString& imageName, const QString& fallback)
{
    const QKImageLibrary& library = QKImageLibrary::shared();
    if (!imageName.isEmpty()) {
        const QIcon icon = library.listIcon(imageName);
        if (!icon.isNull())
            return icon;
    }
    return library.listIcon(fallback);
}

// Takes rows 0 to 3 only, as both tables hold four names in the order of the fixed rows. The
// desktop theme's icon wins; the bundled one serves where the theme lacks that name.
QIcon fixedRowIcon(int row)
{
    static const char* const themeNames[] = {"starred", "document-open-recent", "accessories-text-editor",
                                             "view-history"};
    static const char* const imageNames[] = {"sourcelist.favorites", "sourcelist.recents",
                                             "sourcelist.journal", "sourcelist.history"};
    return QIcon::fromTheme(QString::fromLatin1(themeNames[row]),
                            QKImageLibrary::shared().listIcon(QString::fromLatin1(imageNames[row])));
}

QString entryFallbackIcon(const DMEntry& entry)
{
    if (entry.isNote())
        return QStringLiteral("entry.note");
    if (entry.isImage())
        return QStringLiteral("entry.image");
    return QStringLiteral("entry.login");
}

} // namespace

// The view becomes the QObject parent and so deletes the model. The lists are held by reference
// and must outlive it.
QKListModel::QKListModel(MainWindowLists& lists, QKTableView& view)
    : QAbstractTableModel(&view), m_lists(lists), m_view(view)
{
}

void QKListModel::reload()
{
    // Nothing happens between the two calls because the lists have changed already; the reset
    // makes views drop their old indexes and selection and read all rows again.
    beginResetModel();
    endResetModel();
}

// On false no move has begun, so endMoveRow must not follow. Moving row 1 to row 3 gives Qt the
// destination 4; moving row 3 to row 1 gives it 1.
bool QKListModel::beginMoveRow(int from, int to)
{
    if (from == to)
        return false;
    // Qt's destination is the row the moved one goes before, counted before the move.
    return beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
}

void QKListModel::rowDidChange(int row)
{
    const QModelIndex changed = index(row, 0);
    // No roles are named, so views take everything about the row as changed.
    emit dataChanged(changed, changed);
}

// --- source list ---

int QKSourceListModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, hence 0 for a valid parent. With the five fixed rows and
    // three categories the count is 8.
    return parent.isValid() ? 0 : int(m_lists.categories().size()) + MainWindowLists::kFirstCategoryRow;
}

QVariant QKSourceListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0)
        return {};
    if (role == CellIdentifierRole)
        return m_lists.cellIdentifier(&m_view, row);
    if (role == GroupRowRole)
        return m_lists.isGroupRow(&m_view, row);
    if (row < MainWindowLists::kFirstCategoryRow) {
        // Indexed by row, so the order and number of titles must match the fixed rows. The texts
        // are only marked here; tr() translates them when a view asks.
        static const char* const titles[] = {QT_TR_NOOP("Favorites"), QT_TR_NOOP("Recents"),
                                             QT_TR_NOOP("Journal"), QT_TR_NOOP("History"),
                                             QT_TR_NOOP("Categories")};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return tr(titles[row]);
        // fixedRowIcon has names only for the four rows before the heading, so the heading must
        // not reach it.
        if (role == Qt::DecorationRole && row < MainWindowLists::CategoriesHeadingRow)
            return fixedRowIcon(row);
        return {};
    }
    // Category positions start after the fixed rows: with five of them, row 7 is category 2.
    const DMCategoryPtr category =
        m_lists.objectInCategoriesAtIndex(row - MainWindowLists::kFirstCategoryRow);
    if (!category)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return category->name();
    case Qt::DecorationRole:
        return recordIcon(category->image(), QStringLiteral("icon_folder"));
    default:
        return {};
    }
}

Qt::ItemFlags QKSourceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headings stay enabled but cannot be selected or dropped on.
    if (m_lists.isGroupRow(&m_view, index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

// --- entry list ---

int QKEntryListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    if (m_lists.shownEntryList() == MainWindowLists::EntryList::History)
        return int(m_lists.historyList().size());
    // A search puts its heading above the results, so four results make five rows.
    return int(m_lists.entries().size()) + (m_lists.isSearching() ? 1 : 0);
}

QVariant QKEntryListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return tr("Name");
    return QAbstractTableModel::headerData(section, orientation, role);
}

QVariant QKEntryListModel::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    // The upper bound also protects historyList().at(row) below, which requires a row inside the
    // list.
    if (!index.isValid() || row < 0 || row >= rowCount())
        return {};
    if (role == CellIdentifierRole)
        return m_lists.cellIdentifier(&m_view, row);
    if (role == GroupRowRole)
        return m_lists.isGroupRow(&m_view, row);
    // Headings have no entry behind them, so they are answered before the entry lookup. Outside
    // History the only heading text is that of the search.
    if (m_lists.isGroupRow(&m_view, row)) {
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
            return {};
        if (m_lists.shownEntryList() == MainWindowLists::EntryList::History)
            return m_lists.historyList().at(row).sectionTitle;
        return tr("Search Results");
    }
    const DMEntryPtr entry = m_lists.entryAtEntryListRow(row);
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry->name();
    case Qt::DecorationRole:
        return recordIcon(entry->image(), entryFallbackIcon(*entry));
    case CategoryNameRole: {
        const DMCategoryPtr category = entry->category();
        // An entry without a category gives an empty string, not an invalid value.
        return category ? category->name() : QString();
    }
    case FavoriteRole:
        return entry->is_favorite();
    default:
        return {};
    }
}

Qt::ItemFlags QKEntryListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (m_lists.isGroupRow(&m_view, index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

} // namespace rr
