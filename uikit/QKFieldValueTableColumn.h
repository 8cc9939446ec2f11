#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <QStyledItemDelegate>

namespace rr {

// The delegate of the value column of a table of field records: a masked field's row is drawn
// and edited as a secure field, never in clear; other rows are drawn as usual. The records come
// from the fields controller, one per row, answering the two roles below.
class QKFieldValueTableColumn : public QStyledItemDelegate {
    Q_OBJECT
  public:
    enum Role {
        IsMaskedRole = Qt::UserRole + 0x4d00, // bool
        FieldValueRole,                       // QString; null when the field has no value
    };

    explicit QKFieldValueTableColumn(QObject* parent = nullptr);

    QAbstractItemModel* fieldsController() const { return m_fieldsController; }
    void setFieldsController(QAbstractItemModel* controller) { m_fieldsController = controller; }

    bool isMaskedRow(int row) const;
    // The masked value as a secure cell shows it: one bullet per character.
    QString secureTextForRow(int row) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;

  private:
    QString valueForRow(int row) const;

    QPointer<QAbstractItemModel> m_fieldsController;
};

} // namespace rr
