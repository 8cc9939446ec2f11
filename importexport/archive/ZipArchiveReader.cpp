/*
 * Opens a zip archive through libzip, indexes its members by name and inflates single members into
 * memory. Opening checks every name and link attribute first, so read() works only on an archive
 * that passed as a whole. Each read is bounded by the caller's size, the per-member limit and the
 * compression ratio, and adds to a total shared by all reads of the same reader. Failures come
 * back as an empty result, with the Error filled if the caller gave one.
 */
#include "importexport/archive/ZipArchiveReader.h"

#include "platform/foundation/Localization.h"

#include <QFile>
#include <algorithm>
#include <sys/stat.h>
#include <zip.h>

namespace rr {

const QString ZipArchiveErrorDomain = QStringLiteral("ZipArchiveErrorDomain");

namespace {

Error archiveError(int code, const QString& reason)
{
    return Error(ZipArchiveErrorDomain, code, L("The archive could not be read"), reason);
}

// Fills the error when one is asked for; false, for a caller that returns it.
bool setError(Error* error, int code, const QString& reason)
{
    if (error)
        *error = archiveError(code, reason);
    return false;
}

QString libzipMessage(zip_error_t* zipError)
{
    return QString::fromUtf8(zip_error_strerror(zipError));
}

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

} // namespace

// Only a whole component counts as a step upwards: "a/../b" is refused, "a..b/c" passes.
// Backslashes are refused because some systems take them as separators.
bool ZipArchiveReader::isSafeMemberName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0)))
        return false;
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter()) // a drive letter
        return false;
    for (const QStringView component : QStringView(name).split(u'/'))
        if (component == u"..")
            return false;
    return true;
}

std::unique_ptr<ZipArchiveReader> ZipArchiveReader::open(const QString& path, const ZipArchiveLimits& limits,
                                                         Error* error)
{
    int code = 0;
    // ZIP_CHECKCONS asks libzip for additional consistency checks, so an inconsistent archive can
    // already fail here.
    zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive) {
        // zip_open reports only a number; its message needs a zip_error_t, which must stay alive
        // until the text has been copied.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        setError(error, ZipArchiveUnreadable, QStringLiteral("%1: %2").arg(path, libzipMessage(&zipError)));
        zip_error_fini(&zipError);
        return nullptr;
    }
    // From here on the reader owns the handle, so an archive refused by indexMembers is closed by
    // the destructor.
    std::unique_ptr<ZipArchiveReader> reader(new ZipArchiveReader(archive, limits));
    if (!reader->indexMembers(error))
        return nullptr;
    return reader;
}

ZipArchiveReader::ZipArchiveReader(zip* archive, const ZipArchiveLimits& limits)
    : m_archive(archive), m_limits(limits)
{
}

ZipArchiveReader::~ZipArchiveReader()
{
    // Frees the handle without writing anything back to the archive, which zip_close would do for
    // pending changes.
    zip_discard(m_archive);
}

bool ZipArchiveReader::indexMembers(Error* error)
{
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    if (count < 0 || count > m_limits.maxMembers)
        return setError(error, ZipArchiveTooLarge, L("The archive holds too many members"));
    for (zip_int64_t index = 0; index < count; ++index) {
        // With this flag libzip returns the name as UTF-8 whichever encoding it detects, which the
        // conversion below relies on.
        const char* rawName = zip_get_name(m_archive, zip_uint64_t(index), ZIP_FL_ENC_GUESS);
        if (!rawName)
            return setError(error, ZipArchiveUnreadable, libzipMessage(zip_get_error(m_archive)));
        const QString name = QString::fromUtf8(rawName);
        if (!isSafeMemberName(name))
            return setError(error, ZipArchiveUnsafeMemberName,
                            L("Unsafe member name in the archive: %1").arg(name));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Unix archivers keep the file mode in the upper 16 bits: 0xA1FF0000 gives 0xA1FF, octal
        // 120777, a symbolic link.
        if (zip_file_get_external_attributes(m_archive, zip_uint64_t(index), 0, &system, &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16))
            return setError(error, ZipArchiveLinkMember, L("The archive member %1 is a link").arg(name));
        // Of two members with the same name the later one replaces the earlier, so read() finds
        // the last.
        m_members.insert(name, index);
    }
    return true;
}

std::optional<QByteArray> ZipArchiveReader::read(const QString& name, Error* error, qint64 maxSize)
{
    const auto found = m_members.constFind(name);
    if (found == m_members.constEnd()) {
        setError(error, ZipArchiveMissingMember, L("The archive has no member %1").arg(name));
        return std::nullopt;
    }
    const zip_uint64_t index = zip_uint64_t(*found);
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(m_archive, index, 0, &status) == 0 && (status.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
        status.encryption_method != ZIP_EM_NONE) {
        setError(error, ZipArchiveEncryptedMember, L("The archive member %1 is encrypted").arg(name));
        return std::nullopt;
    }
    // A negative maxSize means no bound from the caller; a caller can lower the per-member bound
    // but not raise it.
    qint64 limit = maxSize < 0 ? m_limits.maxMemberSize : std::min(maxSize, m_limits.maxMemberSize);
    if (status.valid & ZIP_STAT_COMP_SIZE) {
        const qint64 compressed = qint64(std::min<zip_uint64_t>(status.comp_size, zip_uint64_t(limit)));
        // Dividing first keeps the product from overflowing. With the default limits, 1,000
        // compressed bytes give 100,000 by ratio, raised to the 1 MiB allowance below; 2 MiB give
        // 200 MiB; 20 MiB are more than a hundredth of 512 MiB and get the full 512.
        const qint64 byRatio = compressed > limit / std::max<qint64>(1, m_limits.maxCompressionRatio)
                                   ? limit
                                   : compressed * m_limits.maxCompressionRatio;
        limit = std::min(limit, std::max(m_limits.ratioAllowance, byRatio));
    }

    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(m_archive, index, 0));
    if (!file) {
        setError(error, ZipArchiveDamagedMember,
                 QStringLiteral("%1: %2").arg(name, libzipMessage(zip_get_error(m_archive))));
        return std::nullopt;
    }
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            setError(error, ZipArchiveDamagedMember,
                     QStringLiteral("%1: %2").arg(name, libzipMessage(zip_file_get_error(file.get()))));
            return std::nullopt;
        }
        if (got == 0)
            return bytes;
        // Checked before the append, so the result never grows past the limit; exactly limit bytes
        // still pass.
        if (bytes.size() + got > limit) {
            setError(error, ZipArchiveMemberTooLarge,
                     L("The archive member %1 is larger than %2 bytes").arg(name).arg(limit));
            return std::nullopt;
        }
        // The total lasts as long as the reader: a member read twice counts twice, and a read that
        // fails keeps what it added. Once the bound is passed, later reads of non-empty members
        // fail too.
        m_inflatedTotal += got;
        if (m_inflatedTotal > m_limits.maxTotalSize) {
            setError(error, ZipArchiveTooLarge,
                     L("The archive inflates to more than %1 bytes").arg(m_limits.maxTotalSize));
            return std::nullopt;
        }
        bytes.append(buffer, got);
    }
}

} // namespace rr
