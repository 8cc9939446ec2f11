// libFuzzer target for the zip reader: any file must be opened or refused without a crash, every
// member it lists must read within the bounds, and no member it accepts has an unsafe name.
#include "importexport/archive/ZipArchiveReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <zip.h>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The folder is static as well as the path, because QTemporaryDir deletes its directory when
// destroyed. All runs in one process therefore overwrite the same file.
const QString& scratchPath()
{
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("input.zip"));
    return path;
}

// Asks libzip directly, so the names come from outside the reader under test. An archive libzip
// cannot open gives an empty list, and at most 64 names are taken to bound the time per input.
QStringList memberNames(const QString& path)
{
    QStringList names;
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && i < 64; ++i) {
        if (const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    }
    zip_close(archive);
    return names;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString& path = scratchPath();
    {
        // The inner scope closes the file, and so flushes it, before the reader opens it. Truncate
        // drops the tail of a longer earlier input.
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    rr::ZipArchiveLimits limits;
    // Small bounds, 1 MiB a member and 4 MiB in total, stop a tiny input from unpacking into
    // gigabytes.
    limits.maxMemberSize = 1 << 20;
    limits.maxTotalSize = 4 << 20;
    limits.maxMembers = 1000;
    rr::Error error;
    const auto reader = rr::ZipArchiveReader::open(path, limits, &error);
    if (!reader)
        return 0;
    for (const QString& name : memberNames(path)) {
        // Names the reader does not list are no failure; only accepted ones must pass the name
        // check.
        if (!reader->contains(name))
            continue;
        check(rr::ZipArchiveReader::isSafeMemberName(name));
        rr::Error readError;
        if (const auto bytes = reader->read(name, &readError))
            check(bytes->size() <= limits.maxMemberSize);
    }
    return 0;
}
