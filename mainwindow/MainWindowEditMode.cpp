/*
 * Switches edit mode on and off for the record the detail pane shows, handing each step to an
 * editor chosen by record kind. Three adapters give the entry, image and note controllers one
 * interface and are built on first use. Leaving edit mode takes a blocking token from the host;
 * for an editor that reports its saves, the token waits in m_savesAwaitingReport until
 * didFinishSaving drops the oldest one. m_isEditing and the editor's own isEditing() are separate
 * states: the toggle follows the first, while the add and remove commands check the second.
 */
#include "mainwindow/MainWindowEditMode.h"

#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"
#include "frameworks/RAViroDezad/QVStatisticsMessenger.h"
#include "mainwindow/MainWindowDetailPane.h"
#include "mainwindow/MainWindowLists.h"
#include "platform/foundation/Log.h"
#include "platform/ui/CommandRouter.h"
#include "uikit/QKTableView.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

namespace rr {

namespace {

// A block that runs at most once, however often it is called.
std::function<void()> runOnce(std::function<void()> block)
{
    // std::function is copied freely, so the block sits behind a shared pointer: the copies of the
    // returned callable share it, and whichever runs first uses it up for the others.
    auto pending = std::make_shared<std::function<void()>>(std::move(block));
    return [pending] {
        if (!*pending)
            return;
        // The block is moved out and cleared before it runs, so a block that calls back into the
        // same callable finds it empty and returns.
        std::function<void()> run = std::move(*pending);
        *pending = nullptr;
        run();
    };
}

// The entry editor as edit mode drives it.
class EntryRecordEditor final : public MainWindowEditMode::RecordEditor {
  public:
    explicit EntryRecordEditor(QKEntryViewController& editor) : m_editor(editor) {}
    bool isEditing() const override { return m_editor.isEditing(); }
    void startEditing() override { m_editor.startEditing(); }
    void stopEditing() override { m_editor.stopEditing(); }
    bool reportsSaving() const override { return true; }
    void endEditingWithCompletion(std::function<void()> completion) override
    {
        // The entry editor leaves edit mode and runs the completion before this call returns;
        // callers must expect the completion to be synchronous here.
        if (m_editor.isEditing())
            m_editor.setIsEditing(false);
        if (completion)
            completion();
    }
    DMEntryPtr entry() const override { return m_editor.entry(); }
    void setEntry(const DMEntryPtr& entry) override { m_editor.setEntry(entry); }
    void makeDefaultFirstResponder() override { m_editor.makeDefaultFirstResponderBasedOnSelectedTab(); }

  private:
    QKEntryViewController& m_editor;
};

// The image viewer switches its editable state; it saves nothing and sends no report.
class ImageRecordEditor final : public MainWindowEditMode::RecordEditor {
  public:
    explicit ImageRecordEditor(QKImageViewController& viewer) : m_viewer(viewer) {}
    bool isEditing() const override { return m_viewer.isEditing(); }
    void startEditing() override { m_viewer.startEditing(); }
    void stopEditing() override { m_viewer.stopEditing(); }
    bool reportsSaving() const override { return false; }
    DMEntryPtr entry() const override { return m_viewer.entry(); }
    void setEntry(const DMEntryPtr& entry) override { m_viewer.setEntry(entry); }

  private:
    QKImageViewController& m_viewer;
};

// The note editor saves as it goes and reports each save.
class NoteRecordEditor final : public MainWindowEditMode::RecordEditor {
  public:
    explicit NoteRecordEditor(QKNoteViewController& editor) : m_editor(editor) {}
    bool isEditing() const override { return m_editor.isEditing(); }
    void startEditing() override { m_editor.startEditing(); }
    void stopEditing() override { m_editor.stopEditing(); }
    bool reportsSaving() const override { return true; }
    void endEditingWithCompletion(std::function<void()> completion) override
    {
        m_editor.endEditingWithCompletion(std::move(completion));
    }
    DMEntryPtr entry() const override { return m_editor.entry(); }
    void setEntry(const DMEntryPtr& entry) override { m_editor.setEntry(entry); }
    void makeDefaultFirstResponder() override { m_editor.noteTextView()->setFocus(Qt::OtherFocusReason); }

  private:
    QKNoteViewController& m_editor;
};

} // namespace

MainWindowEditMode::MainWindowEditMode(Host& host, MainWindowDetailPane& pane, MainWindowLists& lists)
    : m_host(host), m_pane(pane), m_lists(lists)
{
}

// ---------------------------------------------------------------------------------------------
// Editors

void MainWindowEditMode::setRecordEditor(int recordType, std::unique_ptr<RecordEditor> editor)
{
    // The record type is the index into the three slots of m_recordEditors, so a type outside this
    // range must not reach the assignment below.
    if (recordType < DMEntryTypeEntry || recordType > DMEntryTypeImage) {
        QVLog(QStringLiteral("No editor for records of kind %1").arg(recordType));
        return;
    }
    // The former editor of the slot is destroyed, so pointers obtained for it earlier end here. A
    // nullptr empties the slot, and the next lookup falls back to a built-in editor.
    m_recordEditors[recordType] = std::move(editor);
}

MainWindowEditMode::RecordEditor* MainWindowEditMode::recordEditor(int recordType)
{
    // An editor that was set wins over the built-in ones. The range test comes first because it
    // guards the array access.
    if (recordType >= DMEntryTypeEntry && recordType <= DMEntryTypeImage && m_recordEditors[recordType])
        return m_recordEditors[recordType].get();
    if (recordType == DMEntryTypeImage) {
        m_recordEditors[recordType] = std::make_unique<ImageRecordEditor>(*m_pane.imageViewController());
        return m_recordEditors[recordType].get();
    }
    if (recordType == DMEntryTypeNote) {
        m_recordEditors[recordType] = std::make_unique<NoteRecordEditor>(*m_pane.noteViewController());
        return m_recordEditors[recordType].get();
    }
    // The entry editor has a member of its own, so it serves unknown kinds too and survives when
    // another editor is set for entries.
    if (!m_entryEditor)
        m_entryEditor = std::make_unique<EntryRecordEditor>(*m_pane.entryViewController());
    return m_entryEditor.get();
}

MainWindowEditMode::RecordEditor* MainWindowEditMode::editorFor(const DMEntryPtr& entry)
{
    // Without a record the entry kind is assumed, so callers get an editor for a null entry as
    // well.
    return recordEditor(entry ? entry->type() : DMEntryTypeEntry);
}

void MainWindowEditMode::forgetRecord(const DMEntryPtr& deleted)
{
    if (!deleted)
        return;
    // An editor can hold a record that is not the one on display, so each kind is asked. Keys are
    // compared, because two objects may stand for the same stored record.
    for (int kind = DMEntryTypeEntry; kind <= DMEntryTypeImage; ++kind) {
        RecordEditor* editor = recordEditor(kind);
        if (editor->entry() && editor->entry()->key() == deleted->key())
            editor->setEntry(nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Edit mode

void MainWindowEditMode::awaitSaveReport(std::shared_ptr<void> operation)
{
    // Reports carry no token, so they are matched to saves by order: appended at the end here,
    // taken from the front in didFinishSaving.
    m_savesAwaitingReport.append(std::move(operation));
}

void MainWindowEditMode::didFinishSaving()
{
    // Reports nobody waits for (a save of the editor's own) change nothing.
    if (!m_savesAwaitingReport.isEmpty())
        m_savesAwaitingReport.removeFirst();
}

void MainWindowEditMode::commitTypedValue()
{
    QWidget* window = m_host.detailPaneWindow();
    QWidget* focused = window ? window->focusWidget() : nullptr;
    if (!focused)
        return;
    // Losing focus commits an open cell editor or a line edit's text.
    QPointer<QWidget> remembered(focused);
    // Clearing the focus can destroy the widget, for instance a cell editor that closes on commit;
    // the QPointer then reads null and the focus is not given back.
    focused->clearFocus();
    QWidget* content = m_host.editedContent();
    if (remembered && remembered->isVisible() && content && content->isAncestorOf(remembered))
        remembered->setFocus(Qt::OtherFocusReason);
    // With no focused widget left, keystrokes would have no target, so the selected record's
    // editor focuses its default control.
    if (!window->focusWidget())
        editorFor(m_pane.selectedEntry())->makeDefaultFirstResponder();
}

void MainWindowEditMode::editEntry(QObject* sender)
{
    std::shared_ptr<void> leaving;
    if (m_isEditing) {
        // The commit comes before the freeze and before stopEditing, so text still sitting in an
        // open field is part of what gets saved.
        commitTypedValue();
        leaving = m_host.blockWindow();
    }
    DMEntryPtr record = m_pane.selectedEntry();
    QKTableView* entryList = m_lists.entryListView();
    const int clicked = entryList ? entryList->clickedRow() : -1;
    // Only a QAction sender makes the clicked row count; with nullptr, or with no clicked row, the
    // selected record is used.
    if (qobject_cast<QAction*>(sender) && clicked >= 0) {
        record = m_lists.entryAtEntryListRow(clicked);
        // A right-click outside the selection selects that row first, so the pane shows the record
        // whose edit mode is switched.
        if (record && !entryList->isRowSelected(clicked))
            m_lists.selectEntry(record);
    }
    // No record, no switch: m_isEditing keeps its value, and a token taken above is released on
    // return.
    if (!record) {
        CommandRouter::shared().revalidate();
        return;
    }
    m_isEditing = !m_isEditing;
    QKEntryViewController* entryEditor = m_pane.entryViewController();
    RecordEditor* editor = editorFor(record);
    if (m_isEditing) {
        editor->startEditing();
        if (record->type() == DMEntryTypeEntry) {
            editor->makeDefaultFirstResponder();
            // While editing, Tab leads from the fields to the name field; leaving edit mode points
            // it at the search field again.
            QWidget::setTabOrder(entryEditor->fieldsView(), entryEditor->nameField());
            QVStatisticsMessenger::postAction(QVStatisticsActionEditEntry);
        } else if (record->type() == DMEntryTypeNote) {
            QVStatisticsMessenger::postAction(QVStatisticsActionEditNote);
        }
    } else {
        // The window thaws once the editor has saved.
        if (editor->reportsSaving())
            awaitSaveReport(leaving);
        // The token is queued before this call because the save report may arrive inside it.
        // Queued afterwards, it would miss its report and keep the window frozen.
        editor->stopEditing();
        if (record->type() == DMEntryTypeEntry) {
            m_host.runDeferredReload();
            editor->makeDefaultFirstResponder();
            QWidget::setTabOrder(entryEditor->fieldsView(), m_host.detailPaneSearchField());
        }
    }
    // For an editor without reports this drops the last copy held here, so the commands are
    // revalidated after the freeze has ended.
    leaving.reset();
    CommandRouter::shared().revalidate();
}

void MainWindowEditMode::endEditingWithCompletion(std::function<void()> completion)
{
    const std::function<void()> finish = runOnce(std::move(completion));
    std::shared_ptr<void> operation = m_host.blockWindow();
    // The flag goes off before the reload, so code that asks isEditing() during the reload is told
    // false.
    m_isEditing = false;
    m_host.runDeferredReload();
    // Read after the reload, so the editor is chosen by the selection the reload leaves behind.
    const DMEntryPtr shown = m_pane.selectedEntry();
    RecordEditor* editor = shown ? editorFor(shown) : nullptr;
    if (editor && editor->isEditing()) {
        if (editor->reportsSaving())
            awaitSaveReport(operation);
        if (shown->type() == DMEntryTypeEntry)
            QWidget::setTabOrder(m_pane.entryViewController()->fieldsView(), m_host.detailPaneSearchField());
        // m_context dies with this object, so a completion arriving later can tell that
        // m_savesAwaitingReport is gone; it still runs the caller's block.
        QPointer<QObject> alive(&m_context);
        // Should the editor run the block without a save report, the window thaws with it.
        editor->endEditingWithCompletion([this, alive, operation, finish]() mutable {
            // If the save report came first, the token has already left the list and removeOne
            // changes nothing.
            if (alive)
                m_savesAwaitingReport.removeOne(operation);
            operation.reset();
            finish();
        });
    } else {
        finish();
    }
    // When the completion ran synchronously, this local copy kept the window frozen until the
    // caller's block was done.
    operation.reset();
    CommandRouter::shared().revalidate();
}

void MainWindowEditMode::editNewRecord(const DMEntryPtr& entry)
{
    if (!m_isEditing)
        editEntry(nullptr);
    // If edit mode was already on, editEntry was skipped and focused nothing, so the focus is set
    // here. The entry must not be null.
    if (entry->type() != DMEntryTypeNote)
        editorFor(entry)->makeDefaultFirstResponder();
}

// ---------------------------------------------------------------------------------------------
// Commands that need edit mode

void MainWindowEditMode::addFieldOrAttachment()
{
    QKEntryViewController* editor = m_pane.entryViewController();
    // Fields and attachments are added in edit mode only.
    if (!editor->isEditing())
        editEntry(nullptr);
    // Asked again because editEntry may find no record or start the editor of another kind; then
    // nothing is added.
    if (editor->isEditing())
        editor->addFieldOrAttachment();
}

void MainWindowEditMode::removeFieldOrAttachments()
{
    QKEntryViewController* editor = m_pane.entryViewController();
    if (!editor->isEditing())
        editEntry(nullptr);
    // The same second look as in addFieldOrAttachment: without an editing entry editor the command
    // does nothing.
    if (editor->isEditing())
        editor->removeFieldOrAttachments();
}

void MainWindowEditMode::addImage()
{
    const DMEntryPtr shown = m_pane.selectedEntry();
    // Other kinds return before edit mode is touched.
    if (!shown || shown->type() != DMEntryTypeEntry)
        return;
    QKEntryViewController* editor = m_pane.entryViewController();
    if (!editor->isEditing())
        editEntry(nullptr);
    if (!editor->isEditing())
        return;
    // The tab is brought forward first, since the next call works on the attachments tab.
    editor->selectTab(QKEntryViewController::AttachmentsTab);
    editor->addAttachmentsOnAttachmentsTab();
}

} // namespace rr
