/*
 * Exports attachments in three steps: the caller's challenge, a folder panel, then one file after
 * another. exportAttachments runs the first two and passes the chosen folder to writeAttachments,
 * which gets each attachment's bytes through writeContents and stops at the first failure. Giving
 * up at either prompt is answered as success with a null error, so only a failed write reaches the
 * caller as an error.
 */
#include "importexport/QKAttachmentExporter.h"

#include "importexport/ExportNames.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Panels.h"

#include <QDir>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace rr {

namespace {

Error writeFailure(const QString& fileName)
{
    return Error(AttachmentExporterErrorDomain, 1, L("Error when writing data from %1").arg(fileName),
                 L("Failed to write attachment data to file"));
}

QString chooseFolder(QWidget* window)
{
    Panels::Options options;
    options.title = L("Export to File");
    options.message = L("WARNING: This data will be saved unencrypted when exported!");
    options.prompt = L("Export");
    options.directory = QDir::homePath();
    options.canCreateDirectories = true;
    const QStringList paths = Panels::run(Panels::Kind::ChooseFolder, options, window);
    // value(0) gives an empty string when the panel returns no path, which exportAttachments takes
    // as a cancel.
    return paths.value(0);
}

} // namespace

void QKAttachmentExporter::exportAttachment(const DMFileAttachmentPtr& attachment, QWidget* window,
                                            const Challenge& challenge, Result result)
{
    exportAttachments(QList<DMFileAttachmentPtr>{attachment}, window, challenge, std::move(result));
}

void QKAttachmentExporter::exportAttachments(const QList<DMFileAttachmentPtr>& attachments, QWidget* window,
                                             const Challenge& challenge, Result result)
{
    auto answer = [result](bool success, const Error& error) {
        if (result)
            result(success, error);
    };
    if (!challenge) {
        // Without the application's challenge nothing may leave the vault.
        answer(true, {});
        return;
    }
    // The window can be destroyed while the challenge is open; the QPointer then turns null
    // instead of dangling, and chooseFolder gets a null window.
    QPointer<QWidget> parent(window);
    challenge(window, L("You must authenticate to export attachments"),
              [parent, attachments, answer](const QVAuthorizationResult& authorization) {
                  // The status is copied out because the inner lambda can outlive the
                  // authorization reference.
                  Dispatch::main([parent, attachments, answer, status = authorization.status()] {
                      QList<DMFileAttachmentPtr> chosen = attachments;
                      // Nulls go first, so that a list of null pointers alone counts as nothing to
                      // export and no panel opens.
                      chosen.removeAll(nullptr);
                      if (status != QVAuthorizationResult::Success || chosen.isEmpty()) {
                          answer(true, {});
                          return;
                      }
                      const QString folder = chooseFolder(parent.data());
                      if (folder.isEmpty()) {
                          answer(true, {});
                          return;
                      }
                      const Error error = writeAttachments(chosen, folder);
                      answer(error.isNull(), error);
                  });
              });
}

Error QKAttachmentExporter::writeAttachments(const QList<DMFileAttachmentPtr>& attachments,
                                             const QString& folder)
{
    const QDir target(folder);
    // Whatever is there already, dangling links included, is never replaced.
    const QStringList present =
        target.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QSet<QString> taken(present.begin(), present.end());
    for (const DMFileAttachmentPtr& attachment : attachments) {
        if (!attachment)
            continue;
        const QString fileName =
            uniqueName(taken, safePathComponent(attachment->filename(), L("Attachment")), true);
        // Filled in by AtomicFile::write. An attachment that cannot be read never gets that far
        // and leaves it null, so the bool from writeContents decides about failure, not this
        // error.
        Error written;
        if (!writeContents(*attachment, [&](const QByteArray& contents) {
                return AtomicFile::write(target.filePath(fileName), contents, &written);
            })) {
            QVLog(QStringLiteral("Attachment export stopped at %1: %2")
                      .arg(fileName, written.localizedDescription()));
            return writeFailure(fileName);
        }
    }
    return {};
}

bool QKAttachmentExporter::writeContents(DMFileAttachment& attachment,
                                         const std::function<bool(const QByteArray& contents)>& write)
{
    // Contents a viewer holds stay with it.
    const bool wasLoaded = attachment.hasLoadedBinaryData();
    attachment.loadBinaryData();
    // Nothing read for an attachment listed with a size: its contents are gone or damaged.
    const bool readable =
        attachment.hasLoadedBinaryData() && !(attachment.data().isEmpty() && attachment.size() > 0);
    // An unreadable attachment never reaches write, so no empty file is made in its place. With
    // size 2048 and no data, readable is false and the result is false; with size 0 and no data,
    // write gets empty contents and its answer is the result.
    const bool written = readable && write(attachment.data());
    if (!wasLoaded)
        attachment.releaseBinaryData();
    return written;
}

} // namespace rr
