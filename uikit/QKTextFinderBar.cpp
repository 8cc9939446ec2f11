/*
 * Searches an editor's document for the text of a line edit, moves the editor's selection to a
 * match and counts them all. The buttons, Return and typing all end in find(), which first runs
 * markMatches() so that the count it checks fits the current text. The search position lives only
 * in the editor's text cursor, so a search goes on from wherever the user last put it. The editor
 * may be destroyed before the bar, hence the null checks on it.
 */
#include "uikit/QKTextFinderBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>

namespace rr {

namespace {

// The marks of the other matches: the usual find colour, readable under dark text.
constexpr QRgb kMatchColour = 0xffffe066;

} // namespace

QKTextFinderBar::QKTextFinderBar(QPlainTextEdit* textView, QWidget* parent)
    : QWidget(parent), m_textView(textView)
{
    setObjectName(QStringLiteral("findBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("findField"));
    m_searchField->setPlaceholderText(tr("Find"));
    m_searchField->setAccessibleName(tr("Find"));
    m_searchField->setClearButtonEnabled(true);
    // The filter sees the field's keys before the field does, which lets eventFilter() claim
    // Escape and Return.
    m_searchField->installEventFilter(this);
    m_previousButton = new QToolButton(this);
    m_previousButton->setArrowType(Qt::LeftArrow);
    m_previousButton->setAccessibleName(tr("Previous"));
    m_previousButton->setToolTip(tr("Previous match (Shift+Return)"));
    m_nextButton = new QToolButton(this);
    m_nextButton->setArrowType(Qt::RightArrow);
    m_nextButton->setAccessibleName(tr("Next"));
    m_nextButton->setToolTip(tr("Next match (Return)"));
    m_matchesLabel = new QLabel(this);
    m_matchesLabel->setObjectName(QStringLiteral("findMatches"));
    auto* done = new QToolButton(this);
    done->setText(tr("Done"));
    layout->addWidget(m_searchField, 1);
    layout->addWidget(m_previousButton);
    layout->addWidget(m_nextButton);
    layout->addWidget(m_matchesLabel);
    layout->addWidget(done);

    connect(m_previousButton, &QToolButton::clicked, this, [this] { findPrevious(); });
    connect(m_nextButton, &QToolButton::clicked, this, [this] { findNext(); });
    connect(done, &QToolButton::clicked, this, &QKTextFinderBar::hideFindInterface);
    // textEdited fires for the user's typing, not for a setText() by the program.
    connect(m_searchField, &QLineEdit::textEdited, this, [this] {
        // Typing finds from where the current match starts, so the match grows in place.
        if (m_textView) {
            // With "ca" selected in "cat", typing the t must find "cat" at the same place. A
            // search from the selection's end would start after the "ca" and miss it, so the
            // cursor first collapses to the start.
            QTextCursor cursor = m_textView->textCursor();
            cursor.setPosition(cursor.selectionStart());
            m_textView->setTextCursor(cursor);
        }
        findNext();
    });
    if (m_textView)
        connect(m_textView->document(), &QTextDocument::contentsChanged, this, [this] {
            // A hidden bar skips the scan on each edit; showFindInterface() makes up for it by
            // marking again.
            if (isVisible())
                markMatches();
        });
    // Qt shows children along with their parent unless they were hidden explicitly.
    hide();
}

void QKTextFinderBar::showFindInterface()
{
    show();
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    m_searchField->selectAll();
    markMatches();
}

void QKTextFinderBar::hideFindInterface()
{
    // Asked before hide(), which takes the focus away from the field. If the focus was elsewhere,
    // it stays there.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    if (m_textView) {
        m_textView->setExtraSelections({});
        if (hadFocus)
            m_textView->setFocus(Qt::OtherFocusReason);
    }
}

bool QKTextFinderBar::findNext()
{
    return find(false);
}

bool QKTextFinderBar::findPrevious()
{
    return find(true);
}

bool QKTextFinderBar::find(bool backwards)
{
    markMatches();
    const QString text = m_searchField->text();
    if (!m_textView || text.isEmpty() || m_matches == 0)
        return false;
    const QTextDocument::FindFlags flags =
        backwards ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextDocument* document = m_textView->document();
    // A forward search starts at the selection's end and a backward one at its start, so the
    // selected match is not found again at once. With a single match, the wrap below finds that
    // same one and the result is still true.
    QTextCursor found = document->find(text, m_textView->textCursor(), flags);
    if (found.isNull()) {
        // Wrap around: from the other end of the text.
        QTextCursor end(document);
        end.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        found = document->find(text, end, flags);
    }
    if (found.isNull())
        return false;
    m_textView->setTextCursor(found);
    m_textView->ensureCursorVisible();
    return true;
}

void QKTextFinderBar::markMatches()
{
    QList<QTextEdit::ExtraSelection> marks;
    const QString text = m_searchField->text();
    if (m_textView && !text.isEmpty()) {
        QTextDocument* document = m_textView->document();
        QTextEdit::ExtraSelection mark;
        mark.format.setBackground(QColor::fromRgb(kMatchColour));
        mark.format.setForeground(Qt::black);
        // Each search starts at the end of the previous match, so matches do not overlap: "aa" in
        // "aaaa" counts 2. The text is not empty here, so every round moves forward and the loop
        // ends.
        for (QTextCursor found = document->find(text, 0); !found.isNull();
             found = document->find(text, found)) {
            mark.cursor = found;
            marks.append(mark);
        }
    }
    // With an empty field or no editor the list is empty, which removes the old marks and disables
    // both buttons.
    m_matches = int(marks.size());
    if (m_textView)
        m_textView->setExtraSelections(marks);
    if (text.isEmpty())
        m_matchesLabel->clear();
    else if (m_matches == 0)
        m_matchesLabel->setText(tr("Not found"));
    else
        m_matchesLabel->setText(m_matches == 1 ? tr("1 match") : tr("%1 matches").arg(m_matches));
    m_previousButton->setEnabled(m_matches > 0);
    m_nextButton->setEnabled(m_matches > 0);
}

bool QKTextFinderBar::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride before it looks for a matching shortcut. Accepting it makes the
    // key arrive as an ordinary KeyPress, and that second event closes the bar.
    const bool keyEvent = event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
    if (watched != m_searchField || !keyEvent)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
        // Escape closes the bar, not the window the bar is in.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        else
            hideFindInterface();
        return true;
    }
    if (event->type() == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (key->modifiers() & Qt::ShiftModifier)
            findPrevious();
        else
            findNext();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace rr
