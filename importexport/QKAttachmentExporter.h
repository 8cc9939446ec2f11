#pragma once

#include "frameworks/CoreRurureru/QVAuthorizationResult.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "platform/foundation/Error.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace rr {

inline const QString AttachmentExporterErrorDomain = QStringLiteral("AttachmentExporterErrorDomain");

// Writes attachments of an entry into a folder the user picks, after the master password was
// given again. Each file is written whole (mode 0600) under a name made safe from the vault's
// text, never outside that folder and never over a file already there.
class QKAttachmentExporter {
  public:
    // success false always comes with an error; true also when the user cancelled the
    // authentication or the panel, or there was nothing to export. At most once, on the main thread.
    using Result = std::function<void(bool success, const Error& error)>;
    using ChallengeCompletion = std::function<void(const QVAuthorizationResult& result)>;
    // The application's authorization challenge, run on the window.
    using Challenge =
        std::function<void(QWidget* window, const QString& textPrompt, ChallengeCompletion completion)>;

    static void exportAttachment(const DMFileAttachmentPtr& attachment, QWidget* window,
                                 const Challenge& challenge, Result result);
    static void exportAttachments(const QList<DMFileAttachmentPtr>& attachments, QWidget* window,
                                  const Challenge& challenge, Result result);

    // The writes into a chosen folder, in order; the first that fails stops the export and is
    // answered (the files before it stay). A null error when all were written.
    static Error writeAttachments(const QList<DMFileAttachmentPtr>& attachments, const QString& folder);

    // Hands the attachment's contents, read from the vault, to write; contents this read are
    // forgotten again afterwards, so that an export of many holds one at a time. An empty
    // attachment is empty contents. False when they cannot be read or write fails.
    static bool writeContents(DMFileAttachment& attachment,
                              const std::function<bool(const QByteArray& contents)>& write);
};

} // namespace rr
