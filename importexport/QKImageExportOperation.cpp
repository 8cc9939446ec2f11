/*
 * Builds a zip of attachments in a staging folder and copies it to the export target as the last
 * step. Each attachment goes from the vault to a numbered staging file, then into the archive
 * under its category and entry folder. libzip reads the staged files only when the archive is
 * closed, so they must stay in place until close has returned. A failure is thrown and reaches the
 * delegate through writeAndReport, after the archive handle and the staging folder have been
 * cleaned up.
 */
#include "importexport/QKImageExportOperation.h"

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "importexport/ExportFile.h"
#include "importexport/ExportNames.h"
#include "importexport/QKAttachmentExporter.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <zip.h>

namespace rr {

namespace {

const QString kExceptionName = QStringLiteral("ImageExportFailed");

[[noreturn]] void fail(const QString& reason)
{
    throw NamedException(kExceptionName, reason);
}

// Destroying an archive that was not closed discards it, so an exception on the way leaves no
// half-written zip.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The staged tree, member by member, into an archive in the staging folder.
class ArchiveWriter {
  public:
    explicit ArchiveWriter(const QString& path)
    {
        int code = 0;
        m_archive.reset(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
        if (!m_archive)
            fail(L("The archive could not be created"));
    }

    void addFolder(const QString& member)
    {
        if (zip_dir_add(m_archive.get(), member.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0)
            fail(L("The folder %1 could not be added to the archive").arg(member));
    }

    void addFile(const QString& member, const QString& stagedPath)
    {
        zip_source_t* source =
            zip_source_file(m_archive.get(), QFile::encodeName(stagedPath).constData(), 0, -1);
        if (!source ||
            zip_file_add(m_archive.get(), member.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it still
            // belongs to the caller and must be freed here.
            if (source)
                zip_source_free(source);
            fail(L("The file %1 could not be added to the archive").arg(member));
        }
    }

    void close()
    {
        // zip_close frees the handle only on success. On failure the handle stays valid, so its
        // error text can be read and ZipCloser discards it later; on success it is released,
        // because a discard would free it twice.
        if (zip_close(m_archive.get()) != 0)
            fail(L("The archive could not be written: %1")
                     .arg(QString::fromUtf8(zip_error_strerror(zip_get_error(m_archive.get())))));
        (void)m_archive.release();
    }

  private:
    std::unique_ptr<zip_t, ZipCloser> m_archive;
};

void copyInto(ExportFile& target, const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        fail(L("The archive could not be read back"));
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        // atEnd was false, so an empty read means an error; without this check the loop might
        // never end. A 2.5 MiB archive is read as 1, 1 and 0.5 MiB.
        if (chunk.isEmpty())
            fail(L("The archive could not be read back"));
        target.write(chunk);
    }
}

} // namespace

QString QKImageExportOperation::operationName() const
{
    switch (type()) {
    case ExportFavorites:
        return L("Export Favorites Images");
    case ExportSelectedEntries:
        return L("Export Selected Entries Images");
    default:
        return L("Export All Images");
    }
}

void QKImageExportOperation::main()
{
    // No start is reported and no statistics are posted for the archive.
    writeAndReport([this] { writeArchive(); }, kExceptionName);
}

void QKImageExportOperation::writeArchive()
{
    // Ordered by category and name, as every export is.
    const QList<DMEntryPtr> records = recordsToExport();

    // Readable by this user only; removed with everything in it when this function ends.
    QTemporaryDir staging(QDir::tempPath() + QStringLiteral("/rurureru-images-XXXXXX"));
    if (!staging.isValid())
        fail(L("A temporary folder for the export could not be made"));
    const QString root = RootFolderName;
    // Declared after staging so that it is destroyed first, while the folder its sources point
    // into still exists.
    ArchiveWriter archive(staging.filePath(QStringLiteral("archive.zip")));
    archive.addFolder(root + u'/');

    QSet<QString> categoryFolders;
    QHash<QString, QSet<QString>> entryFolders; // by category folder
    QHash<QString, QString> categoryFolderOf;   // category key -> folder
    int written = 0;
    int staged = 0;
    for (const DMEntryPtr& entry : records) {
        entry->loadAssociations();
        if (entry->attachments().isEmpty())
            continue;
        const DMCategoryPtr category = entry->category();
        const QString categoryKey = category ? category->key() : QString();
        // Looked up by key and not by name, so two categories both called Web each ask uniqueName
        // for a folder. Entries without a category share the empty key and so one folder.
        QString categoryFolder = categoryFolderOf.value(categoryKey);
        if (categoryFolder.isEmpty()) {
            const QString name = category ? category->name() : QString();
            categoryFolder =
                uniqueName(categoryFolders, safePathComponent(name, L("Untitled Category")), false);
            categoryFolderOf.insert(categoryKey, categoryFolder);
            archive.addFolder(root + u'/' + categoryFolder + u'/');
        }
        const QString entryFolder = uniqueName(entryFolders[categoryFolder],
                                               safePathComponent(entry->name(), L("Untitled Entry")), false);
        const QString folder = root + u'/' + categoryFolder + u'/' + entryFolder + u'/';
        archive.addFolder(folder);

        QSet<QString> files;
        for (const DMFileAttachmentPtr& attachment : entry->attachments()) {
            const QString fileName =
                uniqueName(files, safePathComponent(attachment->filename(), L("Attachment")), true);
            // Staged under a number: the archive takes its member name, the disk never sees it.
            const QString stagedPath = staging.filePath(QString::number(++staged));
            if (!QKAttachmentExporter::writeContents(*attachment, [&](const QByteArray& contents) {
                    QFile file(stagedPath);
                    // The length check catches a short write, and flush brings out an error, such
                    // as a full disk, that Qt's buffer could otherwise hide until the file closes.
                    // Empty contents pass, as 0 bytes written equals size 0.
                    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() &&
                           file.flush();
                }))
                fail(L("Error when writing data from %1").arg(fileName));
            archive.addFile(folder + fileName, stagedPath);
            ++written;
        }
    }
    // Thrown before the ExportFile for the target is constructed, so an export that finds nothing
    // does not touch the target.
    if (written == 0)
        throw NamedException(kExceptionName, L("Rurureru found no images associated with the entries"));
    archive.close();

    ExportFile target(exportURL().toLocalFile());
    copyInto(target, staging.filePath(QStringLiteral("archive.zip")));
    target.commit();
}

} // namespace rr
