#include "editing/QKFieldsTableView.h"

#include "platform/foundation/Localization.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace rr {

namespace {
// The value cell's text keeps this far from the column's edges on each side.
constexpr int kCellHorizontalInset = 4;
// A measured row gets this much more, so that wrapped lines do not touch the next row.
constexpr double kTallRowPadding = 3;
} // namespace

// The table's items are empty, their cells are widgets: what a screen reader reads of a cell
// (its accessible text) is asked of the cell shown there, a row by its label.
class QKFieldsTableView::FieldsModel : public QStandardItemModel {
  public:
    explicit FieldsModel(QKFieldsTableView& table) : QStandardItemModel(0, 2, &table), m_table(table) {}

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::AccessibleTextRole && role != Qt::AccessibleDescriptionRole)
            return QStandardItemModel::data(index, role);
        if (role == Qt::AccessibleDescriptionRole)
            return index.column() == valueColumnIndex ? rowLabel(index.row()) : QString();
        const QKFieldCellView* cell = m_table.cellView(index.row(), index.column());
        return cell ? cell->accessibleText() : QString();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole)
            return rowLabel(section);
        // The columns' headers are hidden, but read all the same.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == labelColumnIndex ? L("Label") : L("Value");
        return QStandardItemModel::headerData(section, orientation, role);
    }

  private:
    QString rowLabel(int row) const
    {
        const QKFieldCellView* label = m_table.cellView(row, labelColumnIndex);
        return label ? label->accessibleText() : QString();
    }

    QKFieldsTableView& m_table;
};

QKFieldsTableView::QKFieldsTableView(QWidget* parent) : QKTableView(parent), m_model(new FieldsModel(*this))
{
    m_cellRowHeightsCache.reserve(10);
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    horizontalHeader()->hide();
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(int(std::ceil(rowHeightForControls())));
    verticalHeader()->setDefaultSectionSize(int(std::ceil(rowHeightForControls())));
    // A row is moved by dragging it; the responder says where it may go.
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    viewport()->setAcceptDrops(true);
}

int QKFieldsTableView::columnWithIdentifier(const QString& identifier)
{
    if (identifier == fieldLabelColumn)
        return labelColumnIndex;
    return identifier == fieldValueColumn ? valueColumnIndex : -1;
}

int QKFieldsTableView::numberOfRows() const
{
    return m_model->rowCount();
}

void QKFieldsTableView::setNumberOfRows(int rows)
{
    m_model->setRowCount(std::max(0, rows));
}

void QKFieldsTableView::setCellView(int row, int column, QKFieldCellView* cell)
{
    const QModelIndex index = m_model->index(row, column);
    if (!index.isValid()) {
        delete cell;
        return;
    }
    setIndexWidget(index, cell);
    if (!cell)
        return;
    cell->setBackgroundStyle(isRowSelected(row) ? QKCellBackgroundStyle::Emphasized
                                                : QKCellBackgroundStyle::Normal);
    cell->textField()->installEventFilter(this);
}

bool QKFieldsTableView::eventFilter(QObject* watched, QEvent* event)
{
    // A click into a cell's text (a value's editor in edit mode) selects its row, so that the
    // highlight and the row commands follow the row being edited.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
        auto* cell = qobject_cast<QKFieldCellView*>(static_cast<QWidget*>(watched)->parentWidget());
        const int row = cell ? indexAt(cell->geometry().center()).row() : -1;
        if (row >= 0 && !isRowSelected(row))
            selectRow(row);
    }
    return QKTableView::eventFilter(watched, event);
}

QKFieldCellView* QKFieldsTableView::cellView(int row, int column) const
{
    return qobject_cast<QKFieldCellView*>(indexWidget(m_model->index(row, column)));
}

void QKFieldsTableView::endEditing()
{
    for (int row = 0; row < numberOfRows(); ++row)
        for (int column = 0; column < m_model->columnCount(); ++column)
            if (QKFieldCellView* cell = cellView(row, column))
                cell->commitEditing();
}

std::optional<double> QKFieldsTableView::getCachedHeightForField(const DMField* field) const
{
    if (!field)
        return std::nullopt;
    const auto found = m_cellRowHeightsCache.constFind(field->key());
    if (found == m_cellRowHeightsCache.constEnd())
        return std::nullopt;
    return *found;
}

double QKFieldsTableView::rowHeightForControls() const
{
    // As QToolButton measures a text-only button with a popup menu.
    QStyleOptionToolButton option;
    option.initFrom(this);
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    option.features = QStyleOptionToolButton::HasMenu;
    option.text = QStringLiteral("Label");
    const QSize text(fontMetrics().horizontalAdvance(option.text), fontMetrics().height());
    const QSize button = style()->sizeFromContents(QStyle::CT_ToolButton, &option, text, this);
    // A point of room above and below, so that the buttons of two rows never touch.
    return std::max(minimumRowHeight, double(button.height() + 2));
}

double QKFieldsTableView::setCachedHeightOfText(const QString& text, const QFont& font, const DMField* field)
{
    const double lowest = rowHeightForControls();
    if (!field || field->key().isEmpty())
        return lowest;
    double height = text.isEmpty() ? lowest : heightForContent(text, font);
    height = std::max(height, lowest);
    if (height > lowest)
        height += kTallRowPadding;
    height = std::min(height, maximumRowHeight);
    if (!field->isTOTP())
        m_cellRowHeightsCache.insert(field->key(), height);
    return height;
}

void QKFieldsTableView::clearCachedHeightForField(const DMField* field)
{
    if (field)
        m_cellRowHeightsCache.remove(field->key());
}

double QKFieldsTableView::heightForContent(const QString& text, const QFont& font) const
{
    // Wrapped as the value cell wraps it: at words, or anywhere in a word too long for a line.
    const double width = std::max(1, columnWidth(valueColumnIndex) - 2 * kCellHorizontalInset);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double height = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            height += line.height();
        }
        layout.endLayout();
    }
    return height;
}

void QKFieldsTableView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QKTableView::selectionChanged(selected, deselected);
    updateBackgroundStyles();
}

void QKFieldsTableView::updateBackgroundStyles()
{
    for (int row = 0; row < numberOfRows(); ++row) {
        const auto style =
            isRowSelected(row) ? QKCellBackgroundStyle::Emphasized : QKCellBackgroundStyle::Normal;
        for (int column = 0; column < m_model->columnCount(); ++column)
            if (QKFieldCellView* cell = cellView(row, column); cell && cell->backgroundStyle() != style)
                cell->setBackgroundStyle(style);
    }
}

void QKFieldsTableView::dragMoveEvent(QDragMoveEvent* event)
{
    QKTableView::dragMoveEvent(event);
    const auto [row, operation] = dropTarget(event->position().toPoint());
    showDropIndicator(event->isAccepted() && operation == QKTableViewResponder::DropOperation::Above ? row
                                                                                                     : -1);
}

void QKFieldsTableView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QKTableView::dragLeaveEvent(event);
    showDropIndicator(-1);
}

void QKFieldsTableView::dropEvent(QDropEvent* event)
{
    showDropIndicator(-1);
    QKTableView::dropEvent(event);
}

void QKFieldsTableView::showDropIndicator(int row)
{
    const int rows = numberOfRows();
    if (row < 0 || rows == 0) {
        if (m_dropIndicator)
            m_dropIndicator->hide();
        return;
    }
    if (!m_dropIndicator) {
        m_dropIndicator = new QFrame(viewport());
        m_dropIndicator->setObjectName(QStringLiteral("dropIndicator"));
        m_dropIndicator->setFrameShape(QFrame::NoFrame);
        m_dropIndicator->setAutoFillBackground(true);
        m_dropIndicator->setBackgroundRole(QPalette::Highlight);
        // The cells are widgets over the viewport: the line must not take their drags.
        m_dropIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const int y = row < rows ? rowViewportPosition(row) : rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    m_dropIndicator->setGeometry(0, std::max(0, y - 1), viewport()->width(), 2);
    m_dropIndicator->raise();
    m_dropIndicator->show();
}

} // namespace rr
