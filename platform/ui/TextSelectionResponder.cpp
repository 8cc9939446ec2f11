/*
 * Answers copy and cut for whichever text widget m_widget points at, working out the selection and
 * editability afresh on each call. respondsToCommand() decides whether the widget is the target,
 * validateItem() whether the item is enabled, and performCommand() passes the work to the widget's
 * own copy() or cut(). Once the widget is destroyed the QPointer is null, the casts fail and
 * nothing is claimed.
 */
#include "platform/ui/TextSelectionResponder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace rr {

namespace {
const QString kCopyCommand = QStringLiteral("copy");
const QString kCutCommand = QStringLiteral("cut");
} // namespace

bool TextSelectionResponder::hasSelection() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_widget.data()))
        // A masked line never gives its text away.
        return line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data()))
        return plain->textCursor().hasSelection();
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data()))
        return rich->textCursor().hasSelection();
    return false;
}

bool TextSelectionResponder::canCut() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_widget.data()))
        return !line->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data()))
        return !plain->isReadOnly();
    if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data()))
        return !rich->isReadOnly();
    return false;
}

bool TextSelectionResponder::respondsToCommand(const QString& command) const
{
    // Cut is claimed even in a read-only widget. With text selected there, validateItem() then
    // shows Cut disabled, rather than letting it reach a responder further down the chain.
    return (command == kCopyCommand || command == kCutCommand) && hasSelection();
}

ValidationState TextSelectionResponder::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    proposed.enabled = item.command == kCopyCommand || canCut();
    return proposed;
}

void TextSelectionResponder::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    // Anything but cut is carried out as copy, so ask respondsToCommand() first.
    const bool cut = command == kCutCommand;
    if (cut && !canCut())
        return;
    if (auto* line = qobject_cast<QLineEdit*>(m_widget.data()))
        cut ? line->cut() : line->copy();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_widget.data()))
        cut ? plain->cut() : plain->copy();
    else if (auto* rich = qobject_cast<QTextEdit*>(m_widget.data()))
        cut ? rich->cut() : rich->copy();
}

} // namespace rr
