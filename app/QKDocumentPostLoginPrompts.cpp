// What the main window asks of the document after an interactive login: its prompts and the
// requests held while locked.
#include "app/QKDocument.h"

#include "app/AppDelegate.h"
#include "app/QKBundleInfo.h"
#include "app/QKPostLoginPrompts.h"
#include "app/QKReleaseNotesWindowController.h"
#include "mainwindow/EditWindowController.h"

namespace rr {

void QKDocument::postLoginInteractiveUpgrades(EditWindowController* controller)
{
    AppDelegate* delegate = AppDelegate::shared();
    QKPostLoginPrompts prompts(controller, delegate);
    prompts.setBuildNumber(QKBundleInfo::buildNumber());
    QPointer<QKDocument> self(this);
    // The document is held weakly: if it is gone when the notes are asked for, nothing is shown.
    prompts.setShowReleaseNotes([self] {
        if (self)
            self->showReleaseNotesWindow();
    });
    // The build number and the release notes callback must be set before this call. A held
    // open-file request is answered after it returns; an empty URL means none is held.
    prompts._postLoginInteractiveUpgrades();
    if (delegate && !delegate->openFileRequestURL().isEmpty())
        delegate->respondToOpenFileRequest();
}

void QKDocument::showReleaseNotesWindow()
{
    // Created once, registered among the document's window controllers and reused for later
    // requests.
    if (!m_releaseNotesWindowController) {
        auto* controller = new QKReleaseNotesWindowController(this);
        addWindowController(controller);
        m_releaseNotesWindowController = controller;
    }
    // Without a main window controller, null is passed as the window.
    EditWindowController* main = editWindowController();
    static_cast<QKReleaseNotesWindowController*>(m_releaseNotesWindowController.data())
        ->showReleaseNotesWindow(main ? main->window() : nullptr);
}

void QKDocument::deleteRollbackDatabaseInOldLocationIfPresent()
{
    // The path to look in comes from the delegate, so without one nothing is deleted.
    if (const AppDelegate* delegate = AppDelegate::shared())
        QKPostLoginPrompts::_deleteRollbackDatabaseInOldLocationIfPresent(delegate->documentPath());
}

} // namespace rr
