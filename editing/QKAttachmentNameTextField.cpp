#include "editing/QKAttachmentNameTextField.h"

namespace rr {

QKAttachmentNameTextField::QKAttachmentNameTextField(QWidget* parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("attachmentNameField"));
}

void QKAttachmentNameTextField::setName(const QString& name)
{
    if (m_hasName)
        return;
    m_hasName = true;
    setText(name);
}

int QKAttachmentNameTextField::baseNameLength(const QString& name)
{
    // The last dot: "my jpg photo.jpg" keeps "my jpg photo", not what precedes the first "jpg".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1 ? int(dot) : 0;
}

void QKAttachmentNameTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (m_selectedBaseName)
        return;
    m_selectedBaseName = true;
    // At once, after the view selected the whole text: keys typed meanwhile replace the base name.
    if (const int length = baseNameLength(text()); length > 0)
        setSelection(0, length);
}

} // namespace rr
