/*
 * Builds the entry editor's widgets and redraws them from the one entry it holds. setEntry and
 * reloadData swap or reread that entry with observation stopped, then updateView rebuilds the
 * header, two cells for each field, the label column's width and the row heights. The entry can be
 * set before the view is loaded: updateView does nothing while m_fieldsView is null, and loadView
 * ends by calling it. Row heights are cached in the table by field, so a change of text, font or
 * column width needs the cache cleared. Field commands such as copying and launching go straight
 * to QKFieldActions.
 */
#include "editing/QKEntryViewController.h"

#include "editing/IconSelectorViewController.h"
#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKFieldActions.h"
#include "editing/QKFieldLabelCellView.h"
#include "editing/QKFieldTOTPCellView.h"
#include "editing/QKFieldValueCellView.h"
#include "editing/QKFieldWebsiteCellView.h"
#include "editing/QKFieldsTableView.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/UndoManager.h"
#include "uikit/QKImageLibrary.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace rr {

namespace {
// In pixels. This is both the starting width of the label column and the least that updateView
// gives it.
constexpr int kMinimumLabelColumnWidth = 130;
constexpr int kLabelColumnPadding = 8;
} // namespace

// QKFieldActions receives the editor while it is still being constructed. The widget pointers stay
// null until loadView has run.
QKEntryViewController::QKEntryViewController(const QString& nibName, QObject* parent)
    : QKEditingViewController(nibName, parent), m_undoManager(new UndoManager(this)),
      m_fieldActions(new QKFieldActions(*this))
{
    // The attachments controller shares this editor's undo manager, so attachment and field
    // changes undo in one history. It reaches the editor's own state through four callbacks, in
    // this order: register an undo, count a change, ask whether edit mode is on, and bring the
    // Attachments tab forward with the keyboard in it.
    m_attachments = new QKEntryAttachmentsController(
        m_undoManager,
        {[this](const void* target, std::function<void()> reverse, const QString& name) {
             registerUndo(target, std::move(reverse), name);
         },
         [this] { ++m_numberOfChangesMade; }, [this] { return m_isEditing; },
         [this] {
             selectTab(AttachmentsTab);
             makeDefaultFirstResponderBasedOnSelectedTab();
         }},
        this);
}

QKEntryViewController::~QKEntryViewController()
{
    // The entry holds a plain pointer to this editor as its field delegate and may live on through
    // other holders, so a later field change would call a destroyed object if this were left set.
    if (m_entry)
        m_entry->setFieldDelegate(nullptr);
}

QWidget* QKEntryViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("EntryView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_selectedIconButton = new QToolButton(view);
    m_selectedIconButton->setObjectName(QStringLiteral("selectedIconButton"));
    m_selectedIconButton->setAccessibleName(L("Icon"));
    m_selectedIconButton->setAutoRaise(true);
    m_selectedIconButton->setIconSize(QSize(32, 32));
    connect(m_selectedIconButton, &QToolButton::clicked, this, &QKEntryViewController::iconButtonPushed);
    header->addWidget(m_selectedIconButton);
    m_nameField = new QLineEdit(view);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    QFont nameFont = m_nameField->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.5);
    nameFont.setBold(true);
    m_nameField->setFont(nameFont);
    m_nameField->setPlaceholderText(L("Name"));
    m_nameField->setAccessibleName(L("Entry name"));
    // The filter lets eventFilter see the name field's key events before the line edit handles
    // them.
    m_nameField->installEventFilter(this);
    connect(m_nameField, &QLineEdit::editingFinished, this, &QKEntryViewController::nameEditingFinished);
    header->addWidget(m_nameField, 1);
    m_favoriteLabel = new QLabel(view);
    m_favoriteLabel->setObjectName(QStringLiteral("toggleFavoriteButton"));
    header->addWidget(m_favoriteLabel);
    layout->addLayout(header);
    m_categoryLabel = new QLabel(view);
    m_categoryLabel->setObjectName(QStringLiteral("categoryLabel"));
    layout->addWidget(m_categoryLabel);

    m_fieldsView = new QKFieldsTableView(view);
    m_fieldsView->setObjectName(QStringLiteral("fieldsView"));
    m_fieldsView->setResponder(this);
    // Fixed keeps the user from dragging the divider; the width changes only when code sets it.
    m_fieldsView->horizontalHeader()->setSectionResizeMode(QKFieldsTableView::labelColumnIndex,
                                                           QHeaderView::Fixed);
    m_fieldsView->setColumnWidth(QKFieldsTableView::labelColumnIndex, kMinimumLabelColumnWidth);
    // Wrapped values change height with the column's width.
    connect(m_fieldsView->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int oldWidth, int newWidth) {
                if (column == QKFieldsTableView::valueColumnIndex && oldWidth != newWidth)
                    triggerTableRowHeightCalculation();
            });
    connect(m_fieldsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &QKEntryViewController::fieldsSelectionDidChange);
    // The fields table has to exist by now, since the tabs are built around it. The header is
    // passed along because the paperclip is added to it.
    layout->addWidget(makeTabs(header), 1);
    makeFieldListControls(view, layout);
    m_fieldActions->installContextMenu();

    // Edit mode may have been switched on before there was a view, so the state is applied to the
    // new widgets here. Both calls come last because they use the widgets made above.
    setEditingState(m_isEditing);
    updateView();
    return view;
}

void QKEntryViewController::setEntry(const DMEntryPtr& entry)
{
    if (entry == m_entry)
        return;
    // Registered reverses act on whatever m_entry is when they run. Left in place, undoing an icon
    // change made in the old entry would set that icon on the new one.
    clearUndoStack();
    stopObservingEntryAttributeChanges();
    if (m_entry)
        m_entry->setFieldDelegate(nullptr);
    // Fields are read only for a stored entry that has none in memory yet. This happens before the
    // entry becomes m_entry and gets its delegate, so the reading is not reported to this editor
    // as a change.
    if (entry && entry->fields().isEmpty() && entry->exists())
        entry->loadAssociations();
    m_entry = entry;
    if (m_entry)
        m_entry->setFieldDelegate(this);
    // Observation starts only after m_entry is switched, so that it attaches to the new entry.
    startObservingEntryAttributeChanges();
    updateView();
}

void QKEntryViewController::reloadData()
{
    // Loading can change the name and the favorite mark. With observation stopped, those changes
    // are not taken for edits by the user. An entry that is not stored is only redrawn.
    stopObservingEntryAttributeChanges();
    if (m_entry && m_entry->exists())
        m_entry->load();
    startObservingEntryAttributeChanges();
    updateView();
}

void QKEntryViewController::setShowProtectedFields(bool show)
{
    m_fieldActions->setShowProtectedFields(show);
}

void QKEntryViewController::updateView()
{
    if (!m_fieldsView)
        return;
    updateHeader();
    updateAttachmentsTab();
    const QList<DMFieldPtr> fields = m_entry ? m_entry->fields() : QList<DMFieldPtr>{};
    // Read before the row count changes, which may drop the selection. The selection is kept by
    // row number, not by field.
    const int selected = m_fieldsView->selectedRow();
    m_fieldsView->setNumberOfRows(int(fields.size()));
    int labelWidth = kMinimumLabelColumnWidth;
    for (int row = 0; row < fields.size(); ++row) {
        makeCellsOfRow(row, fields[row]);
        labelWidth =
            std::max(labelWidth, m_fieldsView->fontMetrics().horizontalAdvance(fields[row]->labelName()) +
                                     kLabelColumnPadding + 8);
    }
    // The cap is half the table's width but never under 130. A label 150 wide asks for 150 + 8 + 8
    // = 166: a table 600 wide allows 300 and gives 166, one 300 wide gives 150, and one 200 wide
    // gives 130.
    animateLabelColumnToWidth(
        std::min(labelWidth, std::max(kMinimumLabelColumnWidth, m_fieldsView->width() / 2)));
    if (selected >= 0 && selected < fields.size() && !m_fieldsView->isRowSelected(selected))
        m_fieldsView->selectRow(selected);
    // Comes after the cells and the column width, because a height depends on both the text and
    // the width left for it.
    triggerTableRowHeightCalculation();
}

namespace {

// The cell already in that place when it is of that kind and idle: building a row's widgets
// again for every entry shown costs more than reading the entry.
template <class Cell> Cell* reusableCell(QKFieldsTableView* view, int row, int column)
{
    QKFieldCellView* cell = view->cellView(row, column);
    // The class has to match exactly, which is what makes the static_cast below valid. A row whose
    // field changed from plain text to a web address therefore gets a new cell.
    if (!cell || cell->isEditing() || cell->metaObject() != &Cell::staticMetaObject)
        return nullptr;
    return static_cast<Cell*>(cell);
}

} // namespace

void QKEntryViewController::makeCellsOfRow(int row, const DMFieldPtr& field)
{
    // Edit mode builds new cells every time; only view mode takes over existing ones.
    auto* label = m_isEditing ? nullptr
                              : reusableCell<QKFieldLabelCellView>(m_fieldsView, row,
                                                                   QKFieldsTableView::labelColumnIndex);
    const bool reusedLabel = label != nullptr;
    if (!label)
        label = new QKFieldLabelCellView;
    label->setObjectValue(field);
    label->setIsEditing(m_isEditing);
    if (!reusedLabel) {
        // A reused cell keeps its popup, which asks the cell for its field when it opens.
        attachLabelPopup(label);
        m_fieldsView->setCellView(row, QKFieldsTableView::labelColumnIndex, label);
    }

    // Set the field, then the masking, then the mode: the web-site cell applies its masking with
    // the mode.
    const bool masked = field->isDisplayedMasked();
    const int column = QKFieldsTableView::valueColumnIndex;
    QKFieldCellView* value = nullptr;
    bool reused = false;
    // The one-time code test comes first, so a field that answers yes to both tests gets the code
    // cell and not the web-site cell.
    if (field->isTOTP()) {
        auto* cell = m_isEditing ? nullptr : reusableCell<QKFieldTOTPCellView>(m_fieldsView, row, column);
        reused = cell != nullptr;
        if (!cell)
            cell = new QKFieldTOTPCellView;
        cell->setIsEditing(m_isEditing);
        cell->setDisplayedMasked(masked);
        cell->setObjectValue(field);
        value = cell;
    } else if (field->isURL()) {
        auto* cell = m_isEditing ? nullptr : reusableCell<QKFieldWebsiteCellView>(m_fieldsView, row, column);
        reused = cell != nullptr;
        if (!cell)
            cell = new QKFieldWebsiteCellView;
        cell->setObjectValue(field);
        cell->setDisplayedMasked(masked);
        cell->setIsEditing(m_isEditing);
        value = cell;
    } else {
        auto* cell = m_isEditing ? nullptr : reusableCell<QKFieldValueCellView>(m_fieldsView, row, column);
        reused = cell != nullptr;
        if (!cell)
            cell = new QKFieldValueCellView;
        cell->setObjectValue(field);
        cell->setDisplayedMasked(masked);
        cell->setIsEditing(m_isEditing);
        value = cell;
    }
    // Set on reused cells too, since this is how a changed font preference reaches cells that are
    // already in the table.
    value->setFont(preferredFont());
    // A reused cell still has its connections, event filter and watch from when it was made.
    // Adding them again would handle each edit twice.
    if (reused)
        return;
    connect(value, &QKFieldCellView::editingDidEnd, this, &QKEntryViewController::cellEditingDidEnd);
    connect(value, &QKFieldCellView::textDidChange, this,
            [this](QKFieldCellView* cell, const QString&) { cellTextDidChange(cell); });
    value->textField()->installEventFilter(this);
    m_fieldActions->watchCell(value);
    m_fieldsView->setCellView(row, column, value);
}

void QKEntryViewController::updateHeader()
{
    const QString name = m_entry ? m_entry->name() : QString();
    // QLineEdit::setText moves the cursor to the end and clears the line edit's own undo history,
    // so it is skipped when the text is already right.
    if (m_nameField->text() != name)
        m_nameField->setText(name);
    m_favoriteLabel->setText(m_entry && m_entry->is_favorite() ? QStringLiteral("\u2605") : QString());
    m_favoriteLabel->setToolTip(m_entry && m_entry->is_favorite() ? L("Favorite") : QString());
    const DMCategoryPtr category = m_entry ? m_entry->category() : nullptr;
    m_categoryLabel->setText(category ? category->name() : QString());
    // An icon the library does not have (an imported name) shows the entry's own.
    const QKImageLibrary& library = QKImageLibrary::shared();
    QIcon icon = m_entry ? library.listIcon(m_entry->image()) : QIcon();
    // Without an entry the icon is null as well, so the empty editor gets this same fallback.
    if (icon.isNull())
        icon = library.listIcon(QStringLiteral("entry.login"));
    m_selectedIconButton->setIcon(icon);
}

void QKEntryViewController::iconButtonPushed()
{
    // m_iconSelector is a QPointer that turns null when the picker is destroyed, so a second click
    // while the picker exists opens no other.
    if (!m_entry || !m_isEditing || m_iconSelector)
        return;
    m_iconSelector = IconSelectorViewController::showPicker(m_selectedIconButton, this);
}

void QKEntryViewController::selectedImageWithImageName(const QString& imageName)
{
    updateImageFileName(imageName);
}

void QKEntryViewController::updateImageFileName(const QString& imageName)
{
    if (!m_entry)
        return;
    // The old image is captured before setImage replaces it. Undo runs this same method, which
    // registers the way back as the redo: after changing A to B, undo sets A and registers B. Undo
    // and redo raise the change count too, so an undone change still counts as one.
    registerUndo(
        this, [this, previous = m_entry->image()] { updateImageFileName(previous); }, L("Edit Icon"));
    ++m_numberOfChangesMade;
    m_entry->setImage(imageName);
    // The change may come before the view is loaded, when updateHeader would find no widgets.
    if (isViewLoaded())
        updateHeader();
}

void QKEntryViewController::fixedWidthFontPreferenceChanged(bool fixedWidth)
{
    // The base class handles the preference first, so that updateView then gives the cells the
    // resulting font and measures the rows with it.
    QKEditingViewController::fixedWidthFontPreferenceChanged(fixedWidth);
    updateView();
}

double QKEntryViewController::tableViewHeightOfRow(int row)
{
    if (!m_fieldsView || !m_entry || row < 0 || row >= m_entry->fields().size())
        return QKFieldsTableView::minimumRowHeight;
    const DMField* field = m_entry->fields().at(row).get();
    // The cache is asked before the typed text is looked at, so typing affects the height only
    // once the field's cached height has been cleared.
    if (const std::optional<double> cached = m_fieldsView->getCachedHeightForField(field))
        return *cached;
    // A cell being typed into measures what is typed.
    QKFieldCellView* cell = m_fieldsView->cellView(row, QKFieldsTableView::valueColumnIndex);
    QString text = cell && cell->isEditing() ? cell->editedText() : field->value();
    // In view mode such a field shows its current code rather than the stored value, so the code
    // is what gets measured. In edit mode the value itself is measured.
    if (field->isTOTP() && !m_isEditing)
        text = QKFieldTOTPCellView::codeText(*field);
    return m_fieldsView->setCachedHeightOfText(text, preferredFont(), field);
}

void QKEntryViewController::triggerTableRowHeightCalculation()
{
    if (!m_fieldsView)
        return;
    // Without this, applyRowHeights would set the old heights again from the cache.
    m_fieldsView->clearAllCachedHeights();
    applyRowHeights();
}

void QKEntryViewController::applyRowHeights()
{
    // Rounded up so that the last line is not cut off: 33.2 becomes 34. Table rows beyond the
    // entry's fields get the minimum height.
    for (int row = 0; row < m_fieldsView->numberOfRows(); ++row)
        m_fieldsView->setRowHeight(row, int(std::ceil(tableViewHeightOfRow(row))));
}

void QKEntryViewController::updateValueOfRow(int row)
{
    if (!m_fieldsView || !m_entry || row < 0 || row >= m_entry->fields().size())
        return;
    makeCellsOfRow(row, m_entry->fields().at(row));
    // The cache is kept here, so only rows without a cached height are measured.
    applyRowHeights();
}

DMFieldPtr QKEntryViewController::selectedField() const
{
    // The selection is checked first, and the row is then checked against the entry's list as
    // well, so a row with no matching field gives nullptr.
    if (!m_fieldsView || !m_entry || !m_fieldsView->selectionModel()->hasSelection())
        return nullptr;
    const int row = m_fieldsView->selectedRow();
    return row >= 0 && row < m_entry->fields().size() ? m_entry->fields().at(row) : nullptr;
}

DMFieldPtr QKEntryViewController::commandField() const
{
    return m_fieldActions->commandField().field;
}

void QKEntryViewController::toggleMasking()
{
    m_fieldActions->toggleMasking();
}

bool QKEntryViewController::copySelectedField()
{
    return m_fieldActions->copyField();
}

QKTableViewResponder::Operations
QKEntryViewController::tableViewOperations(const QKTableView* tableView) const
{
    (void)tableView;
    return Copy | ValidateAction;
}

void QKEntryViewController::tableViewCopy(QKTableView* tableView, QObject* sender)
{
    (void)tableView;
    (void)sender;
    m_fieldActions->copyField();
}

bool QKEntryViewController::tableViewValidateAction(QKTableView* tableView, const QString& command)
{
    (void)tableView;
    if (command != QKTableView::CopyCommand)
        return false;
    // Copy is offered by the same QKFieldActions object that carries it out in tableViewCopy; any
    // other command is refused above.
    return m_fieldActions->validateMenuItem(command, {}).enabled;
}

bool QKEntryViewController::launchField()
{
    return m_fieldActions->launchField();
}

void QKEntryViewController::acceptPasswordSuggestion(const QString& password)
{
    m_fieldActions->acceptPasswordSuggestion(password);
}

} // namespace rr
