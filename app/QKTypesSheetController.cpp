/*
 * Builds the sheet in which a vault's labels are renamed, given a mode, sorted, added, deleted and
 * merged. The table model keeps the lists of labels and modes that reloadData fetches from the
 * document; a cell edit changes the label object itself, while the buttons and header clicks are
 * passed to the document as commands. The rows therefore follow a change in the document's list or
 * order when reloadData runs again. The widgets are made by makeWindow: the accessors and
 * selectType ask for the window first, whereas reloadData, selectedType and commitEditing do
 * nothing while there is none.
 */
#include "app/QKTypesSheetController.h"

#include "app/QKDocument.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace rr {

namespace {

// The mode column edits with a pop-up of the vault's modes.
class ModeDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the pop-up with mode names to show and mode values as item data; setEditorData and
    // setModelData work with the data, so two modes of the same name stay distinct.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        (void)option;
        // The cast needs the index to come straight from the labels model. With a proxy model in
        // between it gives null, and the pop-up stays empty.
        const auto* model = qobject_cast<const QKTypesTableModel*>(index.model());
        auto* popUp = new QComboBox(parent);
        popUp->setObjectName(QStringLiteral("modePopUp"));
        if (model)
            for (const DMMode& mode : model->modes())
                popUp->addItem(mode.name(), mode.value());
        return popUp;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* popUp = static_cast<QComboBox*>(editor);
        // A mode that is missing from the vault's list gives -1 from findData, which leaves the
        // pop-up with nothing chosen.
        popUp->setCurrentIndex(popUp->findData(index.data(Qt::EditRole)));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        const auto* popUp = static_cast<QComboBox*>(editor);
        // With nothing chosen there is no value to store, so closing the editor untouched keeps a
        // label's unlisted mode.
        if (popUp->currentIndex() >= 0)
            model->setData(index, popUp->currentData(), Qt::EditRole);
    }
};

} // namespace

// Replaces both lists within one model reset. Views drop their selection and any open cell editor
// at a reset, so a caller that wants to keep them must save the selection and commit the edit
// beforehand.
void QKTypesTableModel::setTypes(const QList<DMTypePtr>& types, const QList<DMMode>& modes)
{
    beginResetModel();
    m_types = types;
    m_modes = modes;
    endResetModel();
}

int QKTypesTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a cell has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_types.size());
}

int QKTypesTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QKTypesTableModel::data(const QModelIndex& index, int role) const
{
    // typeAt gives null for a row outside the list, including the -1 of an invalid index, so the
    // checks below need no range test.
    const DMTypePtr type = typeAt(index.row());
    if (!type)
        return {};
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return type->name();
        break;
    case ModeColumn:
        if (role == Qt::DisplayRole) {
            // The vault's list is asked first for the name. A label whose mode is not in it shows
            // the name from its own mode object instead of an empty cell.
            for (const DMMode& mode : m_modes)
                if (mode.value() == type->mode())
                    return mode.name();
            return type->modeObject().name();
        }
        if (role == Qt::EditRole)
            return type->mode();
        break;
    case UsageColumn:
        if (role == Qt::DisplayRole)
            return type->frequency();
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return {};
}

// Writes an edit to the label and reports whether it was taken. A refused value returns false
// without dataChanged, so the cell goes on showing the old one. An accepted name does not move the
// row here, even when the list is sorted by name.
bool QKTypesTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const DMTypePtr type = typeAt(index.row());
    if (!type || role != Qt::EditRole)
        return false;
    if (index.column() == NameColumn) {
        // A label needs a name: an emptied name keeps the old one.
        const QString name = value.toString().trimmed();
        if (name.isEmpty())
            return false;
        type->setName(name);
    } else if (index.column() == ModeColumn) {
        const QString mode = value.toString();
        // The editor hands over a mode value, but the label takes a whole mode object, so the
        // value has to be found among the vault's modes; an unknown one is refused.
        const auto known = std::find_if(m_modes.cbegin(), m_modes.cend(),
                                        [&](const DMMode& candidate) { return candidate.value() == mode; });
        if (known == m_modes.cend())
            return false;
        type->setModeObject(*known);
    } else {
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags QKTypesTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == NameColumn || index.column() == ModeColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant QKTypesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return tr("Label");
    case ModeColumn:
        return tr("Mode");
    case UsageColumn:
        return tr("Used");
    default:
        return {};
    }
}

// Keeps a reference to the document, which must outlive this controller. No widget is made yet.
QKTypesSheetController::QKTypesSheetController(QKDocument& document, QObject* parent)
    : WindowController(QStringLiteral("TypesSheet"), parent), m_document(document)
{
}

// Makes the sheet, its table and buttons, then fills the table. The widgets belong to the dialog,
// but the model belongs to the controller, as a view does not own its model.
QWidget* QKTypesSheetController::makeWindow()
{
    m_sheet = new QDialog;
    m_sheet->setObjectName(QStringLiteral("typesSheet"));
    m_sheet->setWindowTitle(tr("Labels"));
    m_sheet->resize(520, 420);
    auto* layout = new QVBoxLayout(m_sheet);

    m_model = new QKTypesTableModel(this);
    m_typesTableView = new QTableView(m_sheet);
    m_typesTableView->setObjectName(QStringLiteral("typesTableView"));
    m_typesTableView->setModel(m_model);
    // The view does not take ownership of a column delegate, so the table is made its parent.
    m_typesTableView->setItemDelegateForColumn(QKTypesTableModel::ModeColumn,
                                               new ModeDelegate(m_typesTableView));
    m_typesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_typesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_typesTableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::SelectedClicked);
    m_typesTableView->verticalHeader()->hide();
    QHeaderView* header = m_typesTableView->horizontalHeader();
    header->setSectionResizeMode(QKTypesTableModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(QKTypesTableModel::ModeColumn, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(QKTypesTableModel::UsageColumn, QHeaderView::ResizeToContents);
    // The view's own sorting stays off: the header reports the click and shows the arrow, while
    // the document arranges the labels.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    connect(header, &QHeaderView::sectionClicked, this, &QKTypesSheetController::_headerClicked);
    layout->addWidget(m_typesTableView);

    auto* buttons = new QHBoxLayout;
    m_addButton = new QPushButton(tr("Add Label"), m_sheet);
    m_addButton->setObjectName(QStringLiteral("addTypeButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Return could then press
    // one. Turning this off on all four keeps Return in the table from starting a command.
    m_addButton->setAutoDefault(false);
    m_removeButton = new QPushButton(tr("Delete Label"), m_sheet);
    m_removeButton->setObjectName(QStringLiteral("removeTypeButton"));
    m_removeButton->setAutoDefault(false);
    m_mergeButton = new QPushButton(tr("Merge…"), m_sheet);
    m_mergeButton->setObjectName(QStringLiteral("mergeTypesButton"));
    m_mergeButton->setAutoDefault(false);
    m_doneButton = new QPushButton(tr("Done"), m_sheet);
    m_doneButton->setObjectName(QStringLiteral("dismissTypesSheetButton"));
    m_doneButton->setAutoDefault(false);
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_removeButton);
    buttons->addWidget(m_mergeButton);
    buttons->addStretch(1);
    buttons->addWidget(m_doneButton);
    layout->addLayout(buttons);

    connect(m_addButton, &QPushButton::clicked, this, [this] { m_document.addType(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { m_document.removeType(); });
    connect(m_mergeButton, &QPushButton::clicked, this, [this] { m_document.mergeTypes(); });
    connect(m_doneButton, &QPushButton::clicked, this, [this] { m_document.dismissTypesSheet(); });
    // This has to follow setModel, which gives the view a new selection model, and the making of
    // the buttons, which the slot enables and disables.
    connect(m_typesTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QKTypesSheetController::_updateButtons);
    // Nothing is selected at this first fill, so reloadData does not go on to selectType, which
    // would ask for the window while it is still being made.
    reloadData();
    return m_sheet;
}

QDialog* QKTypesSheetController::sheet()
{
    window();
    return m_sheet;
}

QTableView* QKTypesSheetController::typesTableView()
{
    window();
    return m_typesTableView;
}

QKTypesTableModel* QKTypesSheetController::typesModel()
{
    window();
    return m_model;
}

QPushButton* QKTypesSheetController::addButton()
{
    window();
    return m_addButton;
}

QPushButton* QKTypesSheetController::removeButton()
{
    window();
    return m_removeButton;
}

QPushButton* QKTypesSheetController::mergeButton()
{
    window();
    return m_mergeButton;
}

QPushButton* QKTypesSheetController::doneButton()
{
    window();
    return m_doneButton;
}

void QKTypesSheetController::reloadData()
{
    if (!m_model)
        return;
    // Taken before setTypes, because the model reset clears the selection.
    const DMTypePtr selected = selectedType();
    m_model->setTypes(m_document.arrangedTypes(), m_document.modes());
    QHeaderView* header = m_typesTableView->horizontalHeader();
    const QList<QKTypesSortDescriptor>& descriptors = m_document.typesSortDescriptors();
    if (descriptors.isEmpty()) {
        // Section -1 takes the arrow away when the document has no sort order.
        header->setSortIndicator(-1, Qt::AscendingOrder);
    } else {
        // The arrow can show one column, so the first descriptor decides. Any key other than
        // frequency is shown on the name column.
        const int column = descriptors.first().key == QLatin1String("frequency")
                               ? QKTypesTableModel::UsageColumn
                               : QKTypesTableModel::NameColumn;
        header->setSortIndicator(column,
                                 descriptors.first().ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    // The label is looked up again in the new list, so the selection follows it to its new row. If
    // it is gone, nothing is selected.
    if (selected)
        selectType(selected);
    // Needed even when no label is selected again: the reset clears the selection without sending
    // selectionChanged, and the buttons would keep their old state.
    _updateButtons();
}

DMTypePtr QKTypesSheetController::selectedType() const
{
    if (!m_typesTableView)
        return nullptr;
    const QModelIndexList rows = m_typesTableView->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : m_model->typeAt(rows.first().row());
}

// Selects the label's row; a label that is not listed leaves the selection as it was.
void QKTypesSheetController::selectType(const DMTypePtr& type)
{
    window();
    const int row = int(m_model->types().indexOf(type));
    if (row < 0)
        return;
    m_typesTableView->selectRow(row);
}

void QKTypesSheetController::scrollToType(const DMTypePtr& type)
{
    // Besides selecting, this makes sure the window and its model exist before the model is used
    // below.
    selectType(type);
    const int row = int(m_model->types().indexOf(type));
    if (row >= 0)
        m_typesTableView->scrollTo(m_model->index(row, QKTypesTableModel::NameColumn));
}

// Ends an edit in the current cell as if the user had finished it: commitData makes the view pass
// the editor's value through the delegate to setData, and closeEditor then removes the editor. The
// order matters, since a closed editor has no value left to give. Without an open editor nothing
// happens.
void QKTypesSheetController::commitEditing()
{
    if (!m_typesTableView)
        return;
    const QModelIndex current = m_typesTableView->currentIndex();
    QWidget* editor = m_typesTableView->indexWidget(current);
    QAbstractItemDelegate* delegate = m_typesTableView->itemDelegateForIndex(current);
    if (!editor || !delegate)
        return;
    emit delegate->commitData(editor);
    // NoHint keeps the view from opening the next cell for editing.
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void QKTypesSheetController::_headerClicked(int section)
{
    QString key;
    if (section == QKTypesTableModel::NameColumn)
        key = QStringLiteral("name");
    else if (section == QKTypesTableModel::UsageColumn)
        key = QStringLiteral("frequency");
    if (key.isEmpty()) {
        // The mode column has no sort key, but the header has already moved its arrow there.
        // Reloading puts the arrow back on the document's sort column.
        reloadData();
        return;
    }
    // A newly clicked column starts with names ascending but counts descending, so the most used
    // labels come first. From name ascending, a click on Used gives frequency with ascending
    // false, and a second click gives true.
    const QList<QKTypesSortDescriptor>& current = m_document.typesSortDescriptors();
    // A second click on the same column turns the order round.
    const bool ascending = !current.isEmpty() && current.first().key == key ? !current.first().ascending
                                                                            : key == QLatin1String("name");
    // The new order replaces all earlier descriptors.
    m_document.tableViewSortDescriptorsDidChange({{key, ascending}});
}

// Deleting needs a selected label; merging also needs a second label in the list. With a single
// label selected and no other, Delete is enabled and Merge is not.
void QKTypesSheetController::_updateButtons()
{
    if (!m_typesTableView)
        return;
    const bool selected = selectedType() != nullptr;
    m_removeButton->setEnabled(selected);
    m_mergeButton->setEnabled(selected && m_model->rowCount() > 1);
}

} // namespace rr
