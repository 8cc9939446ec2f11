/*
 * Reads and checks the fixed-size header at the start of a vault file, and puts new vault files in
 * place by way of a temporary file beside the target. A new file is created, filled with write,
 * flushed with sync and then given its final name by moveTo, in that order, because moveTo does
 * not flush the contents itself. Until moveTo succeeds, destroying the object deletes the
 * temporary file. Failures surface as VeilDBException with a localized text and an OpenFailure
 * kind that callers can tell apart.
 */
#include "frameworks/VeilDB/VaultFiles.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace rr::veildb {

namespace {
QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString systemReason(int err)
{
    // strerror answers in the encoding of the locale, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(err));
}

[[noreturn]] void throwWriteFailure(const QString& path, int err)
{
    throw VeilDBException(OpenFailure::IOFailure,
                          L("The file “%1” could not be written: %2").arg(nameOf(path), systemReason(err)));
}

// rename(2) that never replaces target; link and unlink where the file system lacks it.
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two codes mean that the flag or the call is unsupported; any other, EEXIST
    // included, is the real answer and goes back to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // link fails with EEXIST when the target exists, so the fallback keeps the promise not to
    // replace. For a moment both names refer to the same file.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}
} // namespace

void throwOpenFailure(OpenFailure failure, const QString& path, const QString& reason)
{
    QString text;
    switch (failure) {
    case OpenFailure::FileMissing:
        text = L("The vault “%1” does not exist.").arg(nameOf(path));
        break;
    case OpenFailure::WrongPassword:
        text = L("The password is not correct.");
        break;
    case OpenFailure::NotAVault:
        text = L("“%1” is not a Rurureru vault.").arg(nameOf(path));
        break;
    case OpenFailure::Damaged:
        text = L("The vault “%1” is damaged.").arg(nameOf(path));
        break;
    case OpenFailure::NewerFormat:
        text = L("The vault “%1” was made by a newer version of Rurureru.").arg(nameOf(path));
        break;
    case OpenFailure::IOFailure:
        text = L("The vault “%1” could not be opened.").arg(nameOf(path));
        break;
    }
    // The reason is optional detail, added as a further sentence after the fixed text.
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    throw VeilDBException(failure, text);
}

HeaderRead readHeader(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later calls may overwrite errno.
        const int err = errno;
        throwOpenFailure(err == ENOENT ? OpenFailure::FileMissing : OpenFailure::IOFailure, path,
                         err == ENOENT ? QString() : systemReason(err));
    }
    HeaderRead result;
    std::size_t got = 0;
    // read may deliver less than asked, so the loop goes on until the header is full or the file
    // ends.
    while (got < kHeaderSize) {
        const ssize_t n = ::read(fd, result.bytes.data() + got, kHeaderSize - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throwOpenFailure(OpenFailure::IOFailure, path, systemReason(err));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file shorter than the header arrives here with got below kHeaderSize; check sees only the
    // bytes really read, not the unfilled rest.
    switch (VaultHeader::check({result.bytes.data(), got})) {
    case VaultHeader::Check::Valid:
        break;
    case VaultHeader::Check::NotAVault:
        throwOpenFailure(OpenFailure::NotAVault, path);
    case VaultHeader::Check::Damaged:
        throwOpenFailure(OpenFailure::Damaged, path);
    case VaultHeader::Check::NewerFormat:
        throwOpenFailure(OpenFailure::NewerFormat, path);
    }
    result.header = VaultHeader::parse(result.bytes);
    return result;
}

TemporaryFile::TemporaryFile(const QString& target, const char* purpose)
{
    const QFileInfo info(target);
    // The same directory keeps the later rename within one file system. For target "/v/a.db" and
    // purpose "new" the pattern is "/v/.a.db.new-XXXXXX".
    QByteArray pattern =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') +
                          QLatin1String(purpose) + QStringLiteral("-XXXXXX"));
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC); // mode 0600
    if (m_fd < 0)
        throwWriteFailure(target, errno);
    // mkostemp has replaced the X's in pattern with the name it chose.
    m_path = QFile::decodeName(pattern);
}

TemporaryFile::~TemporaryFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
}

std::string TemporaryFile::nativePath() const
{
    return QFile::encodeName(m_path).toStdString();
}

void TemporaryFile::write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno and would loop forever, so it is reported as EIO.
        if (n <= 0)
            throwWriteFailure(m_path, n < 0 ? errno : EIO);
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
}

void TemporaryFile::sync()
{
    if (::fsync(m_fd) != 0)
        throwWriteFailure(m_path, errno);
}

void TemporaryFile::moveTo(const QString& target, bool replace)
{
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(target);
    const int err =
        replace ? (::rename(from.constData(), to.constData()) == 0 ? 0 : errno) : renameNoReplace(from, to);
    if (err == EEXIST)
        throw VeilDBException(OpenFailure::IOFailure,
                              L("A file named “%1” already exists.").arg(nameOf(target)));
    if (err != 0)
        throwWriteFailure(target, err);
    // The file now belongs to the target name; an empty path keeps the destructor from unlinking
    // anything.
    m_path.clear();
    // The rename is an entry in the directory, which needs its own sync to survive a power
    // failure.
    AtomicFile::syncDirectory(QFileInfo(target).absolutePath());
}

} // namespace rr::veildb
