/*
 * Saves a file through a hidden sibling, so that whoever opens the path finds either the complete
 * old contents or the complete new ones. write looks after the temporary file until replace has
 * renamed it, and unlinks it on a failure after its creation. Errors pass through fail as an errno
 * value.
 */
#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/Localization.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace rr::AtomicFile {

namespace {
const QString kDomain = QStringLiteral("NSCocoaErrorDomain");

void fail(Error* error, const QString& path, int err)
{
    if (error)
        *error = Error(kDomain, 512, L("The file “%1” could not be saved.").arg(QFileInfo(path).fileName()),
                       QString::fromLocal8Bit(std::strerror(err)));
}
} // namespace

bool syncDirectory(const QString& directory)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool replace(const QString& from, const QString& to, Error* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        fail(error, to, errno);
        return false;
    }
    // The rename has already taken effect, so the result of this sync does not change the answer.
    syncDirectory(QFileInfo(to).absolutePath());
    return true;
}

bool write(const QString& path, const QByteArray& contents, Error* error)
{
    // rename cannot cross file systems, so the temporary file goes beside the target.
    const QString dir = QFileInfo(path).absolutePath();
    // The temporary name keeps within the 255 bytes a file name may have, whatever the target's.
    QByteArray templ = QFile::encodeName(dir + QStringLiteral("/.")) +
                       QFile::encodeName(QFileInfo(path).fileName()).left(200) + QByteArrayLiteral(".XXXXXX");
    // Overwrites the X's in templ with the name really used, at most 1 + 200 + 7 = 208 bytes long.
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC); // mkostemp creates 0600
    if (fd < 0) {
        fail(error, path, errno);
        return false;
    }
    const QString tempPath = QFile::decodeName(templ);
    const char* data = contents.constData();
    qsizetype left = contents.size();
    // One call may take only part of the data: 4 of 10 bytes written leaves 6 for the next round.
    // Empty contents skip the loop and give an empty file.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A result of 0 sets no errno, so EIO stands in. The value is kept before close and
            // unlink can change it.
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(templ.constData());
            fail(error, path, err);
            return false;
        }
        data += n;
        left -= n;
    }
    // Must precede the rename, or a crash could leave the target's name on data that never reached
    // the disk.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(templ.constData());
        fail(error, path, err);
        return false;
    }
    ::close(fd);
    if (!replace(tempPath, path, error)) {
        ::unlink(templ.constData());
        return false;
    }
    return true;
}

} // namespace rr::AtomicFile
