#pragma once

#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <functional>

class QWidget;

namespace rr {

// What the attachments of the entry editor ask of the window above it.
class QKAttachmentServices {
  public:
    virtual ~QKAttachmentServices() = default;
    // After the master password was given again, into a folder the user picks. success false
    // comes with the error to show; a cancel is a success. At most once, on the main thread.
    using ExportResult = std::function<void(bool success, const Error& error)>;
    virtual void exportAttachments(const QList<DMFileAttachmentPtr>& attachments, QWidget* window,
                                   ExportResult result) = 0;
    // A window for each, each one title bar lower and to the right of the one before.
    virtual void showAttachments(const QList<DMFileAttachmentPtr>& attachments) = 0;
    virtual void presentAlertForError(const Error& error, QWidget* window) = 0;
};

} // namespace rr
