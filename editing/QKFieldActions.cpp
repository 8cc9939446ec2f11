/*
 * Carries out the commands on one field of the entry in the editor: showing or hiding its value,
 * opening it as a link, copying it, giving it a generated password and reviewing a password. A
 * command arrives by name, commandField finds the row it concerns, and the matching method changes
 * the field and has its row shown again. The entry, the table, the editing state and the masking
 * flag live in the editor, so they are read from it at each call. Value changes pass through
 * replaceValueForField, which registers the undo step before it writes. A password review finishes
 * later through callbacks, which check that this object and the reviewed field are still there
 * before they show anything.
 */
#include "editing/QKFieldActions.h"

#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"

#include "editing/QKEntryViewController.h"
#include "editing/QKFieldCellView.h"
#include "editing/QKFieldWebsiteCellView.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QVPasswordGeneratorPanelController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVAutoCompleteSuggestionLoader.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/CoreRurureru/QVPasswordBreachCheck.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Document.h"
#include "platform/ui/Workspace.h"
#include "uikit/HelpLinkAlerts.h"
#include "uikit/QKTableCommandMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <utility>

namespace rr {

namespace {

// Commands are matched by these exact strings. handlesCommand and performCommand take four of
// them; toggleAllMaskedFields and copy are only validated here.
const QString kToggleMasking = QStringLiteral("toggleMasking");
const QString kToggleAllMaskedFields = QStringLiteral("toggleAllMaskedFields");
const QString kLaunchField = QStringLiteral("launchField");
const QString kInsertRandomValue = QStringLiteral("insertRandomValue");
const QString kReviewPassword = QStringLiteral("reviewPassword");
const QString kCopy = QStringLiteral("copy");

// These are the same three kinds that launchURLForField turns into a URL. A kind added to one has
// to be added to the other, or the menu would offer a command that does nothing.
bool opensAsLink(const DMField& field)
{
    return field.isURL() || field.isEmail() || field.isPhone();
}

// The fallback keeps an undo title whole: a field without a label name gives "Update Field"
// instead of "Update" followed by nothing.
QString labelNameOrField(const DMField& field)
{
    const QString name = field.labelName();
    return name.isEmpty() ? L("Field") : name;
}

} // namespace

// The editor is also the QObject parent, so it deletes this object when it is destroyed, and
// m_editor is held as a plain reference.
QKFieldActions::QKFieldActions(QKEntryViewController& editor) : QObject(&editor), m_editor(editor) {}

QKFieldActions::~QKFieldActions() = default;

bool QKFieldActions::handlesCommand(const QString& command)
{
    return command == kToggleMasking || command == kLaunchField || command == kInsertRandomValue ||
           command == kReviewPassword;
}

// Must cover the same names as handlesCommand. A name that matches none of them is ignored without
// a sound.
void QKFieldActions::performCommand(const QString& command)
{
    if (command == kToggleMasking)
        toggleMasking();
    else if (command == kLaunchField)
        launchField();
    else if (command == kInsertRandomValue)
        insertRandomValue();
    else if (command == kReviewPassword)
        reviewPassword();
}

// Finds the field a command is meant for, with its row. Table rows and the entry's fields share
// one index, so row 2 is fields().at(2). Without a table, an entry or a usable row the target
// comes back with a null field, which callers test first.
QKFieldActions::Target QKFieldActions::commandField() const
{
    const QKFieldsTableView* table = m_editor.fieldsView();
    const DMEntryPtr entry = m_editor.entry();
    if (!table || !entry)
        return {};
    // A clicked row wins over the selected one, so a menu opened on row 3 while row 0 is selected
    // acts on row 3. The selection counts only when there is no clicked row, that is when
    // clickedRow() is negative.
    int row = table->clickedRow();
    if (row < 0 && table->selectionModel()->hasSelection())
        row = table->selectedRow();
    // The table may still hold a row number that the current entry does not have, so the range is
    // checked before at(), which requires a valid index.
    if (row < 0 || row >= entry->fields().size())
        return {};
    return {entry->fields().at(row), row};
}

// Starts from the proposed state and changes only what the command decides, so an unknown command
// gets its proposal back untouched. Commands on a field go by commandField, the same lookup the
// actions use, so the menu describes the row that would be acted on.
ValidationState QKFieldActions::validateMenuItem(const QString& command, ValidationState proposed) const
{
    const bool hasEntry = m_editor.entry() != nullptr;
    const bool editing = m_editor.isEditing();
    const DMFieldPtr field = commandField().field;
    // True only when there is a field, which is why the branches below may use field after testing
    // hasValue alone.
    const bool hasValue = field && !field->value().isEmpty();
    if (command == kToggleAllMaskedFields) {
        proposed.enabled = hasEntry;
        // The title names what the command would do next, not the present state: while protected
        // fields are shown it offers to hide them.
        proposed.title =
            m_editor.showProtectedFields() ? L("Hide All Masked Fields") : L("Show All Masked Fields");
    } else if (command == kToggleMasking) {
        proposed.enabled = hasEntry && hasValue && !editing;
        proposed.hidden = !proposed.enabled;
        // Set even when the item ends up hidden. For a field labelled PIN that is displayed masked
        // the title becomes "Show PIN", otherwise "Hide PIN".
        if (field)
            proposed.title =
                (field->isDisplayedMasked() ? L("Show %1") : L("Hide %1")).arg(field->labelName());
    } else if (command == kLaunchField) {
        proposed.enabled = !editing && field && !field->isBlank() && opensAsLink(*field);
        proposed.hidden = !proposed.enabled;
        // A field that is none of these, or a URL without a label name, keeps the proposed title.
        if (field && field->isEmail())
            proposed.title = L("Compose Email");
        else if (field && field->isPhone())
            proposed.title = L("Dial Number");
        else if (field && field->isURL() && !field->labelName().isEmpty())
            proposed.title = L("Open %1").arg(field->labelName());
    } else if (command == kInsertRandomValue) {
        // Depends on the editing state alone. With no field to act on the item stays enabled, and
        // insertRandomValue answers with a beep.
        proposed.enabled = editing;
        proposed.hidden = !editing;
    } else if (command == kReviewPassword) {
        proposed.enabled = hasValue && field->isPassword();
        proposed.hidden = !proposed.enabled;
    } else if (command == kCopy) {
        // Asks for the very text that would be copied, so a two-step field that gives no code
        // disables the item even though its stored secret is not empty.
        proposed.enabled = field && !valueToCopy(*field, editing).isEmpty();
    }
    return proposed;
}

// ---------------------------------------------------------------------------------------------
// Masking

void QKFieldActions::toggleMasking()
{
    const Target target = commandField();
    if (!target.field)
        return;
    target.field->setDisplayedMasked(!target.field->isMasked());
    updateMaskState();
    redisplayField(target.field);
}

// Brings the editor's overall flag in line after a single field has changed. The flag is true only
// when no field is displayed masked: with two masked fields, showing the first leaves it false,
// and showing the second turns it true and emits the signal. An entry without fields counts as
// having none masked.
void QKFieldActions::updateMaskState()
{
    const DMEntryPtr entry = m_editor.entry();
    if (!entry)
        return;
    const QList<DMFieldPtr>& fields = entry->fields();
    const bool noneMasked = std::none_of(fields.begin(), fields.end(),
                                         [](const DMFieldPtr& field) { return field->isDisplayedMasked(); });
    // Only the state: the fields stay as the user left them.
    if (noneMasked == m_editor.m_showProtectedFields)
        return;
    // Written directly because setShowProtectedFields would go on to set the masking of the fields
    // again and undo the user's choice for a single one.
    m_editor.m_showProtectedFields = noneMasked;
    emit m_editor.showProtectedFieldsChanged(noneMasked);
}

// Shows or hides the protected fields together. The signal goes out only when the flag changes,
// but the fields are gone through either way, so hiding again also masks a field that was shown on
// its own while others stayed masked.
void QKFieldActions::setShowProtectedFields(bool show)
{
    if (std::exchange(m_editor.m_showProtectedFields, show) != show)
        emit m_editor.showProtectedFieldsChanged(show);
    if (const DMEntryPtr entry = m_editor.entry()) {
        for (const DMFieldPtr& field : entry->fields()) {
            // A field whose type is masked follows the flag both ways. Any other field is only
            // ever unmasked here: one the user masked by hand is revealed by showing all, and
            // hiding all does not mask it again.
            const DMTypePtr label = field->type();
            if (label && label->is_masked())
                field->setDisplayedMasked(!show);
            else if (show && field->isDisplayedMasked())
                field->setDisplayedMasked(false);
        }
    }
    QKFieldsTableView* table = m_editor.fieldsView();
    if (!table)
        return;
    // Remembered before updateView, since rebuilding the rows can lose the selection. The row is
    // selected again if it still exists, otherwise the first one: a remembered row 4 in a table
    // that now has three rows becomes row 0.
    const int selected = table->selectionModel()->hasSelection() ? table->selectedRow() : -1;
    m_editor.updateView();
    if (table->numberOfRows() > 0)
        table->selectRow(selected >= 0 && selected < table->numberOfRows() ? selected : 0);
}

// Looks the row up from the field at the time of the call, so a field that has moved is updated
// where it is now. A field that is not in the current entry gives -1 and nothing happens, as when
// an undo step runs for another entry.
void QKFieldActions::redisplayField(const DMFieldPtr& field)
{
    const DMEntryPtr entry = m_editor.entry();
    const int row = entry ? int(entry->fields().indexOf(field)) : -1;
    if (row >= 0)
        m_editor.updateValueOfRow(row);
}

// ---------------------------------------------------------------------------------------------
// Opening and copying

QUrl QKFieldActions::launchURLForField(const DMField& field)
{
    const QString value = field.value().trimmed();
    if (value.isEmpty())
        return QUrl();
    if (field.isURL())
        return QKFieldWebsiteCellView::urlForAddress(value);
    if (field.isEmail())
        return Workspace::mailtoURL(value);
    if (field.isPhone())
        return Workspace::telURL(value);
    return QUrl();
}

bool QKFieldActions::launchField()
{
    const Target target = commandField();
    return target.field && openField(*target.field);
}

// Returns false when the field is blank or gives no valid URL; otherwise the result is that of the
// opening call. The window is passed only once the view is loaded.
bool QKFieldActions::openField(const DMField& field)
{
    if (field.isBlank())
        return false;
    const QUrl url = launchURLForField(field);
    if (!url.isValid()) {
        QVLog("No URL launch behavior available for selected field");
        return false;
    }
    return openURLOrShowAddress(url, m_editor.isViewLoaded() ? m_editor.view()->window() : nullptr);
}

// An empty result has two causes: the field is empty, or it is a two-step field whose secret gives
// no code. copyField tells them apart, returning silently for the first and beeping for the
// second.
QString QKFieldActions::valueToCopy(const DMField& field, bool editing)
{
    if (field.value().isEmpty())
        return QString();
    // Viewing a two-step field copies the code it gives now; editing it, its stored secret.
    return field.isTOTP() && !editing ? currentTOTPCode(field.value()) : field.value();
}

bool QKFieldActions::copyField()
{
    const Target target = commandField();
    if (!target.field || target.field->value().isEmpty())
        return false;
    const QString value = valueToCopy(*target.field, m_editor.isEditing());
    if (value.isEmpty()) {
        // A two-step secret that gives no code: the clipboard keeps what it holds.
        beep();
        return false;
    }
    QVEraseboard::sharedEraseboard().setString(value);
    return true;
}

void QKFieldActions::doubleClickedField()
{
    QKFieldsTableView* table = m_editor.fieldsView();
    const DMEntryPtr entry = m_editor.entry();
    // Only the clicked row counts here, not the selection, so a double click outside the rows does
    // nothing.
    const int row = table ? table->clickedRow() : -1;
    if (!entry || row < 0 || row >= entry->fields().size())
        return;
    if (m_editor.isEditing()) {
        // While editing, a double click goes into the text with the cursor at its end. The row may
        // have no cell, in which case only the statistics are posted.
        if (QKFieldCellView* cell = table->cellView(row, QKFieldsTableView::valueColumnIndex)) {
            cell->textField()->setFocus(Qt::MouseFocusReason);
            QTextCursor cursor = cell->textField()->textCursor();
            cursor.movePosition(QTextCursor::End);
            cell->textField()->setTextCursor(cursor);
        }
        QVStatisticsMessenger::postAction(QVStatisticsActionEditFieldByDoubleClick);
        return;
    }
    const DMFieldPtr field = entry->fields().at(row);
    const DMTypePtr label = field->type();
    // A launchable type never falls through to copying, even if its value cannot be opened. For
    // the others copying depends on the user's preference, and copyField reaches this same row
    // because commandField puts the clicked row first.
    if (label && label->isLaunchable())
        openField(*field);
    else if (UserDefaults::standardUserDefaults().boolForKey(QKPreferenceCopyFieldsOnDoubleClickKey))
        copyField();
}

// ---------------------------------------------------------------------------------------------
// New values

QString QKFieldActions::generatePassword() const
{
    // When a password source is set it replaces the generator altogether, so neither the document
    // nor the stored settings are consulted.
    if (m_passwordSource)
        return m_passwordSource();
    // The document's generator, with the settings its panel shows; else one with the stored settings.
    if (Document* document = m_editor.document())
        for (WindowController* controller : document->windowControllers())
            if (auto* generator = qobject_cast<QVPasswordGeneratorPanelController*>(controller))
                return generator->generateSuggestion();
    return QVPasswordGeneratorPanelController().generateSuggestion();
}

void QKFieldActions::beep() const
{
    if (m_beep)
        m_beep();
    else
        QApplication::beep();
}

void QKFieldActions::insertRandomValue()
{
    // The target is taken before the typed text is committed and the focus moves, so the password
    // goes to the field the command was given for. Having a field also means that the table
    // exists, which is why fieldsView() is used below without a test.
    const Target target = commandField();
    if (!target.field || !m_editor.isEditing()) {
        beep();
        return;
    }
    // Typing in the row ends first, and the table keeps the keyboard for Undo: the row's cell
    // is made again.
    m_editor.commitTypedText();
    m_editor.fieldsView()->setFocus(Qt::OtherFocusReason);
    const QString password = generatePassword();
    // Settings that leave nothing to draw from give no password: the value stays.
    if (password.isEmpty()) {
        beep();
        return;
    }
    replaceValueForField(target.field, target.position, password);
}

// The one place where a field's value is replaced. Undo calls this method again with the old
// value, and that call registers the opposite step: changing "a" to "b" stores "a", and undoing it
// stores "b" before writing "a" back.
void QKFieldActions::replaceValueForField(const DMFieldPtr& field, int position, const QString& value)
{
    if (!field)
        return;
    // Must be read before setValue, or the undo step would hold the new value and restore nothing.
    // The step also keeps the field pointer, so it acts on this field even if its row has changed.
    const QString previous = field->value();
    m_editor.registerUndo(
        &m_editor, [this, field, position, previous] { replaceValueForField(field, position, previous); },
        L("Update %1").arg(labelNameOrField(*field)));
    field->setValue(value);
    ++m_editor.m_numberOfChangesMade;
    redisplayField(field);
}

void QKFieldActions::acceptPasswordSuggestion(const QString& password)
{
    if (!m_editor.isEditing() || !m_editor.fieldsView())
        return;
    // What is typed in the row is taken first, so that the suggestion is the last change.
    m_editor.commitTypedText();
    m_editor.fieldsView()->setFocus(Qt::OtherFocusReason);
    // The suggestion goes to the selected field, not to a clicked row as commandField would
    // choose. It is looked up after the typed text has been committed.
    const DMFieldPtr field = m_editor.selectedField();
    if (!field)
        return;
    if (password.isEmpty()) {
        beep();
        return;
    }
    ++m_editor.m_numberOfChangesMade;
    replaceValueForField(field, int(m_editor.entry()->fields().indexOf(field)), password);
}

// ---------------------------------------------------------------------------------------------
// Password review

void QKFieldActions::reviewPassword()
{
    const Target target = commandField();
    if (!target.field || !target.field->isPassword() || target.field->value().isEmpty())
        return;
    // The question comes first, and its answer starts the review. Otherwise the review starts at
    // once.
    if (shouldPromptToEnableBreachCheck())
        promptForPasswordReview(target.position);
    else
        reviewPasswordAt(target.position);
}

// Asks only while breach checking is off and the question has not been answered. Once it has been
// answered, either way, a user who declined is not asked again.
bool QKFieldActions::shouldPromptToEnableBreachCheck() const
{
    const UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (defaults.boolForKey(QKPreferenceEnablePwnedDetection))
        return false;
    return !defaults.boolForKey(QVPasswordReviewConfirmUsePromptKey);
}

void QKFieldActions::promptForPasswordReview(int position)
{
    QWidget* window = m_editor.isViewLoaded() ? m_editor.view()->window() : nullptr;
    Alert* alert = alertWithHelpURLKey(QKPasswordReviewHelpURLKey, window).release();
    alert->setAlertStyle(Alert::Style::Informational);
    alert->setMessageText(L("Check Have I Been Pwned (haveibeenpwned.com) for breaches?"));
    alert->setInformativeText(
        L("Besides checking this password for weakness, Rurureru can check haveibeenpwned.com, an "
          "online database of hacked passwords, for a match. It does so without ever sending your "
          "password: only the first five characters of its SHA-1 hash leave this computer. More "
          "information is available through the Help button.\n\nCheck for breaches?"));
    alert->addButton(L("Check for Breaches"));
    alert->addButton(L("Cancel"));
    // The sheet can still be open when the editor, and this object with it, is gone. The pointer
    // then turns null and the answer is saved without starting a review.
    QPointer<QKFieldActions> self = this;
    alert->beginSheetModalForWindow(window, [self, position](int response) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        // Recorded for either button, so the question appears once. Cancel declines only the
        // breach check: the review still runs, with breach checking left off.
        defaults.setBool(true, QVPasswordReviewConfirmUsePromptKey);
        if (response == ModalResponse::FirstButton)
            defaults.setBool(true, QKPreferenceEnablePwnedDetection);
        if (self)
            self->reviewPasswordAt(position);
    });
}

// Checks the row again because the position may come from a sheet that was open for a while,
// during which the entry or its number of fields can have changed.
void QKFieldActions::reviewPasswordAt(int position)
{
    const DMEntryPtr entry = m_editor.entry();
    QKFieldsTableView* table = m_editor.fieldsView();
    if (!entry || !table || position < 0 || position >= entry->fields().size())
        return;
    // A row without a cell has no place in the window to show the review.
    if (!table->cellView(position, QKFieldsTableView::valueColumnIndex))
        return;
    const DMFieldPtr field = entry->fields().at(position);
    // Made at the first review and shared by the later loaders, so the range URL is read from the
    // settings once, while the loader itself is replaced each time.
    if (!m_breachCheck)
        m_breachCheck = std::make_shared<QVPasswordBreachCheck>(QVPasswordBreachCheck::configuredRangeURL(
            UserDefaults::standardUserDefaults(), QVBundledURLHandler::sharedHandler()));
    // A new loader drops the answer of a review still running.
    m_reviewLoader =
        std::make_unique<QVAutoCompleteSuggestionLoader>(VeilDBManager::sharedManager(), m_breachCheck);
    // Read for each review, since the prompt may have switched it on just before this call.
    const bool checkBreaches =
        UserDefaults::standardUserDefaults().boolForKey(QKPreferenceEnablePwnedDetection);
    m_reviewLoader->setShowPwnedWarnings(checkBreaches);
    // Shown before loading begins: a loader that answered at once would otherwise have its result
    // overwritten by this waiting text.
    showReview(position, {checkBreaches ? L("Checking for breaches…") : L("Checking the password…")});
    QPointer<QKFieldActions> self = this;
    m_reviewLoader->loadDataForCompleteType(
        QVAutoCompleteSuggestionLoader::PasswordReview, field->type(), field->value(),
        [self, position, field](const QList<QVCompletionResult>& results) {
            QStringList lines;
            for (const QVCompletionResult& result : results)
                lines.append(result.value());
            if (lines.isEmpty())
                lines.append(L("No weaknesses found"));
            // Moves the rest to the application's thread, where widgets may be touched; self is
            // also tested only there. The field is compared as well as the position: if row 2 was
            // reviewed and another entry is now shown, its row 2 holds a different field and the
            // answer is dropped.
            QMetaObject::invokeMethod(qApp, [self, position, field, lines] {
                const DMEntryPtr shown = self ? self->m_editor.entry() : nullptr;
                // The row must still show the field reviewed.
                if (shown && position < shown->fields().size() && shown->fields().at(position) == field)
                    self->showReview(position, lines);
            });
        });
}

// Called twice in a review, first with the waiting text and then with the results. The cell is
// fetched each time, because the row may have been given a new one in between or have none any
// more.
void QKFieldActions::showReview(int position, const QStringList& lines)
{
    QKFieldsTableView* table = m_editor.fieldsView();
    QKFieldCellView* cell = table ? table->cellView(position, QKFieldsTableView::valueColumnIndex) : nullptr;
    if (!cell)
        return;
    // One popup is created on first use and then reused, so the results replace the waiting text
    // in place instead of opening a second message.
    if (!m_reviewPopup) {
        m_reviewPopup = new QKTransientMessage(table);
        m_reviewPopup->setObjectName(QStringLiteral("passwordReviewPopup"));
        m_reviewPopup->setAccessibleName(L("Password review and warnings"));
        m_reviewPopup->setAccessibleDescription(
            L("Displaying password weakness warnings and (if enabled) checking the password against the "
              "Have I Been Pwned service for password breaches"));
    }
    m_reviewPopup->setText(lines.join(QLatin1Char('\n')));
    m_reviewPopup->showBelow(cell);
}

// ---------------------------------------------------------------------------------------------
// Context menu

void QKFieldActions::installContextMenu()
{
    QKFieldsTableView* table = m_editor.fieldsView();
    // An existing menu means the signals below are connected too. Running this twice would connect
    // them again, and one double click would then open or copy a field twice.
    if (!table || m_contextMenu)
        return;
    // The command strings have to match those tested in validateMenuItem and performCommand. The
    // titles are starting values that validation can replace with ones naming the field.
    const QList<QKTableCommandMenuItem> items{
        {L("Copy"), QStringLiteral("copy")},
        {L("Show Field"), kToggleMasking},
        {L("Open Field"), kLaunchField},
        {L("Magnify"), QStringLiteral("showQuickLook")},
        {},
        {L("Insert Random Password"), kInsertRandomValue},
        {L("Review Password"), kReviewPassword},
    };
    m_contextMenu = installTableCommandMenu(table, items);
    connect(table, &QKTableView::doubleClicked, this, [this] { doubleClickedField(); });
    // The menus and the toolbar follow the selected field.
    connect(table, &QKTableView::selectionDidChange, this, [] { CommandRouter::shared().revalidate(); });
}

// Can be called again for the same cell: Qt keeps a filter object only once per watched object, so
// a menu request is not handled twice.
void QKFieldActions::watchCell(QKFieldCellView* cell)
{
    // The text's menu is asked for on its viewport.
    if (cell)
        cell->textField()->viewport()->installEventFilter(this);
}

bool QKFieldActions::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the cells' last events come while the editor is being destroyed.
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    // Selected text keeps the text's own menu, for cutting or copying just that.
    auto* viewport = qobject_cast<QWidget*>(watched);
    // The watched object is the viewport, so the text itself is its parent. Anything else that
    // sends a menu event here yields null and is passed on.
    auto* text = viewport ? qobject_cast<QPlainTextEdit*>(viewport->parentWidget()) : nullptr;
    QKFieldsTableView* table = m_editor.fieldsView();
    if (!text || !table || text->textCursor().hasSelection())
        return QObject::eventFilter(watched, event);
    // The table opens its menu for the row under the click.
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // A new event is needed because positions are relative to the receiving widget: the global
    // position is mapped into the table's viewport, which lets the table find the row. sendEvent
    // delivers it before returning, so it can live on the stack.
    QContextMenuEvent forwarded(menuEvent->reason(), table->viewport()->mapFromGlobal(menuEvent->globalPos()),
                                menuEvent->globalPos(), menuEvent->modifiers());
    QCoreApplication::sendEvent(table->viewport(), &forwarded);
    // Stops the original event, otherwise the text's own menu would open as well.
    return true;
}

} // namespace rr
