// Edit mode of the entry editor: entering and leaving it, counting the changes made, their undo,
// and the save that reports back to the main window.
#include "editing/QKAttachmentsViewController.h"
#include "editing/QKAutoCompleteTextView.h"
#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldActions.h"
#include "editing/QKFieldsTableView.h"

#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/UndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <utility>

namespace rr {

namespace {
// The first text change after a row was selected counts one change; the keystrokes after it
// add nothing until another row is selected.
bool textChangeAllowance = true;

const QString kUndoCommand = QStringLiteral("undo");
const QString kRedoCommand = QStringLiteral("redo");
} // namespace

void QKEntryViewController::startEditing()
{
    if (m_isEditing)
        return;
    // The whole edit reaches the sync session once, when edit mode ends.
    if (m_entry) {
        m_entry->setEndSessionWhenSaving(false);
        for (const DMFieldPtr& field : m_entry->fields())
            field->setEndSessionWhenSaving(false);
    }
    m_updatedPasswordsDuringEditing = false;
    m_updatedPINSDuringEditing = false;
    setEditingState(true);
    addMenuToAddControl();
    if (isViewLoaded()) {
        updateView();
        makeDefaultFirstResponderBasedOnSelectedTab();
    }
}

void QKEntryViewController::stopEditing()
{
    if (!m_isEditing) {
        if (m_editingDelegate)
            m_editingDelegate->editingViewControllerDidFinishSavingEntry(this, m_entry);
        return;
    }
    // The text still in an editor registers its undo here, so that the clearing below takes it.
    commitTypedText();
    if (m_entry) {
        m_entry->setEndSessionWhenSaving(true);
        for (const DMFieldPtr& field : m_entry->fields())
            field->setEndSessionWhenSaving(true);
    }
    clearUndoStack();
    setIsEditing(false);
    updateView();
}

void QKEntryViewController::setIsEditing(bool editing)
{
    if (editing) {
        startEditing();
        return;
    }
    if (!m_isEditing)
        return;
    commitTypedText();
    setEditingState(false);
    makeDefaultFirstResponderBasedOnSelectedTab();
    saveEntry();
    if (std::exchange(m_updatedPasswordsDuringEditing, false))
        QVStatisticsMessenger::postAction(QVStatisticsActionPasswordsChangedWhileEditing);
    if (std::exchange(m_updatedPINSDuringEditing, false))
        QVStatisticsMessenger::postAction(QVStatisticsActionPINsChangedWhileEditing);
    if (m_createNewLabelPanel)
        m_createNewLabelPanel->hide();
    if (isViewLoaded())
        updateView();
}

void QKEntryViewController::setEditingState(bool editing)
{
    m_isEditing = editing;
    if (!m_nameField)
        return;
    updateAddFieldButton();
    // The icon is only shown outside edit mode: not greyed, just not a button.
    m_selectedIconButton->setAttribute(Qt::WA_TransparentForMouseEvents, !editing);
    m_selectedIconButton->setFocusPolicy(editing ? Qt::TabFocus : Qt::NoFocus);
    m_nameField->setReadOnly(!editing);
    m_nameField->setFrame(editing);
    m_nameField->setFocusPolicy(editing ? Qt::StrongFocus : Qt::ClickFocus);
    if (!editing)
        m_nameField->deselect();
    m_attachmentsViewController->setEditing(editing);
}

void QKEntryViewController::commitTypedText()
{
    if (!isViewLoaded())
        return;
    nameEditingFinished();
    m_fieldsView->endEditing();
    m_attachmentsViewController->commitEditing();
}

void QKEntryViewController::saveEntry()
{
    const DMEntryPtr entry = m_entry;
    if (entry && (m_numberOfChangesMade > 0 || entry->isNewRecord())) {
        try {
            entry->save();
            m_numberOfChangesMade = 0;
            if (m_editingDelegate)
                m_editingDelegate->editingViewControllerDidUpdateEntry(this, entry);
        } catch (const RurureruException& exception) {
            // The edit stays in memory and counted, for the next save; the window must still thaw.
            QVLog(QStringLiteral("The entry could not be saved: %1").arg(exception.message()));
            showEditorError(L("The entry could not be saved."), exception.message());
        }
    }
    if (m_editingDelegate)
        m_editingDelegate->editingViewControllerDidFinishSavingEntry(this, entry);
    QTimer::singleShot(0, this, &QKEntryViewController::refreshTableRowHeightsAndMaintainSelection);
}

void QKEntryViewController::refreshTableRowHeightsAndMaintainSelection()
{
    if (!isViewLoaded())
        return;
    const int selected = m_fieldsView->selectedRow();
    triggerTableRowHeightCalculation();
    if (selected >= 0 && selected < m_fieldsView->numberOfRows() && !m_fieldsView->isRowSelected(selected))
        m_fieldsView->selectRow(selected);
}

void QKEntryViewController::makeDefaultFirstResponderBasedOnSelectedTab()
{
    if (!isViewLoaded())
        return;
    // Editing starts at the record's name; otherwise the fields take the keyboard.
    if (attachmentsTabSelected()) {
        m_attachmentsViewController->focusVisibleView();
    } else if (m_isEditing) {
        // Typing replaces the name, as a new entry's "New Entry" asks.
        m_nameField->setFocus(Qt::OtherFocusReason);
        m_nameField->selectAll();
    } else
        m_fieldsView->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Undo

void QKEntryViewController::beginUndoGroup()
{
    m_undoManager->setGroupsByEvent(false);
    m_undoManager->beginUndoGrouping();
}

void QKEntryViewController::endUndoGroup()
{
    m_undoManager->endUndoGrouping();
    m_undoManager->setGroupsByEvent(true);
}

void QKEntryViewController::registerUndo(const void* target, std::function<void()> reverse,
                                         const QString& actionName)
{
    beginUndoGroup();
    m_undoManager->registerUndo(target, std::move(reverse));
    // An undo's redo keeps the name the undo had.
    if (!m_undoManager->isUndoing())
        m_undoManager->setActionName(actionName);
    endUndoGroup();
}

void QKEntryViewController::clearUndoStack()
{
    m_undoManager->removeAllActionsWithTarget(this);
    if (m_entry)
        m_undoManager->removeAllActionsWithTarget(m_entry.get());
}

void QKEntryViewController::setFieldValue(const QString& value, const DMFieldPtr& field)
{
    if (!field)
        return;
    registerUndo(
        this, [this, field, previous = field->value()] { setFieldValue(previous, field); },
        L("Change Field Value"));
    field->setValue(value);
    ++m_numberOfChangesMade;
    const int row = m_entry ? int(m_entry->fields().indexOf(field)) : -1;
    if (row >= 0)
        updateValueOfRow(row);
}

bool QKEntryViewController::respondsToCommand(const QString& command) const
{
    return command == QLatin1String("copy") || command == kUndoCommand || command == kRedoCommand ||
           QKFieldActions::handlesCommand(command);
}

QKAutoCompleteTextView* QKEntryViewController::focusedTypingEditor() const
{
    auto* editor = qobject_cast<QKAutoCompleteTextView*>(QApplication::focusWidget());
    return editor && m_fieldsView && m_fieldsView->isAncestorOf(editor) ? editor : nullptr;
}

void QKEntryViewController::performCommand(const QString& command, QObject* sender)
{
    (void)sender;
    QKAutoCompleteTextView* typing = focusedTypingEditor();
    if (command == kUndoCommand && typing && typing->canUndoTyping()) {
        typing->undoTyping();
        return;
    }
    if (command == kRedoCommand && typing && typing->canRedoTyping()) {
        typing->redoTyping();
        return;
    }
    if (command == QLatin1String("copy")) {
        copySelectedField();
    } else if (QKFieldActions::handlesCommand(command)) {
        m_fieldActions->performCommand(command);
    } else if (command == kUndoCommand || command == kRedoCommand) {
        // An undo works on committed values: what is being typed is committed first.
        commitTypedText();
        if (command == kUndoCommand)
            m_undoManager->undo();
        else
            m_undoManager->redo();
    }
}

ValidationState QKEntryViewController::validateItem(const ValidatedItem& item, ValidationState proposed)
{
    if (item.command == QLatin1String("copy")) {
        proposed.enabled = tableViewValidateAction(m_fieldsView, item.command);
    } else if (item.command == kUndoCommand) {
        const QKAutoCompleteTextView* typing = focusedTypingEditor();
        const bool typed = typing && typing->canUndoTyping();
        proposed.enabled = typed || m_undoManager->canUndo();
        proposed.title = typed ? L("Undo Typing") : m_undoManager->undoMenuItemTitle();
    } else if (item.command == kRedoCommand) {
        const QKAutoCompleteTextView* typing = focusedTypingEditor();
        const bool typed = typing && typing->canRedoTyping();
        proposed.enabled = typed || m_undoManager->canRedo();
        proposed.title = typed ? L("Redo Typing") : m_undoManager->redoMenuItemTitle();
    } else {
        proposed = m_fieldActions->validateMenuItem(item.command, proposed);
    }
    return proposed;
}

// ---------------------------------------------------------------------------------------------
// Changes: the name, the values, the data model's reports

void QKEntryViewController::startObservingEntryAttributeChanges()
{
    if (m_observingEntryAttributes || !m_entry)
        return;
    m_observedName = m_entry->name();
    m_nameConnection =
        connect(m_entry.get(), &DMEntry::nameChanged, this, &QKEntryViewController::entryNameChanged);
    m_observedFavorite = m_entry->is_favorite();
    m_favoriteConnection = connect(m_entry.get(), &DMEntry::isFavoriteChanged, this,
                                   &QKEntryViewController::entryFavoriteChanged);
    m_observingEntryAttributes = true;
}

void QKEntryViewController::stopObservingEntryAttributeChanges()
{
    if (!m_observingEntryAttributes)
        return;
    disconnect(m_nameConnection);
    disconnect(m_favoriteConnection);
    // No name outlives its entry's showing (a lock drains the editor).
    m_observedName.clear();
    m_observingEntryAttributes = false;
}

void QKEntryViewController::entryNameChanged(const QString& name)
{
    const QString old = std::exchange(m_observedName, name);
    const DMEntryPtr entry = m_entry;
    registerUndo(
        entry.get(),
        [weak = std::weak_ptr<DMEntry>(entry), old] {
            if (const DMEntryPtr shown = weak.lock())
                shown->setName(old);
        },
        L("Change Name"));
    if (name != old)
        ++m_numberOfChangesMade;
    // Saved with the entry when edit mode ends.
    if (isViewLoaded())
        updateHeader();
}

void QKEntryViewController::entryFavoriteChanged(bool favorite)
{
    const bool old = std::exchange(m_observedFavorite, favorite);
    const DMEntryPtr entry = m_entry;
    registerUndo(
        entry.get(),
        [weak = std::weak_ptr<DMEntry>(entry), old] {
            if (const DMEntryPtr shown = weak.lock())
                shown->setIs_favorite(old);
        },
        L("Change Favorite Status"));
    if (isViewLoaded())
        updateHeader();
    if (favorite == old)
        return;
    // A mark is kept at once, in view mode as in edit mode.
    ++m_numberOfChangesMade;
    saveEntry();
}

void QKEntryViewController::nameEditingFinished()
{
    if (!m_isEditing || !m_entry || !m_nameField || m_nameField->text() == m_entry->name())
        return;
    m_entry->setName(m_nameField->text());
    // The committed name starts a fresh typing history: Ctrl+Z then undoes the change itself.
    m_nameField->setText(m_entry->name());
}

void QKEntryViewController::fieldsSelectionDidChange()
{
    textChangeAllowance = true;
}

void QKEntryViewController::cellTextDidChange(QKFieldCellView* cell)
{
    if (textChangeAllowance) {
        textChangeAllowance = false;
        ++m_numberOfChangesMade;
    }
    // The row grows and shrinks with what is typed.
    const DMFieldPtr field = cell->objectValue();
    m_fieldsView->clearCachedHeightForField(field.get());
    const int shownRow = m_entry && field ? int(m_entry->fields().indexOf(field)) : -1;
    if (shownRow >= 0)
        m_fieldsView->setRowHeight(shownRow, int(std::ceil(tableViewHeightOfRow(shownRow))));
}

void QKEntryViewController::cellEditingDidEnd(QKFieldCellView* cell, const QString& text)
{
    // What was typed is the field's change now, undone from the editor's history.
    if (auto* typing = qobject_cast<QKAutoCompleteTextView*>(cell->textField()))
        typing->forgetTypingUndo();
    const DMFieldPtr field = cell->objectValue();
    if (m_isEditing && field && field->value() != text) {
        registerUndo(
            this, [this, field, previous = field->value()] { setFieldValue(previous, field); },
            L("Change Field Value"));
        field->setValue(text);
        // Counted here as well: the allowance may have been used up by an earlier edit of this row.
        ++m_numberOfChangesMade;
    }
    triggerTableRowHeightCalculation();
}

void QKEntryViewController::fieldValueChanged(DMEntry& entry, DMField& field, int index,
                                              const QVariantMap& change)
{
    (void)entry;
    (void)change;
    if (field.isPassword())
        m_updatedPasswordsDuringEditing = true;
    if (field.isPIN())
        m_updatedPINSDuringEditing = true;
    if (!m_fieldsView || !m_entry)
        return;
    const QList<DMFieldPtr>& fields = m_entry->fields();
    for (int row = index; row < fields.size(); ++row)
        m_fieldsView->clearCachedHeightForField(fields.at(row).get());
    if (index >= 0 && index < m_fieldsView->numberOfRows())
        m_fieldsView->setRowHeight(index, int(std::ceil(tableViewHeightOfRow(index))));
}

void QKEntryViewController::fieldChanged(DMEntry& entry, DMField& field, int index, const QVariantMap& change)
{
    (void)entry;
    (void)field;
    (void)index;
    if (change.value(QStringLiteral("new")).toBool())
        ++m_numberOfChangesMade;
}

// ---------------------------------------------------------------------------------------------
// Keyboard

bool QKEntryViewController::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    const QEvent::Type type = event->type();
    if (!widget || (type != QEvent::KeyPress && type != QEvent::ShortcutOverride))
        return ViewController::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const bool isName = widget == m_nameField;
    if (type == QEvent::ShortcutOverride) {
        // Nothing typed to take back: Undo and Redo go to the window's history.
        const bool undo = keyEvent->matches(QKeySequence::Undo);
        const bool redo = keyEvent->matches(QKeySequence::Redo);
        if (undo || redo) {
            bool own = true;
            if (isName)
                own = undo ? m_nameField->isUndoAvailable() : m_nameField->isRedoAvailable();
            else if (auto* typing = qobject_cast<QKAutoCompleteTextView*>(widget)) {
                // A value's one typing step is its own; the key press takes it.
                if (undo ? typing->canUndoTyping() : typing->canRedoTyping()) {
                    event->accept();
                    return true;
                }
                own = false;
            } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
                own = undo ? text->document()->isUndoAvailable() : text->document()->isRedoAvailable();
            if (!own) {
                event->ignore();
                return true;
            }
        }
        // The line edit's own Ctrl+letter moves (Ctrl+E to the end, ...) would hide the window's
        // commands, Ctrl+E for edit mode among them; the usual text commands stay its own.
        if (isName && (keyEvent->modifiers() & Qt::ControlModifier) && keyEvent->key() >= Qt::Key_A &&
            keyEvent->key() <= Qt::Key_Z) {
            const bool textCommand = undo || redo || keyEvent->matches(QKeySequence::Copy) ||
                                     keyEvent->matches(QKeySequence::Cut) ||
                                     keyEvent->matches(QKeySequence::Paste) ||
                                     keyEvent->matches(QKeySequence::SelectAll);
            if (!textCommand) {
                event->ignore();
                return true;
            }
        }
        // Escape cancels the name being typed, and ends no search meanwhile.
        if (isName && m_isEditing && keyEvent->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    }
    if (!m_isEditing)
        return false;
    if (keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab)
        return moveKeyFocus(widget,
                            keyEvent->key() == Qt::Key_Tab && !(keyEvent->modifiers() & Qt::ShiftModifier));
    if (isName && keyEvent->key() == Qt::Key_Escape) {
        m_nameField->setText(m_entry ? m_entry->name() : QString());
        return true;
    }
    return false;
}

bool QKEntryViewController::moveKeyFocus(QWidget* from, bool forward)
{
    const int rows = m_fieldsView->numberOfRows();
    int row = -1; // the name
    if (from != m_nameField) {
        for (int r = 0; r < rows; ++r) {
            QKFieldCellView* cell = m_fieldsView->cellView(r, QKFieldsTableView::valueColumnIndex);
            if (cell && cell->textField() == from)
                row = r;
        }
        if (row < 0)
            return false;
    }
    const int next = forward ? row + 1 : row - 1;
    // Past the last value or before the name, the window's own order takes over.
    if (next >= rows || next < -1)
        return false;
    // Leaving a row commits it, as a click elsewhere would; Tab takes the suggestion shown first.
    if (auto* field = qobject_cast<QKFieldTextField*>(from))
        field->useSuggestion();
    from->clearFocus();
    if (next == -1) {
        m_nameField->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        m_nameField->selectAll();
        return true;
    }
    m_fieldsView->selectRow(next);
    if (QKFieldCellView* cell = m_fieldsView->cellView(next, QKFieldsTableView::valueColumnIndex)) {
        cell->textField()->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        cell->textField()->selectAll();
    }
    return true;
}

} // namespace rr
