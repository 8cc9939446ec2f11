/*
 * Keeps a list of credential identities and an on/off flag in one JSON file. Each changing method
 * hands a small function to modify(), which takes the lock, reads the file, lets the function edit
 * the contents in memory and writes the whole file back. The reading methods call read() without
 * the lock and rely on each write replacing the file as a whole. Contents are not cached, so every
 * call starts from what the file holds.
 */
#include "platform/linux/CredentialIdentityStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace rr {

namespace {

// The file holds user names and sites of one user's vault; anything larger was not written by us.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// These names and the two type words are the file's format. With other words read() would no
// longer find what is already stored.
const QString kEnabledKey = QStringLiteral("enabled");
const QString kIdentitiesKey = QStringLiteral("identities");
const QString kServiceKey = QStringLiteral("service");
const QString kTypeKey = QStringLiteral("type");
const QString kUserKey = QStringLiteral("user");
const QString kRecordKey = QStringLiteral("recordIdentifier");
const QString kDomainType = QStringLiteral("domain");
const QString kURLType = QStringLiteral("URL");

Error internalError(const QString& reason)
{
    return Error(CredentialIdentityStoreErrorDomain, CredentialIdentityStoreErrorInternal,
                 L("The AutoFill credential list could not be updated."), reason);
}

void setError(Error* error, const Error& value)
{
    if (error)
        *error = value;
}

// An exclusive flock on a lock file beside the store. flock, not fcntl: fcntl locks belong to
// the process, so two threads of one process would not exclude each other. The lock file is
// never replaced, unlike the store, whose inode changes with every write.
class StoreLock {
  public:
    // Waits without a time limit until the lock is free. On failure m_fd is -1, and reason() gives
    // the text for the saved errno.
    explicit StoreLock(const QString& storePath)
    {
        const QByteArray lockPath = QFile::encodeName(storePath + QStringLiteral(".lock"));
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise
        // go on holding the lock. O_NOFOLLOW makes the call fail if the lock file is a symbolic
        // link, and 0600 leaves a new file to its owner.
        m_fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) {
            m_errno = errno;
            return;
        }
        // A signal can break off the wait with EINTR, and the lock is then asked for again. For
        // other failures errno is saved before close(), which may change it.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            m_errno = errno;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    // A copy would close the same descriptor a second time and could release a lock still in use.
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }
    QString reason() const { return QString::fromLocal8Bit(std::strerror(m_errno)); }

  private:
    int m_fd = -1;
    int m_errno = 0;
};

QJsonObject toJson(const CredentialIdentity& identity)
{
    return QJsonObject{
        {kServiceKey, identity.serviceIdentifier},
        {kTypeKey, identity.serviceType == CredentialIdentity::ServiceType::Domain ? kDomainType : kURLType},
        {kUserKey, identity.user},
        {kRecordKey, identity.recordIdentifier},
    };
}

// False means the entry is unusable: unknown type, or no service or record identifier. An empty
// user is allowed. A value that is not an object reads as an empty one and fails on its type. The
// identity may be partly filled by then, so the caller must drop it.
bool fromJson(const QJsonValue& value, CredentialIdentity* identity)
{
    const QJsonObject object = value.toObject();
    const QString type = object.value(kTypeKey).toString();
    if (type != kDomainType && type != kURLType)
        return false;
    identity->serviceIdentifier = object.value(kServiceKey).toString();
    identity->serviceType =
        type == kDomainType ? CredentialIdentity::ServiceType::Domain : CredentialIdentity::ServiceType::URL;
    identity->user = object.value(kUserKey).toString();
    identity->recordIdentifier = object.value(kRecordKey).toString();
    return !identity->serviceIdentifier.isEmpty() && !identity->recordIdentifier.isEmpty();
}

// Appends the identities not yet in list, keeping the order of first appearance.
void appendUnique(QList<CredentialIdentity>& list, const QList<CredentialIdentity>& identities)
{
    // Newly added identities go into the set as well, so repeats within the second list are caught
    // too: [A, B] with [B, C, C] gives [A, B, C].
    QSet<CredentialIdentity> present(list.cbegin(), list.cend());
    for (const CredentialIdentity& identity : identities) {
        if (!present.contains(identity)) {
            present.insert(identity);
            list.append(identity);
        }
    }
}

} // namespace

// Equal identities must hash alike, or the sets in this code would miss them. A field may be mixed
// in here only if the comparison of identities looks at it too.
size_t qHash(const CredentialIdentity& identity, size_t seed) noexcept
{
    return qHashMulti(seed, identity.serviceIdentifier, static_cast<int>(identity.serviceType), identity.user,
                      identity.recordIdentifier);
}

CredentialIdentityStore::CredentialIdentityStore(const QString& path) : m_path(path) {}

QString CredentialIdentityStore::defaultPath()
{
    return Paths::groupContainer() + QStringLiteral("/CredentialIdentities.json");
}

// Sets the error only when an existing file cannot be opened, and modify() then refuses to write
// over it. A missing, oversized or damaged file counts as a fresh start, and the next successful
// change writes a new one.
CredentialIdentityStore::Contents CredentialIdentityStore::read(Error* error) const
{
    Contents contents;
    QFile file(m_path);
    if (!file.exists())
        return contents;
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, internalError(file.errorString()));
        return contents;
    }
    // Checked before readAll(), so an oversized file is not loaded into memory.
    if (file.size() > kMaxFileSize) {
        QVLog(QStringLiteral("The AutoFill credential list is too large and is ignored"));
        return contents;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // The list is only a copy of what the vault holds and is refilled at the next unlock, so a
    // damaged file counts as empty rather than blocking every later write.
    if (!document.isObject()) {
        QVLog(QStringLiteral("The AutoFill credential list is damaged and is ignored: %1")
                  .arg(parseError.errorString()));
        return contents;
    }
    const QJsonObject root = document.object();
    contents.enabled = root.value(kEnabledKey).toBool();
    QList<CredentialIdentity> identities;
    // An unusable entry is skipped and the others are kept; the next change writes the list
    // without it.
    for (const QJsonValue& value : root.value(kIdentitiesKey).toArray()) {
        CredentialIdentity identity;
        if (fromJson(value, &identity))
            identities.append(identity);
    }
    appendUnique(contents.identities, identities);
    return contents;
}

// Holds the lock from reading to writing. Without it two writers could start from the same list,
// and the later write would lose the earlier one's change. If the function returns false nothing
// is written, and it must have set the error itself. The folder comes first because the lock file
// is created in it.
bool CredentialIdentityStore::modify(const std::function<bool(Contents&, Error*)>& change, Error* error)
{
    if (!Paths::ensureDirectory(QFileInfo(m_path).absolutePath())) {
        setError(error, internalError(L("The folder of the credential list could not be created.")));
        return false;
    }
    StoreLock lock(m_path);
    if (!lock.isHeld()) {
        setError(error, internalError(lock.reason()));
        return false;
    }
    // A local error, because the caller's pointer may be null and a failed read must still stop
    // the change.
    Error readError;
    Contents contents = read(&readError);
    if (readError) {
        setError(error, readError);
        return false;
    }
    if (!change(contents, error))
        return false;

    QJsonArray identities;
    for (const CredentialIdentity& identity : contents.identities)
        identities.append(toJson(identity));
    const QJsonObject root{
        {QStringLiteral("version"), 1}, {kEnabledKey, contents.enabled}, {kIdentitiesKey, identities}};
    Error writeError;
    if (!AtomicFile::write(m_path, QJsonDocument(root).toJson(QJsonDocument::Compact), &writeError)) {
        setError(error, internalError(writeError.localizedFailureReason()));
        return false;
    }
    return true;
}

CredentialIdentityStoreState CredentialIdentityStore::state(Error* error) const
{
    CredentialIdentityStoreState state;
    state.isEnabled = read(error).enabled;
    return state;
}

// Turning the store off empties the list in the same write, so no user names stay behind in the
// file. Turning it on again brings nothing back; the list must be filled anew.
bool CredentialIdentityStore::setEnabled(bool enabled, Error* error)
{
    return modify(
        [enabled](Contents& contents, Error*) {
            contents.enabled = enabled;
            if (!enabled)
                contents.identities.clear();
            return true;
        },
        error);
}

// The list is also empty when the file is missing or ignored; only a file that cannot be opened
// sets the error.
QList<CredentialIdentity> CredentialIdentityStore::credentialIdentities(Error* error) const
{
    return read(error).identities;
}

namespace {
// Hands back the flag it was given, so a change function can return false on it and modify() stops
// before the write.
bool requireEnabled(bool enabled, Error* error)
{
    if (!enabled)
        setError(error, Error(CredentialIdentityStoreErrorDomain, CredentialIdentityStoreErrorStoreDisabled,
                              L("AutoFill is turned off."),
                              L("Turn on Rurureru AutoFill before its credentials can be offered.")));
    return enabled;
}
} // namespace

bool CredentialIdentityStore::saveCredentialIdentities(const QList<CredentialIdentity>& identities,
                                                       Error* error)
{
    return modify(
        [&identities](Contents& contents, Error* failure) {
            // Tested inside the change, under the lock, so no other writer can turn the store off
            // between this test and the write.
            if (!requireEnabled(contents.enabled, failure))
                return false;
            appendUnique(contents.identities, identities);
            return true;
        },
        error);
}

// Works on a store that is turned off too. Identities not in the list are passed over.
bool CredentialIdentityStore::removeCredentialIdentities(const QList<CredentialIdentity>& identities,
                                                         Error* error)
{
    return modify(
        [&identities](Contents& contents, Error*) {
            const QSet<CredentialIdentity> removed(identities.cbegin(), identities.cend());
            contents.identities.removeIf(
                [&removed](const CredentialIdentity& stored) { return removed.contains(stored); });
            return true;
        },
        error);
}

// Matches on the record alone, whatever the service or user: a record listed for three sites loses
// its three entries through one identifier.
bool CredentialIdentityStore::removeCredentialIdentitiesForRecordIdentifiers(
    const QStringList& recordIdentifiers, Error* error)
{
    return modify(
        [&recordIdentifiers](Contents& contents, Error*) {
            const QSet<QString> removed(recordIdentifiers.cbegin(), recordIdentifiers.cend());
            contents.identities.removeIf([&removed](const CredentialIdentity& stored) {
                return removed.contains(stored.recordIdentifier);
            });
            return true;
        },
        error);
}

// Clears and refills within one change, so the file goes from the old list to the new one with no
// empty list in between. If the store is off, the old list stays untouched.
bool CredentialIdentityStore::replaceCredentialIdentities(const QList<CredentialIdentity>& identities,
                                                          Error* error)
{
    return modify(
        [&identities](Contents& contents, Error* failure) {
            if (!requireEnabled(contents.enabled, failure))
                return false;
            contents.identities.clear();
            appendUnique(contents.identities, identities);
            return true;
        },
        error);
}

// Leaves the enabled flag as it is, unlike setEnabled(false), so a store that is on can take new
// identities right away.
bool CredentialIdentityStore::removeAllCredentialIdentities(Error* error)
{
    return modify(
        [](Contents& contents, Error*) {
            contents.identities.clear();
            return true;
        },
        error);
}

} // namespace rr
