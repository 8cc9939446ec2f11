#pragma once

#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "platform/ui/WindowController.h"

#include <QAbstractTableModel>
#include <QList>

class QDialog;
class QPushButton;
class QTableView;

namespace rr {

class QKDocument;

// The labels of the vault as the labels sheet lists them: name and mode edited in place, the
// usage count read only. Edits go straight to the labels, which the document saves.
class QKTypesTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { NameColumn, ModeColumn, UsageColumn, ColumnCount };
    using QAbstractTableModel::QAbstractTableModel;

    void setTypes(const QList<DMTypePtr>& types, const QList<DMMode>& modes);
    const QList<DMTypePtr>& types() const { return m_types; }
    const QList<DMMode>& modes() const { return m_modes; }
    DMTypePtr typeAt(int row) const { return m_types.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    QList<DMTypePtr> m_types;
    QList<DMMode> m_modes;
};

// The labels sheet of the vault document: made with the document, shown by its editTypes and
// reused for every showing. Its buttons send the document's label commands.
class QKTypesSheetController : public WindowController {
    Q_OBJECT
  public:
    explicit QKTypesSheetController(QKDocument& document, QObject* parent = nullptr);

    QDialog* sheet();
    QTableView* typesTableView();
    QKTypesTableModel* typesModel();
    QPushButton* addButton();
    QPushButton* removeButton();
    QPushButton* mergeButton();
    QPushButton* doneButton();

    // Lists the document's labels again in its order, keeping the selected label selected.
    void reloadData();
    // The selected label, or none.
    DMTypePtr selectedType() const;
    void selectType(const DMTypePtr& type);
    // Selects the label's row and brings it into view.
    void scrollToType(const DMTypePtr& type);
    // Takes a name still being edited in the table.
    void commitEditing();

  protected:
    QWidget* makeWindow() override;

  private:
    void _headerClicked(int section);
    void _updateButtons();

    QKDocument& m_document;
    QDialog* m_sheet = nullptr;
    QTableView* m_typesTableView = nullptr;
    QKTypesTableModel* m_model = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QPushButton* m_mergeButton = nullptr;
    QPushButton* m_doneButton = nullptr;
};

} // namespace rr
