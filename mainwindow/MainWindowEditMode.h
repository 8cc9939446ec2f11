#pragma once

#include "frameworks/RAViroDezad/DMEntry.h"

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class QLineEdit;
class QWidget;

namespace rr {

class MainWindowDetailPane;
class MainWindowLists;

// Edit mode of the record the main window's detail pane shows: the editor of each record kind,
// switching edit mode on and off, leaving it with a completion that runs once, and keeping the
// window frozen until the editor reports its save.
class MainWindowEditMode {
  public:
    // What edit mode needs of the window.
    class Host {
      public:
        virtual ~Host() = default;
        // Freezes the window until the last copy of the answer goes.
        virtual std::shared_ptr<void> blockWindow() = 0;
        // The main window once it is built, else nullptr.
        virtual QWidget* detailPaneWindow() const = 0;
        // The vault's content (lists and detail pane), where the typed value is committed.
        virtual QWidget* editedContent() const = 0;
        virtual QLineEdit* detailPaneSearchField() const = 0;
        // A reload put off while a record was edited runs now.
        virtual void runDeferredReload() = 0;
    };

    // Edit mode as the window drives it, for the editor of one record kind.
    class RecordEditor {
      public:
        virtual ~RecordEditor() = default;
        virtual bool isEditing() const = 0;
        virtual void startEditing() = 0;
        // Leaves edit mode and saves. An editor that reportsSaving() then calls
        // editingViewControllerDidFinishSavingEntry, at once or later, also when the save failed.
        virtual void stopEditing() = 0;
        virtual bool reportsSaving() const = 0;
        // Leaves edit mode, saves, then runs the completion once.
        virtual void endEditingWithCompletion(std::function<void()> completion)
        {
            stopEditing();
            if (completion)
                completion();
        }
        // The record shown; the window clears it when that record is deleted.
        virtual DMEntryPtr entry() const = 0;
        virtual void setEntry(const DMEntryPtr& entry) = 0;
        // Focuses the editor's default control.
        virtual void makeDefaultFirstResponder() {}
    };

    MainWindowEditMode(Host& host, MainWindowDetailPane& pane, MainWindowLists& lists);
    MainWindowEditMode(const MainWindowEditMode&) = delete;
    MainWindowEditMode& operator=(const MainWindowEditMode&) = delete;

    bool isEditing() const { return m_isEditing; }
    void setIsEditing(bool editing) { m_isEditing = editing; }

    // The editor of a record kind (DMEntryType). The entry editor edits every kind for which no
    // other editor was set (nullptr puts it back).
    void setRecordEditor(int recordType, std::unique_ptr<RecordEditor> editor);
    RecordEditor* recordEditor(int recordType);
    // The editor of the record's kind, or the entry editor.
    RecordEditor* editorFor(const DMEntryPtr& entry);

    // Switches edit mode of the selected record (or of the right-clicked one, for a context-menu
    // sender) on or off.
    void editEntry(QObject* sender);
    // Leaves edit mode (saving) and then runs the completion, exactly once, on the main thread.
    void endEditingWithCompletion(std::function<void()> completion);
    // The editor saved after edit mode ended.
    void didFinishSaving();
    // The window goes: saves still unreported thaw it now, while everything they touch exists.
    void dropSavesAwaitingReport() { m_savesAwaitingReport.clear(); }
    // Takes the record just added and shown into edit mode, its first field focused.
    void editNewRecord(const DMEntryPtr& entry);
    // The deleted record leaves every editor that holds it.
    void forgetRecord(const DMEntryPtr& deleted);

    // Commands of the entry editor that work in edit mode only: they enter it first.
    void addFieldOrAttachment();
    void removeFieldOrAttachments();
    // Attachments for the shown entry: edit mode, the Attachments tab and the file panel.
    void addImage();

  private:
    // Keeps the blocking state until the editor's save report arrives.
    void awaitSaveReport(std::shared_ptr<void> operation);
    void commitTypedValue();

    Host& m_host;
    MainWindowDetailPane& m_pane;
    MainWindowLists& m_lists;
    bool m_isEditing = false;
    std::unique_ptr<RecordEditor> m_recordEditors[3];
    std::unique_ptr<RecordEditor> m_entryEditor;
    QList<std::shared_ptr<void>> m_savesAwaitingReport;
    // An editor finishing after edit mode is gone finds this gone too.
    QObject m_context;
};

} // namespace rr
