#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

struct zip;

namespace rr {

extern const QString ZipArchiveErrorDomain;

enum ZipArchiveErrorCode {
    ZipArchiveUnreadable = 1,       // not a zip archive, damaged, or cannot be opened
    ZipArchiveUnsafeMemberName = 2, // "..", an absolute or drive path, a backslash
    ZipArchiveLinkMember = 3,
    ZipArchiveEncryptedMember = 4,
    ZipArchiveMissingMember = 5,
    ZipArchiveMemberTooLarge = 6,
    ZipArchiveTooLarge = 7, // the members read so far inflate past the total bound
    ZipArchiveDamagedMember = 8,
};

// Bounds on what reading an archive may inflate, measured while inflating (the sizes the
// archive states are not trusted).
struct ZipArchiveLimits {
    qint64 maxMemberSize = qint64(512) * 1024 * 1024;
    qint64 maxTotalSize = qint64(1024) * 1024 * 1024;
    qint64 maxMembers = 100000;
    // A member may inflate to this many times its compressed size, and always to the allowance:
    // real exports stay far below it, so a small archive never takes much memory.
    qint64 maxCompressionRatio = 100;
    qint64 ratioAllowance = qint64(1) * 1024 * 1024;
};

// Reads single members of a zip archive into memory; nothing is ever written to disk. Opening
// refuses the whole archive when any member is a link or has a name that could leave a folder.
class ZipArchiveReader {
  public:
    static std::unique_ptr<ZipArchiveReader> open(const QString& path, const ZipArchiveLimits& limits,
                                                  Error* error);
    ~ZipArchiveReader();
    ZipArchiveReader(const ZipArchiveReader&) = delete;
    ZipArchiveReader& operator=(const ZipArchiveReader&) = delete;

    bool contains(const QString& name) const { return m_members.contains(name); }
    // The member's bytes, at most maxSize of them (and the per-member bound); nothing and the
    // error otherwise.
    std::optional<QByteArray> read(const QString& name, Error* error, qint64 maxSize = -1);

    // Whether a member name stays inside the folder it would be unpacked into.
    static bool isSafeMemberName(const QString& name);

  private:
    ZipArchiveReader(zip* archive, const ZipArchiveLimits& limits);
    bool indexMembers(Error* error);

    zip* m_archive;
    ZipArchiveLimits m_limits;
    QHash<QString, qint64> m_members; // name -> index
    qint64 m_inflatedTotal = 0;
};

} // namespace rr
