// The main window's side of the entry editor's attachments.
#include "mainwindow/EditWindowController.h"

#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "mainwindow/MainWindowCommandState.h"

namespace rr {

void EditWindowController::addImage()
{
    if (!m_selectedEntry || m_selectedEntry->type() != DMEntryTypeEntry)
        return;
    if (!m_entryViewController->isEditing())
        editEntry();
    if (!m_entryViewController->isEditing())
        return;
    m_entryViewController->selectTab(QKEntryViewController::AttachmentsTab);
    m_entryViewController->addAttachmentsOnAttachmentsTab();
}

void EditWindowController::attachmentsCommandState(MainWindowCommandState& state) const
{
    if (!m_entryViewController->isViewLoaded())
        return;
    state.attachmentsTabSelected = m_entryViewController->attachmentsTabSelected();
    state.attachmentsHaveTargets =
        !m_entryViewController->attachments()->indexSetOfAttachmentsToPerformActionOn().isEmpty();
    if (!m_entryViewController->attachmentsViewHasFocus())
        return;
    state.firstResponder = MainWindowCommandState::FirstResponder::AttachmentsView;
    state.attachmentsAllowCopy = m_entryViewController->attachments()->shouldAllowCopyOnAttachmentsTab();
    state.attachmentsAllowPaste = m_entryViewController->attachments()->shouldAllowPasteOntoAttachmentsTab();
}

} // namespace rr
