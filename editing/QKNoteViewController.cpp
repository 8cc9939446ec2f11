/*
 * Shows the text of one note and edits it in place. setEntry() loads the text into a read-only
 * view, where links are marked if the preference asks for it; a left click or startEditing() then
 * switches to editing, which removes the marks and copies typed changes into the entry. A
 * repeating timer and the end of editing save the entry on the database queue, and the delegate is
 * told afterwards. The flags for editing, loading and unsaved changes decide what counts as typing
 * and what needs a save, so the order in which they are set matters.
 */
#include "editing/QKNoteViewController.h"

#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKEditorPreferenceKeys.h"

#include "frameworks/CoreRurureru/QVSession.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Workspace.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace rr {

namespace {
constexpr int kAutosaveIntervalMs = 5000;
constexpr int kNoteFontPointSize = 14;
} // namespace

QKNoteViewController::QKNoteViewController(const QString& nibName, QObject* parent)
    : QKEditingViewController(nibName, parent), m_autosaveTimer(new QTimer(this))
{
    // The timer repeats: once a change has started it, it fires every 5 seconds until
    // endEditingWithCompletion() stops it.
    m_autosaveTimer->setInterval(kAutosaveIntervalMs);
    connect(m_autosaveTimer, &QTimer::timeout, this, &QKNoteViewController::saveChanges);
    NotificationCenter::defaultCenter().addObserver(
        this, QKPreferenceNoteDataDetectionKey, nullptr, [this](const Notification& notification) {
            const bool enabled = notification.userInfo().value(QKPreferenceChangeValueKey).toBool();
            if (enabled == m_isDataDetectionEnabled)
                return;
            m_isDataDetectionEnabled = enabled;
            rescanNoteView();
        });
}

QKNoteViewController::~QKNoteViewController() = default;

QWidget* QKNoteViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("NoteView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(16, 16, 16, 16);

    m_searchInNoteField = new QLineEdit(view);
    m_searchInNoteField->setObjectName(QStringLiteral("searchInNoteField"));
    m_searchInNoteField->setPlaceholderText(L("Search in Note"));
    m_searchInNoteField->setClearButtonEnabled(true);
    m_searchInNoteField->hide();
    m_searchInNoteField->installEventFilter(this);
    connect(m_searchInNoteField, &QLineEdit::returnPressed, this, [this] { searchInNote(); });
    layout->addWidget(m_searchInNoteField);

    m_noteTextView = new QPlainTextEdit(view);
    m_noteTextView->setObjectName(QStringLiteral("noteTextView"));
    m_noteTextView->setReadOnly(true);
    // Set after setReadOnly(), which replaces the interaction flags with its own.
    m_noteTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_noteTextView->setFrameShape(QFrame::NoFrame);
    m_noteTextView->setTabChangesFocus(false);
    // A press into the read-only text starts edit mode.
    m_noteTextView->viewport()->installEventFilter(this);
    m_noteTextView->document()->setDocumentMargin(8);
    m_noteTextView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_noteTextView, &QWidget::customContextMenuRequested, this,
            &QKNoteViewController::showContextMenu);
    m_noteViewport = m_noteTextView->viewport();
    connect(m_noteTextView, &QPlainTextEdit::textChanged, this, &QKNoteViewController::textDidChange);
    layout->addWidget(m_noteTextView, 1);

    // Read before loadText(), whose rescan depends on it.
    m_isDataDetectionEnabled =
        UserDefaults::standardUserDefaults().boolForKey(QKPreferenceNoteDataDetectionKey);
    loadText();
    return view;
}

bool QKNoteViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Compared, never called: the filter also sees the events of a text view being destroyed.
    // The right button opens the menu, whose "Open Link" needs the note still read-only.
    if (watched == m_noteViewport && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        didClickNote();
    if (watched == m_searchInNoteField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        dismissSearchInNoteField();
        return true;
    }
    // A left press is not swallowed here after it has started edit mode, so the same click can go
    // on to place the caret.
    return QKEditingViewController::eventFilter(watched, event);
}

QPlainTextEdit* QKNoteViewController::noteTextView()
{
    view();
    return m_noteTextView;
}

QLineEdit* QKNoteViewController::searchInNoteField()
{
    view();
    return m_searchInNoteField;
}

// The first note field wins; an entry without one gives an empty string.
QString QKNoteViewController::noteText(const DMEntry& entry)
{
    // Read without noteField(), which would add a field to a note that has none.
    for (const DMFieldPtr& field : entry.fields())
        if (field->isNote())
            return field->value();
    return QString();
}

void QKNoteViewController::loadText()
{
    if (!m_noteTextView)
        return;
    // setPlainText() emits textChanged before it returns. The flag keeps textDidChange() from
    // taking the loaded text for typed text and writing it back to the entry.
    m_loadingText = true;
    m_noteTextView->setPlainText(m_entry ? noteText(*m_entry) : QString());
    m_loadingText = false;
    updateControls();
    rescanNoteView();
}

void QKNoteViewController::setPreferredFont(const QFont& font)
{
    QKEditingViewController::setPreferredFont(font);
    // Both editors follow a changed preference at once, not at the next note shown.
    updateControls();
}

Qt::LayoutDirection QKNoteViewController::writingDirection(const QString& text)
{
    // The script most of the letters are written in, as the best language of the whole text.
    qsizetype rightToLeft = 0;
    qsizetype leftToRight = 0;
    for (const QChar c : text) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirR || direction == QChar::DirAL)
            ++rightToLeft;
        else if (direction == QChar::DirL)
            ++leftToRight;
    }
    // Digits, spaces and punctuation count for neither side. Three Hebrew and five Latin letters
    // give left to right, since 3 > 5 is false; a tie or a text without letters gives left to
    // right too.
    return rightToLeft > leftToRight ? Qt::RightToLeft : Qt::LeftToRight;
}

void QKNoteViewController::updateControls()
{
    if (!m_noteTextView)
        return;
    // Notes are read at a larger size than field values.
    QFont font = preferredFont();
    font.setPointSize(kNoteFontPointSize);
    m_noteTextView->setFont(font);
    if (!m_noteTextView->document()->isEmpty())
        adjustTextViewForLanguageDirection();
}

void QKNoteViewController::adjustTextViewForLanguageDirection()
{
    QTextOption option = m_noteTextView->document()->defaultTextOption();
    const Qt::LayoutDirection direction = writingDirection(m_noteTextView->toPlainText());
    // This runs after each accepted change while typing, and a new default option lays out the
    // whole document again, so an unchanged direction stops here.
    if (option.textDirection() == direction)
        return;
    option.setTextDirection(direction);
    m_noteTextView->document()->setDefaultTextOption(option);
}

void QKNoteViewController::detectData()
{
    // Offsets in the plain text serve as document positions: a link with start 10 and length 5
    // selects 10 to 15. Extra selections only affect the drawing, so the marks neither change the
    // text nor enter the undo history.
    m_detectedLinks = QKNoteDataDetector::detect(m_noteTextView->toPlainText());
    QList<QTextEdit::ExtraSelection> marks;
    for (const QKNoteDataDetector::Link& link : std::as_const(m_detectedLinks)) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_noteTextView->document());
        mark.cursor.setPosition(link.start);
        mark.cursor.setPosition(link.start + link.length, QTextCursor::KeepAnchor);
        mark.format.setForeground(m_noteTextView->palette().color(QPalette::Link));
        mark.format.setFontUnderline(true);
        marks.append(mark);
    }
    m_noteTextView->setExtraSelections(marks);
}

void QKNoteViewController::turnOffDataDetection()
{
    m_detectedLinks.clear();
    if (m_noteTextView)
        m_noteTextView->setExtraSelections({});
}

void QKNoteViewController::rescanNoteView()
{
    if (!m_noteTextView)
        return;
    // Typing does not rescan the text, so links kept during editing would soon cover the wrong
    // characters.
    if (m_isDataDetectionEnabled && !m_isEditing)
        detectData();
    else
        turnOffDataDetection();
}

bool QKNoteViewController::openLinkAt(int position)
{
    const QKNoteDataDetector::Link* link = QKNoteDataDetector::linkAt(m_detectedLinks, position);
    return link && Workspace::openURL(link->url);
}

void QKNoteViewController::showContextMenu(const QPoint& position)
{
    std::unique_ptr<QMenu> menu(m_noteTextView->createStandardContextMenu(position));
    const int textPosition = m_noteTextView->cursorForPosition(position).position();
    if (QKNoteDataDetector::linkAt(m_detectedLinks, textPosition)) {
        QAction* open = new QAction(L("Open Link"), menu.get());
        open->setObjectName(QStringLiteral("openLinkAction"));
        // The position is captured, not the link: the pointer from linkAt() would dangle if a
        // rescan replaced the list while the menu is open.
        connect(open, &QAction::triggered, this, [this, textPosition] { openLinkAt(textPosition); });
        // For an empty menu this is null, and inserting before null appends.
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
        menu->insertAction(first, open);
        menu->insertSeparator(first);
    }
    menu->exec(m_noteTextView->viewport()->mapToGlobal(position));
}

void QKNoteViewController::setEntry(const DMEntryPtr& entry)
{
    if (entry == m_entry)
        return;
    // A note left while edited keeps what was typed.
    if (m_isEditing)
        endEditingWithCompletion({});
    if (entry && !entry->loadedAssociations() && entry->exists())
        entry->loadAssociations();
    // Assigned only after editing has ended above, because that step saves through m_entry; the
    // other way round, the typed text of the old note would not be saved.
    m_entry = entry;
    // A failed save sets this flag again. It belonged to the old entry and must not mark the new
    // one as changed.
    m_editingHasTakenPlace = false;
    setClickEditing(false);
    // A note is saved often while typed; the sync session ends when editing ends instead.
    if (m_entry)
        m_entry->setEndSessionWhenSaving(false);
    // Without a view there is nothing to fill yet; loadView() calls loadText() itself.
    if (!isViewLoaded())
        return;
    m_searchInNoteField->clear();
    loadText();
}

void QKNoteViewController::setClickEditing(bool clickEditing)
{
    if (m_clickEditing == clickEditing)
        return;
    m_clickEditing = clickEditing;
    emit clickEditingChanged(clickEditing);
}

void QKNoteViewController::beginEditMode()
{
    m_isEditing = true;
    // Kept so that stopEditing() can tell whether the text differs from what it was at the start.
    m_originalText = m_entry ? noteText(*m_entry) : QString();
    turnOffDataDetection();
    // noteTextView() may build the view here. As m_isEditing is already set, the loadText() this
    // causes does not bring the link marks back.
    noteTextView()->setReadOnly(false);
    m_noteTextView->setTextInteractionFlags(Qt::TextEditorInteraction);
}

void QKNoteViewController::startEditing()
{
    if (m_isEditing || !m_entry)
        return;
    beginEditMode();
    setClickEditing(true);
    // No click has gone into the text on this path, so the focus is moved there explicitly.
    m_noteTextView->setFocus(Qt::OtherFocusReason);
}

void QKNoteViewController::didClickNote()
{
    if (!canEdit() || m_clickEditing || m_isEditing || !m_entry)
        return;
    // Edit mode is on before the signal goes out, so a receiver that calls startEditing() in turn
    // finds m_isEditing set and returns at once.
    beginEditMode();
    // The main window switches its own edit state on from here.
    setClickEditing(true);
}

void QKNoteViewController::textDidChange()
{
    if (m_loadingText || !m_isEditing || !m_entry)
        return;
    if (m_editingDelegate && m_editingDelegate->checkIfApplyingLargeChangeset()) {
        // A sync rewrites the vault now; the typed text waits in the view for the next change.
        return;
    }
    // A typed text needs a field to hold it, so here noteField() may add one, unlike in
    // noteText().
    const DMFieldPtr field = m_entry->noteField();
    field->setValue(m_noteTextView->toPlainText());
    m_entry->setName(field->title());
    adjustTextViewForLanguageDirection();
    m_editingHasTakenPlace = true;
    startAutosaveTimer();
}

void QKNoteViewController::startAutosaveTimer()
{
    // A running timer is left alone; restarting it on each key would put the save off for as long
    // as typing goes on. With changes at 0 and 3 seconds, it still fires at 5.
    if (!m_autosaveTimer->isActive())
        m_autosaveTimer->start();
}

void QKNoteViewController::saveChangesAndEndSession(bool endSession, const std::function<void()>& completion)
{
    const DMEntryPtr entry = m_entry;
    if (m_editingHasTakenPlace && entry) {
        // Cleared before the save: a change typed after it marks the note again for the next one.
        // The save runs on the database queue while the main thread waits, so it writes the
        // text as it is now, never half of a later change.
        m_editingHasTakenPlace = false;
        try {
            DataModel::manager().inQueue([&entry] { entry->save(); });
        } catch (const RurureruException& exception) {
            // Marked as changed again, so that a later save retries. The exception ends here: the
            // session end, the report and the completion below still follow.
            m_editingHasTakenPlace = true;
            QVLog(QStringLiteral("The note could not be saved: %1").arg(exception.message()));
        }
    }
    if (endSession)
        QVSession::sharedSession().endSession();
    // This only queues the report, so the completion below runs before the delegate hears of the
    // save. The timestamps that stopEditing() sets there are in place by then.
    reportSaved();
    if (completion)
        completion();
}

void QKNoteViewController::reportSaved()
{
    QPointer<QKNoteViewController> self(this);
    // Held now, since m_entry may be another note when the timer fires: setEntry() ends the
    // editing of the old note and goes straight on to the new one.
    const DMEntryPtr entry = m_entry;
    QTimer::singleShot(0, this, [self, entry] {
        if (self && self->m_editingDelegate)
            self->m_editingDelegate->editingViewControllerDidFinishSavingEntry(self, entry);
    });
}

void QKNoteViewController::endEditingWithCompletion(std::function<void()> completion)
{
    // Cleared before rescanNoteView(), which marks links only outside edit mode.
    m_isEditing = false;
    m_autosaveTimer->stop();
    if (isViewLoaded()) {
        m_noteTextView->setReadOnly(true);
        m_noteTextView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Undo in a later round of editing must not reach back into this one.
        m_noteTextView->document()->clearUndoRedoStacks();
    }
    rescanNoteView();
    setClickEditing(false);
    saveChangesAndEndSession(true, completion);
}

void QKNoteViewController::stopEditing()
{
    // Nothing needs saving outside edit mode, but the delegate still gets the report it would get
    // after a save.
    if (!m_isEditing) {
        reportSaved();
        return;
    }
    const DMEntryPtr entry = m_entry;
    const QString original = m_originalText;
    endEditingWithCompletion([entry, original] {
        // An entry that is still a new record after the save is not stamped here.
        if (!entry || entry->isNewRecord())
            return;
        const DMFieldPtr field = entry->noteField();
        // Autosaves may have stored several states in between, so only the text from the start of
        // editing counts: a word typed and deleted again leaves updated_at alone.
        if (field->value() == original)
            return;
        // Stamped on the database queue, the note field first; the main thread waits, as the
        // records are its own.
        DataModel::manager().inQueue([&entry, &field] {
            // Taken once, so that the field and its entry carry the same time.
            const QString now = DataModel::timestampNow();
            field->updateAttribute(QStringLiteral("updated_at"), now, false);
            entry->updateAttribute(QStringLiteral("updated_at"), now, false);
        });
    });
}

void QKNoteViewController::acceptPasswordSuggestion(const QString& password)
{
    if (!m_isEditing || !isViewLoaded())
        return;
    // At the start of the selection, keeping what is selected.
    QTextCursor cursor = m_noteTextView->textCursor();
    // Moving the cursor without keeping its anchor drops its selection, which insertText() would
    // otherwise replace. With characters 4 to 9 selected, the password goes in at 4 and the
    // selected text follows it. The insertion then reaches the entry through textDidChange(), like
    // typed text.
    cursor.setPosition(cursor.selectionStart());
    cursor.insertText(password);
}

void QKNoteViewController::activateSearchInNoteField()
{
    searchInNoteField()->show();
    m_searchInNoteField->setFocus(Qt::OtherFocusReason);
    m_searchInNoteField->selectAll();
}

void QKNoteViewController::dismissSearchInNoteField()
{
    // The search text stays in the field, and the next activation selects it for reuse or
    // overtyping.
    searchInNoteField()->hide();
    m_noteTextView->setFocus(Qt::OtherFocusReason);
}

bool QKNoteViewController::searchInNote()
{
    view();
    const QString text = m_searchInNoteField->text();
    if (text.isEmpty())
        return false;
    QTextDocument* document = m_noteTextView->document();
    // The search starts behind the current selection, which is the previous hit, so repeated
    // Return presses step from hit to hit. When none follows, it wraps round to position 0.
    QTextCursor found = document->find(text, m_noteTextView->textCursor());
    if (found.isNull())
        found = document->find(text, 0);
    if (found.isNull()) {
        // With no hit anywhere the cursor returns to the start, which also clears an earlier hit's
        // selection.
        QTextCursor start(document);
        m_noteTextView->setTextCursor(start);
        return false;
    }
    m_noteTextView->setTextCursor(found);
    m_noteTextView->ensureCursorVisible();
    return true;
}

} // namespace rr
