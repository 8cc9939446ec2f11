#pragma once

#include "editing/QKFieldCellView.h"

class QToolButton;

namespace rr {

// The label cell of a row: the label's name in view mode; in edit mode a pull-down that
// chooses the field's label (its menu comes from the editor).
class QKFieldLabelCellView : public QKFieldCellView {
    Q_OBJECT
  public:
    explicit QKFieldLabelCellView(QWidget* parent = nullptr);

    QToolButton* labelPopUpButton() const { return m_labelPopUpButton; }

    // A field without a named label is first given the unnamed, unmasked label.
    void setObjectValue(const DMFieldPtr& field) override;
    void setIsEditing(bool editing) override;
    void setBackgroundStyle(QKCellBackgroundStyle style) override;

  protected:
    QString textForField(const DMField& field) const override { return field.labelName(); }

  private:
    QToolButton* m_labelPopUpButton;
};

} // namespace rr
