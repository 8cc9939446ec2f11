#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QString>
#include <cstdint>
#include <memory>

struct sqlite3;

namespace rr::veildb {

constexpr std::uint32_t kDefaultKdfIterations = 256000;
// Vaults are created and re-keyed with at least this many iterations (the current guidance for
// PBKDF2-HMAC-SHA512), so that each wrong password costs a guesser real time. Opening accepts
// whatever count an existing vault's header holds.
constexpr std::uint32_t kMinimumKdfIterations = 210000;

// Why a vault could not be opened; each one is its own error for the user. A file that is
// empty or holds only the header (or part of it) is Damaged, never an empty vault.
enum class OpenFailure {
    FileMissing,
    WrongPassword,
    NotAVault,   // not one of our files at all (a plain SQLite file, random bytes)
    Damaged,     // our header, but damaged or truncated, or pages that fail authentication
    NewerFormat, // written by a newer version of the engine
    IOFailure,
};

class VeilDBException : public DatabaseException {
  public:
    VeilDBException(OpenFailure failure, const QString& message);
    OpenFailure failure() const { return m_failure; }

  private:
    OpenFailure m_failure;
};

// One connection to one encrypted vault file. All SQLite work goes through handle(); every
// page that reaches the disk (database, journal) is encrypted and authenticated underneath.
// Not for two threads at once: the owner serialises its use (SQLite's connection mutex is off).
class Database {
  public:
    // A new vault at path (which must not exist yet), under password. Fewer iterations than
    // kMinimumKdfIterations are refused.
    static std::unique_ptr<Database> create(const QString& path, const SecureString& password,
                                            std::uint32_t kdfIterations = kDefaultKdfIterations);
    // An existing vault; the iteration count comes from its header. Never creates.
    static std::unique_ptr<Database> open(const QString& path, const SecureString& password);
    // Checks a password against a vault's header without opening the database. False only for a
    // wrong password; a file that cannot be checked throws its VeilDBException.
    static bool checkPassword(const QString& path, const SecureString& password);

    ~Database(); // closes the connection and wipes the keys
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The connection. Write transactions should begin IMMEDIATE (another process may hold the
    // vault). rekey() and compact() replace the file and so the connection: fetch it again after them.
    sqlite3* handle() const;
    // True once another connection or process replaced the vault file (re-keyed, compacted or
    // restored it): this connection then refuses every transaction with SQLITE_READONLY_DBMOVED,
    // rather than read records that are no longer the vault's or write where no one will read
    // them. Open the vault again, with the password it has now.
    bool wasReplaced() const;
    QString path() const;
    std::uint32_t kdfIterations() const;

    // Attaches a second encrypted file under its own password (created when missing and
    // create is true) as schemaName.
    void attach(const QString& path, const QString& schemaName, const SecureString& password, bool create);
    void detach(const QString& schemaName);

    // Re-encrypts the vault under a new password with a fresh salt and keys: a re-encrypted copy,
    // synced, renamed over the original. A failure leaves the vault under the old password.
    // Fewer iterations than kMinimumKdfIterations are refused.
    void rekey(const SecureString& newPassword, std::uint32_t kdfIterations);
    // Rewrites the vault without free pages, by the same copy-and-rename as rekey.
    void compact();
    // A consistent copy of the encrypted file (under the same password), taken under a read lock.
    void backupTo(const QString& destinationPath) const;

  private:
    Database();
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Replaces the vault at vaultPath by the backup file, after checking that the backup opens
// with password. Atomic: a failure leaves the vault as it was.
void restoreFromBackup(const QString& backupPath, const QString& vaultPath, const SecureString& password);

// SQLite's version string, for the information sheet.
QString engineVersion();
// The page cipher and where it comes from, for the same sheet.
QString cipherVersion();
QString cipherProvider();

// Configures SQLite for vaults (URIs off, the encrypting VFS as default) once per process.
// Every call above does it; a program that uses SQLite elsewhere calls this first, and opens
// any non-vault SQLite file with the "unix" VFS named explicitly. Throws when SQLite was
// already started with URIs on.
void initializeEngine();

} // namespace rr::veildb
