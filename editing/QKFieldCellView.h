#pragma once

#include "editing/QKFieldTextField.h"
#include "frameworks/RAViroDezad/DMField.h"

#include <QWidget>

class QHBoxLayout;

namespace rr {

// One cell of the fields table: shows its row's field in view or edit mode. It stores nothing
// itself: what is typed leaves through editedText() and the signals, for the editor to keep.
class QKFieldCellView : public QWidget {
    Q_OBJECT
  public:
    // Takes the text field; a subclass hands over its own kind.
    explicit QKFieldCellView(QKFieldTextField* textField = nullptr, QWidget* parent = nullptr);
    ~QKFieldCellView() override;

    const DMFieldPtr& objectValue() const { return m_objectValue; }
    virtual void setObjectValue(const DMFieldPtr& field);

    bool isEditing() const { return m_isEditing; }
    virtual void setIsEditing(bool editing);

    virtual void setBackgroundStyle(QKCellBackgroundStyle style);
    QKCellBackgroundStyle backgroundStyle() const { return m_backgroundStyle; }

    QKFieldTextField* textField() const { return m_textField; }
    // The text in the text field now, typed or not.
    QString editedText() const;
    // What a user sees in the cell: the text of the shown part, bullets for a masked value.
    virtual QString shownText() const;
    // What a screen reader reads of the cell: its shown text, or "hidden" for a masked value
    // (never the secret).
    QString accessibleText() const;

    // Ends the typing of this cell: the typed text becomes the field's text and, when it
    // differs from what the cell was given, editingDidEnd tells it.
    void commitEditing();
    // Escape: the text goes back to what the field held when the editing began.
    void cancelOperation();

  signals:
    void isEditingChanged(bool editing);
    // Each change of the typed text, also when Escape restores it.
    void textDidChange(QKFieldCellView* cell, const QString& text);
    // The row's editing ended (Return, the focus left, or commitEditing) with a changed text.
    void editingDidEnd(QKFieldCellView* cell, const QString& text);
    // Escape was pressed while editing, before the text is restored.
    void cancelRequested(QKFieldCellView* cell);

  protected:
    QHBoxLayout* cellLayout() const { return m_layout; }
    // While the text field is hidden behind bullets or a code it holds nothing, so that no
    // widget keeps a secret that is not on screen.
    void setValueWithheld(bool withheld);
    // The text the text field starts with for a field.
    virtual QString textForField(const DMField& field) const { return field.value(); }
    // Whether the value shows masked (bullets) now.
    virtual bool showsMaskedValue() const { return false; }

  private:
    QKFieldTextField* m_textField;
    QHBoxLayout* m_layout;
    DMFieldPtr m_objectValue;
    bool m_isEditing = false;
    bool m_valueWithheld = false;
    QKCellBackgroundStyle m_backgroundStyle = QKCellBackgroundStyle::Normal;
};

} // namespace rr
