#include "editing/QKAttachmentNameTextField.h"

#include <QTimer>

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
    // The view selects the whole text once the editor is up; this comes after it.
    QTimer::singleShot(0, this, [this] {
        const int length = baseNameLength(text());
        if (hasFocus() && length > 0)
            setSelection(0, length);
    });
}

} // namespace rr
