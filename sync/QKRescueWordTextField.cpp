/*
 * Restricts a line edit to the words of one list, first while the user types and again when
 * editing ends. Key presses go through event() for Tab, then keyPressEvent() for paste, Return,
 * deletion and printable text; what remains goes on to QLineEdit, whose validator repeats the
 * prefix check. Return and loss of focus both run endEditing(), which turns the text into a list
 * word or nothing before the delegate hears of it.
 */
#include "sync/QKRescueWordTextField.h"

#include "frameworks/CoreRurureru/QVTokenChecker.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QValidator>

namespace rr {

namespace {

// Only texts that some list word begins with; whatever else the user offers is refused as a
// whole, with a beep.
class WordPrefixValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // With "able" in the list and "ab" not, "ab" is Intermediate and stays while typing goes on,
    // "able" is Acceptable and "abx" is Invalid.
    State validate(QString& input, int&) const override
    {
        if (input.isEmpty())
            return Intermediate;
        const QVTokenChecker& checker = QVTokenChecker::sharedChecker();
        if (checker.tokenExistsForValue(input))
            return Acceptable;
        return checker.resultsExistForPrefix(input) ? Intermediate : Invalid;
    }
};

// The list's own spelling of a word typed in another case, or nothing for a text not in it.
QString listWord(const QString& text)
{
    const QVTokenChecker& checker = QVTokenChecker::sharedChecker();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !checker.tokenExistsForValue(trimmed))
        return {};
    // A completion as long as the text is the same word in the list's own case; longer ones merely
    // begin with it.
    for (const QString& word : checker.completionsForPrefix(trimmed))
        if (word.size() == trimmed.size())
            return word;
    return trimmed;
}

} // namespace

QKRescueWordTextField::QKRescueWordTextField(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new WordPrefixValidator(this));
    connect(this, &QLineEdit::inputRejected, this, &QKRescueWordTextField::refuseInput);
    connect(qApp, &QApplication::focusChanged, this, &QKRescueWordTextField::focusChanged);
}

QKRescueWordTextField::~QKRescueWordTextField()
{
    // The focus leaves this field while QWidget tears it down: it is no word field by then.
    disconnect(qApp, nullptr, this, nullptr);
}

QString QKRescueWordTextField::acceptedToken(const QString& current, const QStringList& offered)
{
    // Only the first offered text is looked up: if it is not in the list, the later ones are not
    // tried.
    if (!current.isEmpty())
        return current;
    return offered.isEmpty() ? QString() : listWord(offered.first());
}

void QKRescueWordTextField::validateToken()
{
    // A mere beginning of a word gives an empty result here, so an unfinished text is cleared.
    const QString word = listWord(text());
    if (word != text())
        setText(word);
}

void QKRescueWordTextField::refuseInput()
{
    QApplication::beep();
    // The refused key still removes the selection, as typing over it would have done.
    if (hasSelectedText())
        del();
}

void QKRescueWordTextField::pasteTokens()
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList offered = QApplication::clipboard()->text().split(separators, Qt::SkipEmptyParts);
    const QString current = listWord(text());
    const QString accepted = acceptedToken(current, offered);
    // Beeps when nothing of the clipboard was used: a field with "able" offered "baker" keeps
    // "able" and beeps, but stays silent if "able" is among the offered words.
    if (accepted.isEmpty() || (accepted == current && !offered.contains(current, Qt::CaseInsensitive))) {
        QApplication::beep();
        return;
    }
    setText(accepted);
}

void QKRescueWordTextField::endEditing()
{
    validateToken();
    if (m_delegate)
        m_delegate->controlTextDidEndEditing(this);
}

void QKRescueWordTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Focus coming back from a popup such as the context menu is no new entry into the field.
    if (m_delegate && event->reason() != Qt::PopupFocusReason)
        m_delegate->textFieldWillBecomeFirstResponder(this);
}

void QKRescueWordTextField::focusChanged(QWidget* old, QWidget* now)
{
    if (old == this && now != this)
        endEditing();
}

void QKRescueWordTextField::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        pasteTokens();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // If the delegate then moves the focus, focusChanged() ends the editing a second time, so
        // the delegate must accept repeated calls.
        endEditing();
        if (m_delegate)
            m_delegate->doCommand(this, QKRescueWordTextFieldDelegate::Command::InsertNewline);
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (text().isEmpty() && m_delegate) {
            m_delegate->doCommand(this, event->key() == Qt::Key_Backspace
                                            ? QKRescueWordTextFieldDelegate::Command::DeleteBackward
                                            : QKRescueWordTextFieldDelegate::Command::DeleteForward);
            return;
        }
        break;
    default:
        break;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed.at(0).isPrint() && !event->modifiers().testFlag(Qt::ControlModifier)) {
        // Builds the text as it would be after the key: in "able" with "le" selected, "x" gives
        // start 2, length 2 and "abx". Without a selection the length is 0 and the key is
        // inserted.
        QString after = text();
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        after.replace(start, int(selectedText().size()), typed);
        if (!QVTokenChecker::sharedChecker().resultsExistForPrefix(after)) {
            refuseInput();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

bool QKRescueWordTextField::event(QEvent* event)
{
    // Tab is caught here because QWidget::event() uses it to move the focus before keyPressEvent()
    // would run.
    if (event->type() == QEvent::KeyPress && m_delegate) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool backtab = key->key() == Qt::Key_Backtab ||
                             (key->key() == Qt::Key_Tab && key->modifiers().testFlag(Qt::ShiftModifier));
        if (backtab || key->key() == Qt::Key_Tab) {
            const auto command = backtab ? QKRescueWordTextFieldDelegate::Command::InsertBacktab
                                         : QKRescueWordTextFieldDelegate::Command::InsertTab;
            if (m_delegate->doCommand(this, command))
                return true;
        }
    }
    return QLineEdit::event(event);
}

} // namespace rr
