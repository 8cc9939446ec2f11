/*
 * Holds a package folder as a map from file name to member, where a member is either bytes in
 * memory or the absolute path of a file. Reading a folder only lists it; the file behind a path is
 * opened when its contents are asked for or when the package is written, so it must still exist
 * then. Writing goes member by member, each replaced atomically on its own. Errors carry code 1
 * for reading and 2 for writing.
 */
#include "platform/ui/FileWrapper.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace rr {

namespace {
const QString Domain = QStringLiteral("rurureru.filewrapper");

// Answers false so that a bool method can return the call directly; methods that return an
// optional call it and then return nullopt themselves.
bool fail(Error* error, int code, const QString& description, const QString& reason)
{
    if (error)
        *error = Error(Domain, code, description, reason);
    return false;
}

// Copies through a temporary file in the target's folder, so a failure leaves no partial file.
bool copyAtomically(const QString& from, const QString& to, Error* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, 2, L("Unable to save document"), L("Could not read %1").arg(from));
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return fail(error, 2, L("Unable to save document"), L("Could not write %1").arg(to));
    // Done before the first byte goes in, and replaces any permissions taken over from an existing
    // target.
    target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    while (!source.atEnd()) {
        // At most 1 MiB (1 << 20 bytes) is in memory at a time, however large the file.
        const QByteArray chunk = source.read(1 << 20);
        // After a failed read atEnd() may stay false, so without this break the loop could run
        // forever. The check after the loop reports the error.
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError)
            break;
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return fail(error, 2, L("Unable to save document"), L("Could not write %1").arg(to));
        }
    }
    // The read error is tested first, so a half-read source never reaches commit(); the temporary
    // file is then discarded with the QSaveFile.
    if (source.error() != QFileDevice::NoError || !target.commit())
        return fail(error, 2, L("Unable to save document"), L("Could not write %1").arg(to));
    // The commit renames a file, which is a change to the folder, so the folder is synced after
    // it.
    AtomicFile::syncDirectory(QFileInfo(to).path());
    return true;
}
} // namespace

bool FileWrapper::isValidName(const QString& name)
{
    // The name is later joined to a folder path, where a slash or ".." would lead out of the
    // folder and a null character would cut the path short.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

std::optional<FileWrapper> FileWrapper::readDirectory(const QString& folder, Error* error)
{
    const QFileInfo info(folder);
    // isDir() follows links, so a link to a folder needs its own test.
    if (!info.isDir() || info.isSymLink()) {
        fail(error, 1, L("Unable to read file"), L("%1 is not a folder.").arg(folder));
        return std::nullopt;
    }
    const QDir dir(folder);
    if (!dir.isReadable()) {
        fail(error, 1, L("Unable to read file"), L("The folder %1 cannot be read.").arg(folder));
        return std::nullopt;
    }
    FileWrapper wrapper;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The System filter also lets in entries such as pipes and broken links; they are dropped
        // here.
        if (entry.isSymLink() || !entry.isFile())
            continue;
        wrapper.m_members.insert(entry.fileName(), {std::nullopt, entry.absoluteFilePath()});
    }
    return wrapper;
}

std::optional<QByteArray> FileWrapper::contents(const QString& name, Error* error) const
{
    const auto it = m_members.find(name);
    if (it == m_members.end()) {
        fail(error, 1, L("Unable to read file"), L("The package has no member %1.").arg(name));
        return std::nullopt;
    }
    // Tests whether bytes are held, not whether there are any: an empty member added in memory
    // answers an empty array and opens no file.
    if (it->contents)
        return it->contents;
    QFile file(it->path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, 1, L("Unable to read file"), L("Could not read %1").arg(it->path));
        return std::nullopt;
    }
    // Nothing is cached, so each call reads the file as it is at that moment.
    return file.readAll();
}

QString FileWrapper::sourcePath(const QString& name) const
{
    // An unknown name yields a default member, so it answers an empty path just like a member held
    // in memory.
    return m_members.value(name).path;
}

bool FileWrapper::addRegularFile(const QString& name, const QByteArray& contents)
{
    if (!isValidName(name))
        return false;
    m_members.insert(name, {contents, QString()});
    return true;
}

bool FileWrapper::addFileWithPath(const QString& name, const QString& path)
{
    if (!isValidName(name) || !QFileInfo(path).isFile())
        return false;
    m_members.insert(name, {std::nullopt, QFileInfo(path).absoluteFilePath()});
    return true;
}

bool FileWrapper::writeToDirectory(const QString& folder, Error* error) const
{
    const QFileInfo info(folder);
    if (info.exists() && (!info.isDir() || info.isSymLink()))
        return fail(error, 2, L("Unable to save document"), L("%1 is not a folder.").arg(folder));
    if (!info.exists() && !Paths::ensureDirectory(folder))
        return fail(error, 2, L("Unable to save document"), L("Could not create the folder %1").arg(folder));
    // Stops at the first failure. Members already written stay in the folder, so only the single
    // files are atomic, not the package as a whole.
    for (auto it = m_members.begin(); it != m_members.end(); ++it) {
        const QString target = QDir(folder).absoluteFilePath(it.key());
        if (it->contents) {
            if (!AtomicFile::write(target, *it->contents, error))
                return false;
            continue;
        }
        const QString source = QFileInfo(it->path).canonicalFilePath();
        // Saving a package over itself skips the copy. canonicalFilePath() is empty for a file
        // that does not exist; without the isEmpty() test a missing source and a missing target
        // would compare equal and the loss would pass as success.
        if (!source.isEmpty() && source == QFileInfo(target).canonicalFilePath())
            continue;
        if (!copyAtomically(it->path, target, error))
            return false;
    }
    return true;
}

} // namespace rr
