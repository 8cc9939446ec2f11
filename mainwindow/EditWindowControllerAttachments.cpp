// The main window's side of the entry editor's attachments.
#include "mainwindow/EditWindowController.h"

#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/MainWindowCommandState.h"

namespace rr {

// Fills the state in stages: each early return leaves the later fields exactly as the caller set
// them, so the caller must pass in sensible defaults.
void EditWindowController::attachmentsCommandState(MainWindowCommandState& state) const
{
    const QKEntryViewController* editor = entryViewController();
    if (!editor->isViewLoaded())
        return;
    state.attachmentsTabSelected = editor->attachmentsTabSelected();
    state.attachmentsHaveTargets = !editor->attachments()->indexSetOfAttachmentsToPerformActionOn().isEmpty();
    // Tab selection and targets are reported without focus, while the responder, copy and paste
    // fields are touched only when the attachments view holds it.
    if (!editor->attachmentsViewHasFocus())
        return;
    state.firstResponder = MainWindowCommandState::FirstResponder::AttachmentsView;
    state.attachmentsAllowCopy = editor->attachments()->shouldAllowCopyOnAttachmentsTab();
    state.attachmentsAllowPaste = editor->attachments()->shouldAllowPasteOntoAttachmentsTab();
}

} // namespace rr
