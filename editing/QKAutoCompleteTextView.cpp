/*
 * Turns edits in a value field into delayed suggestion requests, shows the answers in a list
 * window and paints the chosen row in grey until it is taken. Edits end in didInsertText or
 * didDeleteText, which record the typed text and start or stop the timers; runRequest then asks
 * the loader, and displayCompletions fills and places the list. A chosen row comes back through
 * suggestionSelectionChanged, which sets only the painted suggestion; useSuggestion writes it into
 * the document. m_initialTypedText links these steps: while it holds nothing, a chosen row is
 * ignored. Late answers are caught by one generation counter per kind of request and by comparing
 * texts.
 */
#include "editing/QKAutoCompleteTextView.h"

#include "editing/QKAutoCompleteTableViewController.h"
#include "editing/QKAutoCompleteWindowController.h"
#include "frameworks/CoreRurureru/QVAutoCompleteSuggestionLoader.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SingleShotTimer.h"
#include "platform/foundation/UserDefaults.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTextBlock>
#include <cmath>
#include <utility>

namespace rr {

namespace {

// The same type numbers go to the loader with a request and, through displayCompletions, to the
// list's controller, which picks its table by them.
constexpr int kStandardType = QVAutoCompleteSuggestionLoader::Standard;
constexpr int kActionType = QVAutoCompleteSuggestionLoader::FetchlingAction;
constexpr int kPasswordTypingType = QVAutoCompleteSuggestionLoader::PasswordTyping;
constexpr int kPasswordReviewType = QVAutoCompleteSuggestionLoader::PasswordReview;

// Read afresh at each use, so a changed preference counts from the next breach check on, without
// rebuilding the editor.
bool pwnedDetectionEnabled()
{
    return UserDefaults::standardUserDefaults().boolForKey(QKAutoCompleteTextView::enablePwnedDetectionKey);
}

bool isPasswordType(int type)
{
    return type == kPasswordTypingType || type == kPasswordReviewType;
}

// Undo, Redo and Cut count as deletions because they must not bring up a new suggestion. The
// shortcut matches are needed since word and line deletions differ between platforms and need not
// involve Backspace or Delete.
bool isDeletion(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
           event->matches(QKeySequence::DeleteStartOfWord) || event->matches(QKeySequence::DeleteEndOfWord) ||
           event->matches(QKeySequence::DeleteEndOfLine) ||
           event->matches(QKeySequence::DeleteCompleteLine) || event->matches(QKeySequence::Cut) ||
           event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}

} // namespace

QKAutoCompleteTextView::QKAutoCompleteTextView(QWidget* parent) : QKFieldTextField(parent)
{
    // The timers must exist before the first keystroke: the other methods start and stop them
    // without a null check, so a factory must not return null either.
    setTimerFactory([] { return std::make_unique<QtSingleShotTimer>(); });
    // The typing undo below is the field's only one: a second, per-keystroke history would
    // answer the same keys differently.
    setUndoRedoEnabled(false);
}

void QKAutoCompleteTextView::undoTyping()
{
    stepTyping(m_undoText, m_redoText);
}

void QKAutoCompleteTextView::redoTyping()
{
    stepTyping(m_redoText, m_undoText);
}

// Swaps the current text with the kept one. Typing "abcd" over "abc" leaves "abc" in m_undoText;
// undo shows "abc" and keeps "abcd" in m_redoText, and redo turns that round. The source is
// emptied by the exchange, so a second undo in a row does nothing.
void QKAutoCompleteTextView::stepTyping(std::optional<QString>& from, std::optional<QString>& to)
{
    if (!from)
        return;
    to = toPlainText();
    const QString text = *std::exchange(from, std::nullopt);
    replaceTypedText(text);
}

// Runs outside keyPressEvent's insertion path, so the replacement is not itself recorded as a
// typing step. Going through didDeleteText means a password is checked again, while other fields
// just hide their list.
void QKAutoCompleteTextView::replaceTypedText(const QString& text)
{
    clearSuggestion();
    setPlainText(text);
    moveCursor(QTextCursor::End);
    // As after a deletion: the list follows the text now shown, or hides.
    if (suggests())
        didDeleteText();
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs the full types.
QKAutoCompleteTextView::~QKAutoCompleteTextView() = default;

void QKAutoCompleteTextView::setSuggestionLoader(std::unique_ptr<QVAutoCompleteSuggestionLoader> loader)
{
    m_loader = std::move(loader);
}

void QKAutoCompleteTextView::setTimerFactory(const TimerFactory& factory)
{
    m_requestTimer = factory();
    m_breachRequestTimer = factory();
    m_pwnedWarningsTimer = factory();
    m_pwnedLoadingTimer = factory();
}

// Creates the default loader at the first request, so a loader handed over before that is used
// from the start.
QVAutoCompleteSuggestionLoader& QKAutoCompleteTextView::suggestionLoader()
{
    if (!m_loader)
        m_loader = std::make_unique<QVAutoCompleteSuggestionLoader>();
    return *m_loader;
}

// With "mai" typed and "l box" as the suffix this gives "mail box"; a replacing suggestion stands
// alone, as the typed text is then hidden.
QString QKAutoCompleteTextView::shownText() const
{
    return m_suggestionReplacesText ? m_suggestionSuffix : toPlainText() + m_suggestionSuffix;
}

bool QKAutoCompleteTextView::isSuggestionWindowVisible() const
{
    return m_window && m_window->isVisible();
}

// ---------------------------------------------------------------------------------------------
// Requests

void QKAutoCompleteTextView::triggerAutoCompleteWithPwnedTimerForText(const QString& text)
{
    // Counted from the last keystroke in a password: the regular request runs after 200 ms, the
    // loading row appears at 1000 ms, and at 1500 ms the breach request is queued, which waits
    // another 200 ms and so runs at about 1700 ms.
    stopPwnedTimers();
    triggerAutoCompleteForText(text, false);
    if (!isPassword())
        return;
    if (m_initialTypedText && !m_instantCompletion) {
        // Each keystroke starts these again: the breach check waits for a pause in the typing.
        m_pwnedLoadingTimer->start(kPwnedLoadingDelayMs, [this] { showPwnedWarningsLoading(); });
        // The text is read when the timer fires, not captured now, so nothing is checked once the
        // suggestion was taken or dropped and the typed text reset.
        m_pwnedWarningsTimer->start(kPwnedWarningsDelayMs, [this] {
            if (m_initialTypedText)
                activatePwnedWarningsForText(*m_initialTypedText);
        });
    } else {
        // Review mode has no typing to wait for, so only the usual request delay applies.
        activatePwnedWarningsForText(text);
    }
}

void QKAutoCompleteTextView::activatePwnedWarningsForText(const QString& text)
{
    if (pwnedDetectionEnabled())
        triggerAutoCompleteForText(text, true);
}

void QKAutoCompleteTextView::triggerAutoCompleteForText(const QString& text, bool withBreachCheck)
{
    // Typing restarts the wait, so fast typing asks once, for its final text.
    SingleShotTimer& timer = withBreachCheck ? *m_breachRequestTimer : *m_requestTimer;
    // Each kind has its own timer, so queuing a breach request does not cancel a regular one still
    // waiting for the same text.
    timer.start(kRequestDelayMs, [this, text, withBreachCheck] { runRequest(text, withBreachCheck); });
}

void QKAutoCompleteTextView::runRequest(const QString& text, bool withBreachCheck)
{
    // The text may have changed during the delay without a new request replacing this one. Review
    // mode skips the test, since its text is handed in rather than typed.
    if (!m_instantCompletion && text != toPlainText()) {
        clearSuggestion();
        return;
    }
    if (!m_field || (!m_field->supportsAutoComplete() && !isPassword()))
        return;
    int completeType = kStandardType;
    int fixedRows = 0;
    double width = 0;
    // Actions are tested before passwords. The widths are minimums; displayCompletions widens the
    // list to fit its rows.
    if (m_field->isFetchlingAction()) {
        completeType = kActionType;
        fixedRows = 9;
        width = 315;
    } else if (isPassword()) {
        completeType = m_instantCompletion ? kPasswordReviewType : kPasswordTypingType;
        width = 120;
    }
    // If request 4 is still running when request 5 starts, the answer to 4 finds 5 in the counter
    // and is dropped. Separate counters keep a breach request from making a regular answer look
    // old.
    const quint64 generation = withBreachCheck ? ++m_breachRequestGeneration : ++m_requestGeneration;
    const bool instant = m_instantCompletion;
    // The answer may arrive after the editor is gone; the weak pointer is then null and the answer
    // is ignored.
    QPointer<QKAutoCompleteTextView> self(this);
    QVAutoCompleteSuggestionLoader& loader = suggestionLoader();
    loader.setShowPwnedWarnings(withBreachCheck);
    loader.loadDataForCompleteType(
        completeType, m_field->type(), text,
        [self, generation, instant, text, completeType, fixedRows, width,
         withBreachCheck](const QList<QVCompletionResult>& results) {
            // Qt widgets may only be touched on the main thread. The checks sit inside this hop so
            // that they judge the state at the moment of display, not when the loader answered.
            Dispatch::main(
                [self, generation, instant, text, completeType, fixedRows, width, withBreachCheck, results] {
                    // A newer request, or typing since, makes these answers old.
                    const quint64 latest =
                        self ? (withBreachCheck ? self->m_breachRequestGeneration : self->m_requestGeneration)
                             : 0;
                    if (!self || generation != latest || (!instant && text != self->toPlainText()))
                        return;
                    self->displayCompletions(completeType, fixedRows, width, results, withBreachCheck);
                });
        });
    // Lowered again straight after the call, because the next regular request shares this loader.
    loader.setShowPwnedWarnings(false);
}

// ---------------------------------------------------------------------------------------------
// The list

void QKAutoCompleteTextView::displayCompletions(int completeType, int fixedRows, double width,
                                                QList<QVCompletionResult> results, bool breachRequested)
{
    (void)fixedRows; // the list's own rows size the window
    // Built with the first answer and reused while it is merely hidden; after closeAutoComplete
    // the next answer builds a new one.
    if (!m_window) {
        m_window = std::make_unique<QKAutoCompleteWindowController>(completeType);
        m_window->tableViewController()->setSelectionDelegate(this);
    }
    // The type has to be set before the width is asked for, since that width depends on the table
    // in use.
    m_window->updateAutoCompleteTypeIfNeeded(completeType);
    QKAutoCompleteTableViewController* list = m_window->tableViewController();
    width = std::max(width, list->longestWidthOfStaticSuggestions());
    if (isPasswordType(completeType)) {
        const bool breachListed = breachRequested || (!results.isEmpty() && results.first().isPwnedWarning());
        // A breach row does not count as a weakness warning. Without one, an empty answer gets the
        // reassuring row; with one, an answer of size 1 holds just the breach row and gets it too.
        if (results.size() == (breachListed ? 1 : 0))
            results.append(
                QVCompletionResult::resultForType(QVCompletionResult::Plain, tr("No weakness warnings")));
    }
    m_regularCompletionsDisplaying = results;
    const QFontMetricsF metrics(font());
    for (const QVCompletionResult& result : results)
        width = std::max(width, metrics.horizontalAdvance(result.value()) + (result.hasImage() ? 22 : 0));
    // Kept as a member so that placeWindow can run again on a move or resize without the results.
    m_windowWidth = width + 22;
    if (!list->updateCompletions(results)) {
        hideWindow();
        return;
    }
    placeWindow();
}

// Works in the coordinates of the top-level window. Three rows need 3 * 22 + 4 = 70 pixels. For a
// field from 326 to 350 in a window 400 high, 350 + 70 passes the lower edge, so the list goes
// above, at 326 - 70 = 256. Where neither side has room it stays below and is shortened, but not
// under one row.
void QKAutoCompleteTextView::placeWindow()
{
    QWidget* top = window();
    if (!m_window || !top || top == this)
        return;
    const int rows = m_window->tableViewController()->numberOfRows();
    int height = rows * QKAutoCompleteTableViewController::kRowPitch + 4;
    const int width = std::min({int(std::ceil(m_windowWidth)), kMaximumWindowWidth, top->width()});
    const QPoint fieldTop = mapTo(top, QPoint(0, 0));
    // Shifts the list left when it would run past the right edge of the window.
    const int x = std::clamp(fieldTop.x(), 0, std::max(0, top->width() - width));
    int y = fieldTop.y() + this->height();
    // Hung below the field; above it when the window ends first and there is room there.
    if (y + height > top->height()) {
        if (fieldTop.y() - height >= 0)
            y = fieldTop.y() - height;
        else
            height = std::max(QKAutoCompleteTableViewController::kRowPitch, top->height() - y);
    }
    m_window->showAutoCompleteWindowAtFrame(QRect(x, y, width, height), top);
    // The list follows the field when the table scrolls or the window changes size.
    for (QWidget* ancestor = parentWidget(); ancestor && !m_watchedAncestors.contains(ancestor);
         ancestor = ancestor->parentWidget()) {
        // Recording each ancestor lets the next placement stop at the first known one, and tells
        // eventFilter whose events concern the list.
        ancestor->installEventFilter(this);
        m_watchedAncestors.append(ancestor);
    }
}

// Only watches: the event is always passed on to the base class. A hidden ancestor hides the list,
// since the field can no longer be seen with it.
bool QKAutoCompleteTextView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Hide) &&
        m_watchedAncestors.contains(watched) && isSuggestionWindowVisible()) {
        if (type == QEvent::Hide)
            hideWindow();
        else
            placeWindow();
    }
    return QKFieldTextField::eventFilter(watched, event);
}

void QKAutoCompleteTextView::showPwnedWarningsLoading()
{
    if (!pwnedDetectionEnabled())
        return;
    // Works on a copy of the rows last shown, so the regular warnings stay visible below the
    // loading row until the breach answer replaces the whole list.
    QList<QVCompletionResult> results = m_regularCompletionsDisplaying;
    results.prepend(QVCompletionResult::resultForType(QVCompletionResult::Status, tr("Loading...")));
    displayCompletions(kPasswordTypingType, 0, 120, results, false);
}

// Keeps the controller for the next answer, unlike closeAutoComplete, which gives it up.
void QKAutoCompleteTextView::hideWindow()
{
    if (m_window)
        m_window->closeCompleteWindowIfVisible();
}

void QKAutoCompleteTextView::stopPwnedTimers()
{
    m_pwnedWarningsTimer->stop();
    m_pwnedLoadingTimer->stop();
}

// Stopping a timer only prevents requests that have not started. Raising the counters also makes
// the answers of running ones stale.
void QKAutoCompleteTextView::stopRequests()
{
    m_requestTimer->stop();
    m_breachRequestTimer->stop();
    ++m_requestGeneration;
    ++m_breachRequestGeneration;
}

void QKAutoCompleteTextView::closeAutoComplete()
{
    stopPwnedTimers();
    stopRequests();
    hideWindow();
    // A click in the list closes it from inside the list's own signal.
    if (m_window)
        m_window.release()->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// Choosing, accepting, dropping

void QKAutoCompleteTextView::suggestionSelectionChanged(const QString& text, bool shouldCloseWindow)
{
    if (text.isEmpty() || !m_initialTypedText)
        return;
    // A reference into m_initialTypedText, which useSuggestion resets: it must not be read after
    // that call below.
    const QString& typed = *m_initialTypedText;
    m_suggestion = text;
    // Vault values match what was typed whatever its case; the value as stored is offered.
    m_suggestionReplacesText = !text.startsWith(typed, Qt::CaseInsensitive);
    m_suggestionSuffix = m_suggestionReplacesText ? text : text.mid(typed.size());
    setTypedTextHidden(m_suggestionReplacesText);
    viewport()->update();
    if (shouldCloseWindow) {
        // The order matters: the text is written first, so that receivers of returnPressed find
        // the chosen value in the field.
        useSuggestion();
        closeAutoComplete();
        emit returnPressed();
    }
}

void QKAutoCompleteTextView::useSuggestion()
{
    // Copied first because clearSuggestion empties m_suggestion.
    const QString chosen = m_suggestion;
    m_initialTypedText.reset();
    clearSuggestion();
    if (chosen.isEmpty() || chosen == toPlainText())
        return;
    // Selecting everything and inserting replaces the text in one edit and leaves the caret behind
    // it. No request follows, since this path does not call didInsertText.
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(chosen);
    setTextCursor(cursor);
}

// Stops waiting and running requests as well, as a late answer would otherwise bring the list back
// after Escape.
void QKAutoCompleteTextView::cancelSuggestion()
{
    stopPwnedTimers();
    stopRequests();
    m_initialTypedText.reset();
    clearSuggestion();
    hideWindow();
}

void QKAutoCompleteTextView::clearSuggestion()
{
    // Runs on each edit, so it leaves early when there is nothing to clear and saves a repaint.
    if (m_suggestion.isEmpty() && m_suggestionSuffix.isEmpty())
        return;
    m_suggestion.clear();
    m_suggestionSuffix.clear();
    m_suggestionReplacesText = false;
    setTypedTextHidden(false);
    viewport()->update();
}

void QKAutoCompleteTextView::setTypedTextHidden(bool hidden)
{
    // Besides saving work, this keeps a second hide from storing the transparent colour as the one
    // to restore.
    if (hidden == m_typedTextHidden)
        return;
    if (hidden)
        m_typedTextColor = palette().color(QPalette::Text);
    m_typedTextHidden = hidden;
    setTextColorOf(this, hidden ? QColor(Qt::transparent) : m_typedTextColor);
}

void QKAutoCompleteTextView::setBackgroundStyle(QKCellBackgroundStyle style)
{
    // While the typed text is hidden, only the colour to restore is updated; applying the style
    // now could make the text visible beneath the suggestion.
    if (m_typedTextHidden)
        m_typedTextColor = textColorForStyle(this, style);
    else
        QKFieldTextField::setBackgroundStyle(style);
}

// ---------------------------------------------------------------------------------------------
// Typing

void QKAutoCompleteTextView::didInsertText()
{
    // The old suffix belonged to the text before this edit and would be painted behind the wrong
    // letters.
    clearSuggestion();
    m_initialTypedText = toPlainText();
    triggerAutoCompleteWithPwnedTimerForText(*m_initialTypedText);
}

void QKAutoCompleteTextView::didDeleteText()
{
    clearSuggestion();
    m_initialTypedText = toPlainText();
    // A password's warnings depend on its present text, so a shortened one is checked again. Other
    // fields, and an emptied password, hide the list instead, so that deleted text is not offered
    // straight back.
    if (isPassword() && !m_initialTypedText->isEmpty()) {
        triggerAutoCompleteWithPwnedTimerForText(*m_initialTypedText);
        return;
    }
    stopPwnedTimers();
    stopRequests();
    hideWindow();
}

bool QKAutoCompleteTextView::event(QEvent* event)
{
    // Tab is caught here because Qt's event handling can turn it into a focus change before
    // keyPressEvent sees it. The suggestion must be taken first, as losing the focus drops it.
    if (event->type() == QEvent::KeyPress && isEditable()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier))) {
            useSuggestion();
            closeAutoComplete();
        }
    }
    return QKFieldTextField::event(event);
}

void QKAutoCompleteTextView::keyPressEvent(QKeyEvent* event)
{
    if (isEditable() && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        // Only reached with a typing step to take (the entry editor sends the rest to its history).
        event->matches(QKeySequence::Undo) ? undoTyping() : redoTyping();
        return;
    }
    // Both are read before the key is handled: the revision shows whether the text changed, and
    // the text is what undo would bring back.
    const QString textBefore = toPlainText();
    const int revisionBefore = document()->revision();
    keyPressEventTakingText(event);
    // The first typing after the focus came (or after an undo) keeps the text it replaces.
    if (isEditable() && document()->revision() != revisionBefore && !isDeletion(event)) {
        if (!m_undoText)
            m_undoText = textBefore;
        // New typing makes the text kept for redo outdated.
        m_redoText.reset();
    }
}

void QKAutoCompleteTextView::keyPressEventTakingText(QKeyEvent* event)
{
    if (!isEditable() || !suggests()) {
        QKFieldTextField::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // A password's rows are warnings that cannot be chosen, so there the arrows move the caret as
    // usual.
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && isSuggestionWindowVisible() && !isPassword()) {
        QKAutoCompleteTableViewController* list = m_window->tableViewController();
        key == Qt::Key_Down ? list->selectNextRow() : list->selectPreviousRow();
        return;
    }
    if (key == Qt::Key_Escape) {
        // The first Escape only drops the suggestion; the next one cancels the row's typing,
        // and the text put back asks for nothing.
        const bool pending = !m_suggestion.isEmpty() || isSuggestionWindowVisible();
        // What counts as pending is worked out beforehand, because this call clears the suggestion
        // and hides the list.
        cancelSuggestion();
        if (!pending)
            QKFieldTextField::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Taken before the base class handles Return, so the row's editing ends with the chosen
        // text.
        useSuggestion();
        closeAutoComplete();
        QKFieldTextField::keyPressEvent(event);
        return;
    }
    // Arrow keys and other keys that leave the document alone must not start a request.
    const int revision = document()->revision();
    QKFieldTextField::keyPressEvent(event);
    if (document()->revision() == revision)
        return;
    if (isDeletion(event))
        didDeleteText();
    else
        didInsertText();
}

void QKAutoCompleteTextView::insertFromMimeData(const QMimeData* source)
{
    // Covers pastes from a menu and dropped text, which do not pass through keyPressEvent.
    const int revision = document()->revision();
    QKFieldTextField::insertFromMimeData(source);
    if (suggests() && document()->revision() != revision)
        didInsertText();
}

void QKAutoCompleteTextView::inputMethodEvent(QInputMethodEvent* event)
{
    // Composed text, such as accented or East Asian characters, can arrive without a usable key
    // press, so changes are detected here too.
    const int revision = document()->revision();
    QKFieldTextField::inputMethodEvent(event);
    if (isEditable() && suggests() && document()->revision() != revision)
        didInsertText();
}

void QKAutoCompleteTextView::focusInEvent(QFocusEvent* event)
{
    QKFieldTextField::focusInEvent(event);
    // An action field offers the ready-made actions at once, without typing.
    if (isEditable() && m_field && m_field->isFetchlingAction() && event->reason() != Qt::PopupFocusReason) {
        // Set although nothing was typed, because suggestionSelectionChanged ignores rows while it
        // is empty. Focus returning from a popup, such as a context menu, is left out so that the
        // list does not reopen.
        m_initialTypedText = toPlainText();
        triggerAutoCompleteForText(*m_initialTypedText, false);
    }
}

void QKAutoCompleteTextView::focusOutEvent(QFocusEvent* event)
{
    // A popup takes the focus only briefly, so the typing, its undo and the list survive it.
    if (event->reason() != Qt::PopupFocusReason) {
        // Before the row keeps the text: a suggestion that was only shown is not the user's.
        m_initialTypedText.reset();
        forgetTypingUndo();
        clearSuggestion();
        closeAutoComplete();
        if (m_instantCompletion)
            hide();
    }
    QKFieldTextField::focusOutEvent(event);
}

void QKAutoCompleteTextView::resizeEvent(QResizeEvent* event)
{
    // The list hangs from the field's lower edge, which has just moved if the height changed.
    QKFieldTextField::resizeEvent(event);
    if (isSuggestionWindowVisible())
        placeWindow();
}

void QKAutoCompleteTextView::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so the grey text lies on top of the finished field.
    QKFieldTextField::paintEvent(event);
    if (m_suggestionSuffix.isEmpty())
        return;
    QTextCursor anchor(document());
    // A replacing suggestion starts where the hidden text starts; a completing one starts right
    // behind the last typed letter.
    anchor.movePosition(m_suggestionReplacesText ? QTextCursor::Start : QTextCursor::End);
    const QRect caret = cursorRect(anchor);
    QPainter painter(viewport());
    painter.setFont(font());
    // While the typed text is hidden the palette's text colour is transparent, so the saved colour
    // is used instead.
    QColor grey = m_typedTextHidden ? m_typedTextColor : palette().color(QPalette::Text);
    grey.setAlphaF(0.45f);
    painter.setPen(grey);
    const int x = caret.left();
    // In a viewport 200 pixels wide with the anchor at 60, 140 remain; a longer suggestion is cut
    // with an ellipsis.
    const int available = viewport()->width() - x;
    const QString shown = QFontMetrics(font()).elidedText(m_suggestionSuffix, Qt::ElideRight, available);
    painter.drawText(QRect(x, caret.top(), available, caret.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     shown);
}

} // namespace rr
