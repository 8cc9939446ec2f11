#pragma once

#include "editing/QKFieldCellView.h"
#include "uikit/QKTableView.h"

#include <QFont>
#include <QHash>
#include <optional>

class QFrame;
class QStandardItemModel;

namespace rr {

// The two-column table of an entry's fields: labels on the left, values on the right, one cell
// view per cell. Rows are as tall as their wrapped values; a height is measured once per field
// and kept by the field's key, because the table asks for every row's height on each reload.
class QKFieldsTableView : public QKTableView {
    Q_OBJECT
  public:
    static inline const QString fieldLabelColumn = QStringLiteral("fieldLabelColumn");
    static inline const QString fieldValueColumn = QStringLiteral("fieldValueColumn");
    static constexpr int labelColumnIndex = 0;
    static constexpr int valueColumnIndex = 1;
    static constexpr double minimumRowHeight = 20;
    static constexpr double maximumRowHeight = 16000;

    explicit QKFieldsTableView(QWidget* parent = nullptr);

    // The lowest a row may be: 20 points, or more where the style's label popup button of edit
    // mode is taller, so that the button never reaches into the next row.
    double rowHeightForControls() const;

    // The column index of an identifier, or -1.
    static int columnWithIdentifier(const QString& identifier);

    int numberOfRows() const;
    // Rows without cells; the cells come with setCellView.
    void setNumberOfRows(int rows);
    // Takes the cell and shows it at (row, column), replacing the one there.
    void setCellView(int row, int column, QKFieldCellView* cell);
    // The cell at (row, column) when one was made, else nullptr.
    QKFieldCellView* cellView(int row, int column) const;

    // Ends the typing in every cell, so that no keystroke is left in an editor.
    void endEditing();

    // Row heights by field key.
    const QHash<QString, double>& cellRowHeightsCache() const { return m_cellRowHeightsCache; }
    std::optional<double> getCachedHeightForField(const DMField* field) const;
    // Measures text at the value column's width and keeps the height under the field's key
    // (never for two-step codes, whose text changes each period).
    double setCachedHeightOfText(const QString& text, const QFont& font, const DMField* field);
    void clearCachedHeightForField(const DMField* field);
    void clearAllCachedHeights() { m_cellRowHeightsCache.clear(); }

  protected:
    // The height of text wrapped at the value column's width.
    virtual double heightForContent(const QString& text, const QFont& font) const;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // A line between the rows shows where a dragged row would go.
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void updateBackgroundStyles();
    // Above row (rows() for the end); -1 hides it.
    void showDropIndicator(int row);

    class FieldsModel;
    FieldsModel* m_model;
    QHash<QString, double> m_cellRowHeightsCache;
    QFrame* m_dropIndicator = nullptr;
};

} // namespace rr
