#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace rr {

class MainWindowLists;
class QKTableView;

// Item roles the main window's lists give their display delegate.
enum QKListRole {
    // The kind of cell: "FavoritesCell", "CategoryCell", "EntryCellWithCategory", ...
    CellIdentifierRole = Qt::UserRole + 1,
    GroupRowRole,
    // Second line of an entry cell: its category's name.
    CategoryNameRole,
    FavoriteRole,
};

// What both lists' models share: the lists hold the data, a model presents it and is told
// of each change, bracketing it as Qt's views need.
class QKListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    QKListModel(MainWindowLists& lists, QKTableView& view);

    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }

    // The lists changed as a whole.
    void reload();
    void beginRemoveRow(int row) { beginRemoveRows({}, row, row); }
    void endRemoveRow() { endRemoveRows(); }
    void beginInsertRow(int row) { beginInsertRows({}, row, row); }
    void endInsertRow() { endInsertRows(); }
    // Moves row from to row to (rows before the move); false when it stays.
    bool beginMoveRow(int from, int to);
    void endMoveRow() { endMoveRows(); }
    void rowDidChange(int row);

  protected:
    MainWindowLists& m_lists;
    QKTableView& m_view;
};

// The source list: five fixed rows, then one row per category of the lists' categories.
// The lists hold the data; the model presents it and is told when it changes.
class QKSourceListModel : public QKListModel {
    Q_OBJECT
  public:
    using QKListModel::QKListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
};

// The entry list: the records of the selected source-list row, History's titles and records, or
// the "Search Results" row followed by the search's results.
class QKEntryListModel : public QKListModel {
    Q_OBJECT
  public:
    using QKListModel::QKListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Records dragged onto a category move there (onto Favorites they are marked).
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
};

} // namespace rr
