/*
 * Keeps a remote file store in an ordinary directory, where each name is a file in the shards
 * folder. setFolder has to come first, because path() builds file paths from m_shards. putIfAbsent
 * writes a scratch file and places it without replacing, so two devices cannot both take one name;
 * remove moves a file to a scratch name before checking it, and recover clears scratch files left
 * behind. The revisions made by describe link list, putIfAbsent, touch and remove. Failures come
 * back as false or nullopt, with the details in an optional Error.
 */
#include "sync/QVLocalFolderStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace rr {

namespace {
// Scratch files of a run that stopped; a running one renames or removes its own within seconds.
constexpr qint64 kScratchStaleSeconds = 600;

Error fileError(const QString& description, const QString& path, int error)
{
    return Error(QStringLiteral("NSCocoaErrorDomain"), error, description,
                 QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                              QString::fromLocal8Bit(std::strerror(error))));
}

// Returns false in either case, so a bool method can report and leave in one statement. error may
// be null; then no Error is built.
bool fail(Error* error, const QString& description, const QString& path, int code)
{
    if (error)
        *error = fileError(description, path, code);
    return false;
}

QVRemoteFile describe(const QString& name, const struct stat& info)
{
    QVRemoteFile file;
    file.name = name;
    file.size = info.st_size;
    file.modified =
        QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    // Nanoseconds go in without leading zeros: inode 42 modified at 7 s and 5 ns gives 42:7.5.
    // Treat the text as a token to compare for equality, not as a time to parse or sort.
    file.revision = QStringLiteral("%1:%2.%3")
                        .arg(info.st_ino)
                        .arg(info.st_mtim.tv_sec)
                        .arg(info.st_mtim.tv_nsec)
                        .toLatin1();
    return file;
}

void alreadyExists(const QString& name, Error* error)
{
    if (error)
        *error = Error(QVRemoteFileStore::ErrorDomain, QVRemoteFileStore::ErrorAlreadyExists,
                       L("The file already exists"), name);
}

// A new file at path, made exclusively and written in full; described under name.
std::optional<QVRemoteFile> createWith(const QString& name, const QString& path, const QByteArray& contents,
                                       Error* error)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_EXCL fails with EEXIST when the name is there, even as a dangling link, so an existing
    // file is not truncated.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int code = errno;
        if (code == EEXIST)
            alreadyExists(name, error);
        else
            fail(error, L("The file could not be copied"), path, code);
        return std::nullopt;
    }
    bool written = ::write(fd, contents.constData(), size_t(contents.size())) == contents.size();
    // fsync stands first so that it runs even after a failed write, and the second operand keeps
    // that failure. For a staged file the data is synced before it gets its final name.
    written = ::fsync(fd) == 0 && written;
    const int code = errno;
    struct stat info {};
    written = ::fstat(fd, &info) == 0 && written;
    ::close(fd);
    if (!written) {
        ::unlink(encoded.constData());
        // A short write sets no errno, and a zero would read as success in the Error, so EIO takes
        // its place.
        fail(error, L("The file could not be copied"), path, code ? code : EIO);
        return std::nullopt;
    }
    return describe(name, info);
}

std::optional<QVRemoteFile> describePath(const QString& name, const QString& path)
{
    struct stat info {};
    // lstat describes a symbolic link itself, not its target, so a dangling link still has a
    // revision.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return describe(name, info);
}
} // namespace

QVLocalFolderStore::QVLocalFolderStore()
    : m_link([](const char* from, const char* to) { return ::link(from, to); })
{
}

void QVLocalFolderStore::setFolder(const QString& chosenFolder, const QString& shardsFolder)
{
    m_chosen = chosenFolder;
    m_shards = shardsFolder;
}

// The canonical path resolves links, so one folder reached by two spellings has one identifier. It
// is empty while the folder does not exist; then the chosen path, cleaned, is used instead.
QString QVLocalFolderStore::identifier() const
{
    const QString canonical = QFileInfo(m_chosen).canonicalFilePath();
    return QStringLiteral("folder:") + (canonical.isEmpty() ? QDir::cleanPath(m_chosen) : canonical);
}

QString QVLocalFolderStore::path(const QString& name) const
{
    return QDir(m_shards).filePath(name);
}

QString QVLocalFolderStore::location(const QString& name) const
{
    return path(name);
}

bool QVLocalFolderStore::isUsable(Error* error) const
{
    // An empty or relative path would put the lock and the files into the working directory.
    if (!m_chosen.isEmpty() && QDir::isAbsolutePath(m_chosen))
        return true;
    if (error)
        *error = Error(QStringLiteral("NSCocoaErrorDomain"), ENOENT, L("No sync folder chosen"),
                       L("Choose the folder to sync through in Preferences, then retry"));
    return false;
}

// For x and part this gives .x.<uuid>.part in the shards folder itself, so placing it stays within
// one directory. The leading dot and the ending have to match the patterns recover searches for,
// or leftovers would stay forever.
QString QVLocalFolderStore::scratchPath(const QString& name, const char* kind) const
{
    return path(QStringLiteral(".%1.%2.%3")
                    .arg(name, QUuid::createUuid().toString(QUuid::WithoutBraces), QLatin1String(kind)));
}

int QVLocalFolderStore::placeNoReplace(const QByteArray& from, const QByteArray& to)
{
    // link refuses a taken name in one atomic step, which a check followed by a plain rename could
    // not do. Both names then share one inode, so dropping the old one changes neither inode nor
    // modification time.
    if (m_link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    // errno is read right after m_link, so a function given to setLinkCall has to set it as
    // link(2) does.
    if (errno == EEXIST)
        return EEXIST;
    // File systems without hard links (FAT, exFAT, many network and FUSE folders) still rename.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

bool QVLocalFolderStore::hasFolder(std::stop_token cancel)
{
    (void)cancel;
    return QFileInfo(m_shards).isDir();
}

bool QVLocalFolderStore::ensureFolder(std::stop_token cancel, Error* error)
{
    (void)cancel;
    // mkpath also succeeds for a folder that exists, so this can be called repeatedly. On failure,
    // EEXIST means something holds the path and EACCES that nothing does.
    if (QDir().mkpath(m_shards) && QFileInfo(m_shards).isDir())
        return true;
    return fail(error, L("Unable to create the sync folder"), m_shards,
                QFileInfo::exists(m_shards) ? EEXIST : EACCES);
}

void QVLocalFolderStore::recover(std::stop_token cancel)
{
    (void)cancel;
    // A replacement interrupted before the new file was in place: the previous one comes back.
    const QDir shards(m_shards);
    for (const QString& temp : shards.entryList({QStringLiteral("*.temp")}, QDir::Files | QDir::Hidden)) {
        const QString original = shards.filePath(temp.chopped(5));
        if (!QFile::exists(original))
            AtomicFile::replace(shards.filePath(temp), original);
    }
    // What a killed run left while staging or removing a file; another device's is young.
    const QDateTime stale = QDateTime::currentDateTime().addSecs(-kScratchStaleSeconds);
    // The limit is 600 seconds: a scratch file last modified 11 minutes ago is removed, one of 9
    // minutes stays, because its writer may still be about to place it.
    for (const QFileInfo& scratch : shards.entryInfoList(
             {QStringLiteral(".*.part"), QStringLiteral(".*.gone")}, QDir::Files | QDir::Hidden))
        if (scratch.lastModified() < stale)
            QFile::remove(scratch.filePath());
}

std::optional<QList<QVRemoteFile>> QVLocalFolderStore::list(QDateTime* storeNow, std::stop_token cancel,
                                                            Error* error)
{
    (void)cancel;
    if (storeNow)
        *storeNow = QDateTime::currentDateTime();
    const QDir shards(m_shards);
    if (!QFileInfo(m_shards).isDir()) {
        fail(error, L("The folder could not be read"), m_shards, ENOENT);
        return std::nullopt;
    }
    QList<QVRemoteFile> files;
    // Subfolders, hidden files and scratch files are listed too, so callers have to pick by name.
    // An entry that vanishes before its lstat is left out and does not fail the list.
    for (const QString& name :
         shards.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (const std::optional<QVRemoteFile> file = describePath(name, shards.filePath(name)))
            files.append(*file);
    return files;
}

std::optional<QByteArray> QVLocalFolderStore::get(const QString& name, qint64 maxBytes,
                                                  std::stop_token cancel, Error* error)
{
    (void)cancel;
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, L("The file could not be copied"), file.fileName(), errno ? errno : ENOENT);
        return std::nullopt;
    }
    const qint64 size = file.size();
    QByteArray contents;
    // Never more than the file held when it was measured, nor more than the caller takes.
    if (maxBytes < 0 || size <= maxBytes)
        contents = file.read(size + 1);
    // The read asks for one byte more than measured: a file measured at 100 bytes that yields 101
    // has grown and is refused. With maxBytes 50 the same file is refused unread; a negative
    // maxBytes sets no limit.
    if ((maxBytes >= 0 && size > maxBytes) || contents.size() > size) {
        if (error)
            *error = Error(ErrorDomain, ErrorTooLarge, L("The file could not be copied"),
                           L("%1 is larger than expected").arg(name));
        return std::nullopt;
    }
    return contents;
}

bool QVLocalFolderStore::download(const QString& name, qint64 maxBytes, const QString& localPath,
                                  std::stop_token cancel, Error* error)
{
    QFile source(path(name));
    if (!source.open(QIODevice::ReadOnly))
        return fail(error, L("The file could not be copied"), source.fileName(), errno ? errno : ENOENT);
    // One below the largest qint64, because the loop computes limit - copied + 1, which would
    // otherwise overflow on the first round.
    const qint64 limit = maxBytes >= 0 ? maxBytes : std::numeric_limits<qint64>::max() - 1;
    const auto tooLarge = [&] {
        if (error)
            *error = Error(ErrorDomain, ErrorTooLarge, L("The file could not be copied"),
                           L("%1 is larger than expected").arg(name));
        return false;
    };
    if (source.size() > limit)
        return tooLarge();
    // Copied piece by piece: a large change set never sits in memory here, and a cancel ends
    // the copy between two pieces.
    QFile destination(localPath);
    if (!destination.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !destination.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(error, L("The file could not be copied"), localPath, EACCES);
    constexpr qint64 kPiece = 1024 * 1024;
    qint64 copied = 0;
    while (!source.atEnd()) {
        // Reads at most one byte past the limit: with a limit of 10 the first read asks for 11,
        // and an eleventh byte pushes copied over it. This catches a file that grew after the size
        // check.
        const QByteArray piece = source.read(std::min(kPiece, limit - copied + 1));
        copied += piece.size();
        // An empty piece before the end means that reading failed; going on could loop without
        // progress.
        const bool failed = cancel.stop_requested() || piece.isEmpty() || copied > limit ||
                            destination.write(piece) != piece.size();
        if (failed) {
            destination.remove();
            if (copied > limit)
                return tooLarge();
            return fail(error, L("The file could not be copied"), localPath,
                        cancel.stop_requested() ? ECANCELED : EIO);
        }
    }
    return destination.flush() || fail(error, L("The file could not be copied"), localPath, EIO);
}

std::optional<QVRemoteFile> QVLocalFolderStore::putIfAbsent(const QString& name, const QByteArray& contents,
                                                            std::stop_token cancel, Error* error,
                                                            const Staged& staged)
{
    (void)cancel;
    // Written in full under a private name first: the file appears whole, and its revision
    // (inode and modification time, which placing keeps) is known before it appears.
    const QString staging = scratchPath(name, "part");
    const QByteArray encoded = QFile::encodeName(staging);
    std::optional<QVRemoteFile> file = createWith(name, staging, contents, error);
    if (!file)
        return std::nullopt;
    if (staged)
        staged(file->revision);
    const QString target = path(name);
    const int code = placeNoReplace(encoded, QFile::encodeName(target));
    if (code == 0) {
        AtomicFile::syncDirectory(m_shards);
        return file;
    }
    ::unlink(encoded.constData());
    // These codes say that the operation is not supported here, for example EINVAL from renameat2
    // on a file system without RENAME_NOREPLACE. A taken name is not among them.
    if (code == EINVAL || code == ENOSYS || code == EPERM || code == ENOTSUP) {
        // The last resort where a folder can neither link nor rename without replacing: creating
        // the file exclusively still lets only one device take the name.
        file = createWith(name, target, contents, error);
        // This file has an inode of its own, so the revision told earlier no longer applies.
        // staged runs a second time, now after the name has become visible.
        if (file && staged)
            staged(file->revision);
        return file;
    }
    if (code == EEXIST)
        alreadyExists(name, error);
    else
        fail(error, L("The file could not be copied"), target, code);
    return std::nullopt;
}

bool QVLocalFolderStore::replaceFile(const QString& path, const QByteArray& contents, Error* error)
{
    // The new file is written in full beside the old one and renamed over it: no hard link is
    // needed, and the name never goes missing in between.
    return AtomicFile::write(path, contents, error);
}

bool QVLocalFolderStore::replace(const QString& name, const QByteArray& contents, std::stop_token cancel,
                                 Error* error)
{
    (void)cancel;
    return replaceFile(path(name), contents, error);
}

std::optional<QVRemoteFile> QVLocalFolderStore::touch(const QString& name, std::stop_token cancel,
                                                      Error* error, const Staged& staged)
{
    (void)cancel;
    const QString target = path(name);
    const QByteArray encoded = QFile::encodeName(target);
    struct stat info {};
    timespec now{};
    if (::stat(encoded.constData(), &info) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        fail(error, L("The file could not be updated"), target, errno);
        return std::nullopt;
    }
    // The revision it will have is told before it has it.
    info.st_mtim = now;
    const QVRemoteFile touched = describe(name, info);
    if (staged)
        staged(touched.revision);
    // The same reading of the clock goes into the revision and the file; a second reading would
    // make them differ.
    const timespec times[2] = {now, now};
    if (::utimensat(AT_FDCWD, encoded.constData(), times, 0) != 0) {
        fail(error, L("The file could not be updated"), target, errno);
        return std::nullopt;
    }
    return touched;
}

bool QVLocalFolderStore::remove(const QString& name, std::stop_token cancel, Error* error,
                                const QByteArray& revision)
{
    (void)cancel;
    const QString target = path(name);
    const QFileInfo info(target);
    // isDir follows links, so a link to a folder is kept out of this branch: below, the link
    // itself goes and its target keeps its contents. A real folder is removed without comparing
    // revision.
    if (info.isDir() && !info.isSymLink()) {
        if (QDir(target).removeRecursively())
            return true;
        return fail(error, L("The file could not be removed"), target, EACCES);
    }
    if (revision.isEmpty()) {
        if (::unlink(QFile::encodeName(target).constData()) == 0)
            return true;
        return fail(error, L("The file could not be removed"), target, errno);
    }
    // Moved aside first, then checked: a file made again under the name after the caller looked
    // is never the one removed.
    const QByteArray aside = QFile::encodeName(scratchPath(name, "gone"));
    if (::rename(QFile::encodeName(target).constData(), aside.constData()) != 0)
        return fail(error, L("The file could not be removed"), target, errno);
    // A rename keeps inode and modification time, so the revision can still be compared under the
    // scratch name. Should that file be gone, revisionOf gives an empty value, which cannot equal
    // the non-empty revision.
    if (revisionOf(QFile::decodeName(aside)) == revision) {
        ::unlink(aside.constData());
        return true;
    }
    // A different file from the one the caller saw: it goes back without replacing a newer one,
    // and the caller gets ESTALE.
    if (placeNoReplace(aside, QFile::encodeName(target)) != 0)
        ::unlink(aside.constData()); // yet another took the name meanwhile
    return fail(error, L("The file could not be removed"), target, ESTALE);
}

QByteArray QVLocalFolderStore::revisionOf(const QString& path)
{
    const std::optional<QVRemoteFile> file = describePath(QFileInfo(path).fileName(), path);
    return file ? file->revision : QByteArray();
}

} // namespace rr
