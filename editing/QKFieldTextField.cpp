/*
 * A multi-line text edit made to look like plain cell text until it is made editable.
 * setEditable() switches key, mouse and focus handling together; while editable, Return, Escape
 * and loss of focus become signals for the owning cell to act on. The class keeps the given text
 * apart from the typed text and does not itself commit or restore anything.
 */
#include "editing/QKFieldTextField.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QTextDocument>

namespace rr {

QKFieldTextField::QKFieldTextField(QWidget* parent) : QPlainTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Tab moves the focus on instead of entering a tab character, and so ends in editingLeft().
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    // The viewport is a widget of its own, so both it and the frame must leave the row's
    // background unpainted.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // A palette, not a style sheet: a sheet per cell costs a style object and a polish each.
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    setEditable(false);
}

void QKFieldTextField::setStringValue(const QString& value)
{
    m_stringValue = value;
    // Setting equal text again would needlessly reset the cursor and the undo history and emit
    // textChanged.
    if (toPlainText() != value)
        setPlainText(value);
}

void QKFieldTextField::setEditable(bool editable)
{
    setReadOnly(!editable);
    // Set after setReadOnly(), which on its own would leave read-only text selectable with the
    // mouse.
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction : Qt::NoTextInteraction);
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
    // In view mode a click selects the row under it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    viewport()->setCursor(editable ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void QKFieldTextField::setBackgroundStyle(QKCellBackgroundStyle style)
{
    setTextColor(textColorForStyle(this, style));
}

QColor QKFieldTextField::textColorForStyle(const QWidget* widget, QKCellBackgroundStyle style)
{
    return QApplication::palette(widget).color(
        style == QKCellBackgroundStyle::Emphasized ? QPalette::HighlightedText : QPalette::Text);
}

void QKFieldTextField::setTextColorOf(QWidget* widget, const QColor& color)
{
    QPalette shown = widget->palette();
    // Text edits draw with the Text role and labels with WindowText; setting both lets one
    // function serve either kind of widget.
    shown.setColor(QPalette::Text, color);
    shown.setColor(QPalette::WindowText, color);
    widget->setPalette(shown);
}

QSize QKFieldTextField::sizeHint() const
{
    // The base height is meant for an editor of several lines; a cell asks for a single line of
    // its font.
    return {QPlainTextEdit::sizeHint().width(), fontMetrics().height()};
}

bool QKFieldTextField::event(QEvent* event)
{
    // While typing, Escape and Return are the row's: no window shortcut (ending a search) takes them.
    if (event->type() == QEvent::ShortcutOverride && isEditable()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting the override makes Qt deliver the key as a normal key press, which
            // keyPressEvent() then turns into a signal.
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void QKFieldTextField::keyPressEvent(QKeyEvent* event)
{
    if (isEditable() && event->key() == Qt::Key_Escape) {
        emit escapePressed();
        return;
    }
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Shift+Return fails this test and reaches the base class, which breaks the line.
    if (isEditable() && returnKey && !(event->modifiers() & Qt::ShiftModifier)) {
        emit returnPressed();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void QKFieldTextField::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // The reason for the focus change is not looked at, so switching to another window counts as
    // leaving too.
    if (isEditable())
        emit editingLeft();
}

} // namespace rr
