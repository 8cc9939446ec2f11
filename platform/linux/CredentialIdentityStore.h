#pragma once

#include "platform/foundation/Error.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace rr {

// One credential the AutoFill host may offer without opening the vault: a site, the user name
// shown for it, and the key of the vault entry that holds the password. Never a password.
struct CredentialIdentity {
    enum class ServiceType { Domain, URL };

    QString serviceIdentifier;
    ServiceType serviceType = ServiceType::URL;
    QString user;
    QString recordIdentifier;

    bool operator==(const CredentialIdentity&) const = default;
};

size_t qHash(const CredentialIdentity& identity, size_t seed = 0) noexcept;

struct CredentialIdentityStoreState {
    bool isEnabled = false;
    bool supportsIncrementalUpdates = true;
};

inline const QString CredentialIdentityStoreErrorDomain =
    QStringLiteral("ASCredentialIdentityStoreErrorDomain");
enum CredentialIdentityStoreErrorCode {
    CredentialIdentityStoreErrorInternal = 0,
    CredentialIdentityStoreErrorStoreDisabled = 1,
};

// The identities the AutoFill host offers, in a file of the group container. The application,
// the plug-in and the host all write it: every change is a read, modify and atomic replace
// under an exclusive lock, so no writer loses another's identities. Disabling the store
// removes what it holds; a disabled store refuses additions.
//
// Cheap to make: every call opens the file afresh. Safe to use from any thread.
class CredentialIdentityStore {
  public:
    explicit CredentialIdentityStore(const QString& path = defaultPath());
    // In the group container of the current RURURERU_HOME.
    static QString defaultPath();
    const QString& path() const { return m_path; }

    CredentialIdentityStoreState state(Error* error = nullptr) const;
    bool setEnabled(bool enabled, Error* error = nullptr);

    QList<CredentialIdentity> credentialIdentities(Error* error = nullptr) const;
    // Adds identities; one equal to a stored identity replaces it.
    bool saveCredentialIdentities(const QList<CredentialIdentity>& identities, Error* error = nullptr);
    bool removeCredentialIdentities(const QList<CredentialIdentity>& identities, Error* error = nullptr);
    // Every identity of the given entries.
    bool removeCredentialIdentitiesForRecordIdentifiers(const QStringList& recordIdentifiers,
                                                        Error* error = nullptr);
    bool replaceCredentialIdentities(const QList<CredentialIdentity>& identities, Error* error = nullptr);
    bool removeAllCredentialIdentities(Error* error = nullptr);

  private:
    struct Contents {
        bool enabled = false;
        QList<CredentialIdentity> identities;
    };
    // Runs change on the stored contents under the lock and writes the result.
    bool modify(const std::function<bool(Contents&, Error*)>& change, Error* error);
    Contents read(Error* error) const;

    QString m_path;
};

} // namespace rr
