/*
 * Shows a field's value as text, or as bullets when it is masked and not being edited. The mask
 * flag and the edit state are kept separately, and applyMode() combines them after either changes;
 * a masked value is therefore readable during editing and returns to bullets afterwards.
 */
#include "editing/QKFieldValueCellView.h"

#include "editing/QKAutoCompleteTextView.h"

#include <QHBoxLayout>

namespace rr {

QKFieldValueCellView::QKFieldValueCellView(QWidget* parent)
    : QKFieldCellView(new QKAutoCompleteTextView, parent), m_secureTextField(new QKInsetSecureTextField(this))
{
    cellLayout()->addWidget(m_secureTextField, 1);
    applyMode();
}

void QKFieldValueCellView::setObjectValue(const DMFieldPtr& field)
{
    QKFieldCellView::setObjectValue(field);
    // The cast holds because the constructor hands the base class a QKAutoCompleteTextView.
    static_cast<QKAutoCompleteTextView*>(textField())->setField(field);
    m_secureTextField->setHasValue(field && !field->value().isEmpty());
}

void QKFieldValueCellView::setIsEditing(bool editing)
{
    // Must precede applyMode(), which empties the text field of a masked value: the typed text has
    // to be committed by then.
    QKFieldCellView::setIsEditing(editing);
    textField()->setEditable(editing);
    applyMode();
}

void QKFieldValueCellView::setDisplayedMasked(bool masked)
{
    const bool changed = m_displayedMasked != masked;
    m_displayedMasked = masked;
    // Applied before the signal, so that listeners find the cell already in its new state.
    applyMode();
    if (changed)
        emit displayedMaskedChanged(masked);
}

void QKFieldValueCellView::applyMode()
{
    const bool secure = m_displayedMasked && !isEditing();
    setValueWithheld(secure);
    m_secureTextField->setVisible(secure);
    textField()->setVisible(!secure);
}

void QKFieldValueCellView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    QKFieldCellView::setBackgroundStyle(style);
    QKFieldTextField::setTextColorOf(m_secureTextField, QKFieldTextField::textColorForStyle(this, style));
}

bool QKFieldValueCellView::showsMaskedValue() const
{
    return !m_secureTextField->isHidden();
}

QString QKFieldValueCellView::shownText() const
{
    return m_secureTextField->isHidden() ? QKFieldCellView::shownText() : m_secureTextField->text();
}

} // namespace rr
