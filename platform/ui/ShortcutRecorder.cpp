/*
 * Turns a read-only line edit into a field that captures one key press. event() claims keys ahead
 * of the window's shortcuts, keyPressEvent() filters them and emits combinationRecorded(), and
 * showCombination() renders m_combination. A recorded press is only announced: m_combination
 * changes through setCombination() alone, so the receiver has to call that for the new keys to
 * show.
 */
#include "platform/ui/ShortcutRecorder.h"

#include "platform/foundation/Localization.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace rr {

namespace {

// A modifier arrives as a key press of its own, before the key it modifies; without this test,
// Ctrl+K would end the recording at Ctrl.
bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_Super_L || key == Qt::Key_Super_R || key == Qt::Key_AltGr ||
           key == Qt::Key_CapsLock || key == Qt::Key_NumLock || key == Qt::Key_Hyper_L ||
           key == Qt::Key_Hyper_R || key == Qt::Key_unknown;
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setAlignment(Qt::AlignCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setPlaceholderText(L("Type a shortcut"));
}

void ShortcutRecorder::setCombination(QKeyCombination combination)
{
    m_combination = combination;
    showCombination();
}

void ShortcutRecorder::showCombination()
{
    // No key gives an empty text, which lets the placeholder show.
    setText(m_combination.key() == Qt::Key_unknown || m_combination.key() == Qt::Key(0)
                ? QString()
                : QKeySequence(m_combination).toString(QKeySequence::NativeText));
}

bool ShortcutRecorder::event(QEvent* event)
{
    // Every key goes to the recording, also one that is a shortcut of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as an ordinary press instead of
        // triggering the shortcut.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (isModifierKey(key)) {
        event->accept();
        return;
    }
    // Disallowed modifiers drop out before the tests below: with only Ctrl allowed, Ctrl+Shift+K
    // records as Ctrl+K, and Shift+Escape counts as Escape alone.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & m_allowed;
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        // Keyboard users leave the field the usual way.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        showCombination();
        return;
    }
    // Shift turns Tab into Backtab; the hot key is the key, with Shift as its modifier.
    const QKeyCombination recorded(modifiers, Qt::Key(key == Qt::Key_Backtab ? int(Qt::Key_Tab) : key));
    if (m_isTaken && m_isTaken(recorded))
        return;
    emit combinationRecorded(recorded);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    showCombination();
}

} // namespace rr
