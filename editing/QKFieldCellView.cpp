/*
 * Binds one field to a text widget and turns typing into signals. setObjectValue() fills the
 * widget; during editing each text change goes out as textDidChange, while Return, lost focus and
 * the end of edit mode all lead to commitEditing(), which emits editingDidEnd when the text
 * changed. The text field's stringValue() is the baseline that both commit and Escape compare
 * with. Subclasses call setValueWithheld() to empty the widget while something else stands in its
 * place.
 */
#include "editing/QKFieldCellView.h"

#include "platform/foundation/Localization.h"

#include <QHBoxLayout>

namespace rr {

namespace {
// Kept in step with QKFieldsTableView's measuring.
constexpr int kHorizontalInset = 4;
} // namespace

QKFieldCellView::QKFieldCellView(QKFieldTextField* textField, QWidget* parent)
    : QWidget(parent), m_textField(textField ? textField : new QKFieldTextField),
      m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(kHorizontalInset, 0, kHorizontalInset, 0);
    m_layout->setSpacing(4);
    m_textField->setParent(this);
    m_layout->addWidget(m_textField, 1);
    // Text set by the program outside edit mode must not pass for typing, hence the check of
    // m_isEditing.
    connect(m_textField, &QPlainTextEdit::textChanged, this, [this] {
        if (m_isEditing)
            emit textDidChange(this, editedText());
    });
    connect(m_textField, &QKFieldTextField::returnPressed, this, &QKFieldCellView::commitEditing);
    connect(m_textField, &QKFieldTextField::editingLeft, this, &QKFieldCellView::commitEditing);
    connect(m_textField, &QKFieldTextField::escapePressed, this, &QKFieldCellView::cancelOperation);
    setFocusProxy(m_textField);
}

QKFieldCellView::~QKFieldCellView()
{
    // A cell goes away with its table's reload, maybe with the focus in its text: the focus
    // leaving then must not reach this half-destroyed cell.
    m_textField->disconnect(this);
}

void QKFieldCellView::setObjectValue(const DMFieldPtr& field)
{
    m_objectValue = field;
    // The text being edited is named by the field's label.
    m_textField->setAccessibleName(field ? field->labelName() : QString());
    m_textField->setStringValue(field && !m_valueWithheld ? textForField(*field) : QString());
}

void QKFieldCellView::setValueWithheld(bool withheld)
{
    if (withheld == m_valueWithheld)
        return;
    m_valueWithheld = withheld;
    m_textField->setStringValue(m_objectValue && !withheld ? textForField(*m_objectValue) : QString());
}

void QKFieldCellView::setIsEditing(bool editing)
{
    // The commit comes before the flag changes, because commitEditing() does nothing once
    // m_isEditing is false.
    if (m_isEditing && !editing)
        commitEditing();
    const bool changed = m_isEditing != editing;
    m_isEditing = editing;
    if (changed)
        emit isEditingChanged(editing);
}

void QKFieldCellView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    m_backgroundStyle = style;
    m_textField->setBackgroundStyle(style);
}

QString QKFieldCellView::editedText() const
{
    return m_textField->toPlainText();
}

QString QKFieldCellView::shownText() const
{
    return m_textField->isHidden() ? QString() : editedText();
}

QString QKFieldCellView::accessibleText() const
{
    return showsMaskedValue() ? L("hidden") : shownText();
}

void QKFieldCellView::commitEditing()
{
    if (!m_isEditing)
        return;
    const QString text = editedText();
    if (text == m_textField->stringValue())
        return;
    // Kept before the signal: if a slot moves the focus, the second commitEditing() finds equal
    // text and stops. With "abc" given and "abcd" typed, editingDidEnd goes out once, with "abcd".
    m_textField->keepTypedText();
    emit editingDidEnd(this, text);
}

void QKFieldCellView::cancelOperation()
{
    // Sent even when nothing was typed. Restoring the text below raises textDidChange during
    // editing, so a listener that stored the typed text receives the old one again.
    emit cancelRequested(this);
    if (editedText() == m_textField->stringValue())
        return;
    m_textField->setPlainText(m_textField->stringValue());
    m_textField->moveCursor(QTextCursor::End);
}

} // namespace rr
