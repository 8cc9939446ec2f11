#pragma once

#include "frameworks/RAViroDezad/DMFileAttachment.h"

class QMenu;

namespace rr {

// What the attachment grid and list ask of the entry editor: they hold no attachments of their
// own and send every command here. A command that is not handled answers false.
class QKAttachmentDelegate {
  public:
    // Double click on one item, or Return on the targets (the selection).
    virtual void showAttachment(const DMFileAttachmentPtr& attachment) = 0;
    virtual void showAttachments() = 0;
    virtual bool didDeleteAttachment(const DMFileAttachmentPtr& attachment) = 0;
    // The Delete key: the targets go, in edit mode only.
    virtual bool removeAttachments() = 0;
    virtual bool copyAttachments() = 0;
    virtual bool attemptedToPasteOnAttachmentsTab() = 0;
    virtual bool shouldAllowCopyOnAttachmentsTab() const = 0;
    virtual bool shouldAllowPasteOntoAttachmentsTab() const = 0;
    // The attachments context menu, asked for once the clicked position is set; nullptr offers none.
    virtual QMenu* attachmentsContextMenu() = 0;

  protected:
    ~QKAttachmentDelegate() = default;
};

} // namespace rr
