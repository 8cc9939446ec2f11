#pragma once

#include "frameworks/RAViroDezad/SQLRow.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/SecureBytes.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_METATYPE(rr::SecureString)

namespace rr {

class VeilDBManager;

// The owner of a vault (the vault document) hears here what became of the database.
// didOpenDatabase and didCreateDatabase run on the thread that opens or creates; an exception
// thrown from them fails the open (the database is closed again and reported as an error).
class VeilDBManagerDelegate {
  public:
    virtual ~VeilDBManagerDelegate() = default;
    virtual void didOpenDatabase(VeilDBManager& manager) { (void)manager; }
    virtual void didCreateDatabase(VeilDBManager& manager) { (void)manager; }
    virtual void didEncounterDatabaseError(const Error& error) { (void)error; }
    virtual void didEncounterRekeyError() {}
    // Another program re-keyed or restored the vault, and the cached password does not open the
    // file now in its place: the manager has closed and forgotten the password, and the owner
    // locks to ask for the current one. Called on the thread whose statement found it, with the
    // connection held: hand the work on to another thread.
    virtual void databaseWasReplaced(VeilDBManager& manager) { (void)manager; }
};

// The one way to an encrypted vault: one SQLite connection, one serial queue.
//
// Threads: every call may come from any thread. Statements are serialised on the connection;
// a transaction belongs to the thread that began it, and statements of other threads wait
// until it is committed or rolled back. inQueue runs a block on the manager's serial queue and
// waits for it; called on that queue, or by the thread that holds an open transaction, it runs
// the block at once instead of deadlocking.
//
// Errors: SQL failures raise DatabaseException (the text carries no bound value).
class VeilDBManager {
  public:
    static VeilDBManager& sharedManager();
    // A second, independent manager of the vault at url (initWithURL).
    explicit VeilDBManager(const QUrl& databaseUrl = {});
    ~VeilDBManager();
    VeilDBManager(const VeilDBManager&) = delete;
    VeilDBManager& operator=(const VeilDBManager&) = delete;

    // Settings, used by every later create and re-key.
    void setDelegate(VeilDBManagerDelegate* delegate);
    VeilDBManagerDelegate* delegate() const;
    void setKdfIterations(std::uint32_t iterations);
    std::uint32_t kdfIterations() const;
    // Pages are always authenticated; the setting is kept for callers that set it.
    void setUseHMACPageProtection(bool useHMAC);
    bool useHMACPageProtection() const;

    void setDatabaseUrl(const QUrl& url);
    QUrl databaseUrl() const;
    void setDatabasePath(const QString& path);
    QString databasePath() const;
    QString pathToDatabase() const { return databasePath(); }

    // NO refuses a password before anything is opened.
    static bool passwordIsValid(const SecureString& password);

    // YES when the vault is open and the delegate's open handling has run. A failure fills error
    // with why (wrong password, damaged, not a vault...; isWrongPasswordError tells the first).
    bool openRurureruDatabaseWithPassword(const SecureString& password, Error* error = nullptr);
    bool openDatabaseWithCachedPassword(Error* error = nullptr);
    // A new vault at the database path (which must not exist yet); the delegate then installs
    // the schema.
    bool createRurureruDatabaseWithPassword(const SecureString& password, Error* error = nullptr);
    // Re-encrypts the open vault under a new password. A failure leaves the old password in
    // force and is reported to the delegate (didEncounterRekeyError).
    bool rekeyDatabaseWithPassword(const SecureString& newPassword);
    // Replaces the (closed) vault file by a backup file, which must open with the cached
    // password (or the one given: a backup made before a password change). The vault stays
    // closed afterwards; a failure leaves it as it was.
    bool restoreDatabaseFromFileAtPath(const QString& backupPath, Error* error = nullptr);
    bool restoreDatabaseFromFileAtPath(const QString& backupPath, const std::optional<SecureString>& password,
                                       Error* error);
    // A failed open or restore whose cause is the password rather than the file.
    static bool isWrongPasswordError(const Error& error);
    // A consistent copy of the open vault file (same password), never mid-transaction.
    bool backupDatabaseToPath(const QString& destinationPath, Error* error = nullptr);
    // Closes and opens again, with the given password or the cached one.
    bool reopenDatabase(const SecureString* password = nullptr);

    // The master password of the open vault, in guarded memory; none when locked.
    SecureString cachedPassword() const;
    bool hasCachedPassword() const;
    // std::nullopt wipes it.
    void setCachedPassword(const std::optional<SecureString>& password);

    bool databaseExists() const;
    bool isDatabaseUnlocked() const;
    // Closes the connection (rolling back a transaction the caller holds); the cached password
    // stays, so that openDatabaseWithCachedPassword can open again.
    void closeDatabase();
    // Closes after every block already queued has run, and wipes the cached password.
    void reallyCloseDatabase();
    // A lock queues its close behind what still runs (a sync's end, an import): an unlock
    // opening the vault meanwhile waits for that close, which would otherwise take the vault
    // from under the new session. Each announced close is run by closeAnnouncedDatabase.
    void announceClose();
    void closeAnnouncedDatabase();

    // SQL. Parameters are bound to "?" in order: QString, integers, double, bool, QByteArray
    // (blob), QDateTime (our time stamp text), null; a SecureString only as an ATTACH key.
    // "ATTACH DATABASE ? AS ? KEY ?" (path, schema name, password) attaches a second
    // encrypted file; "DETACH DATABASE ?" detaches it; "VACUUM" compacts the vault.
    void execute(const QString& sql);
    void execute(const QString& sql, const QVariantList& params);
    // Several statements without parameters, in order (initial data).
    void executeScript(const QString& sql);
    // The first column of the first row, or a null QVariant.
    QVariant getScalar(const QString& sql, const QVariantList& params = {});
    // Rows as lists in column order. With an error out-argument, failures fill it and
    // answer no rows instead of raising.
    SQLRows rowsFor(const QString& sql, const QVariantList& params = {});
    SQLRows rowsFor(const QString& sql, const QVariantList& params, Error* error);
    // Calls row(values) for every row without collecting them (large loads).
    void forEachRow(const QString& sql, const QVariantList& params,
                    const std::function<void(const SQLRow&)>& row);
    void forEachCursor(const QString& sql, const QVariantList& params,
                       const std::function<void(const SQLCursor&)>& row);
    // Rows changed by the last INSERT, UPDATE or DELETE of this connection.
    int changes() const;

    // Transactions nest: an inner begin is a savepoint, so an inner rollback undoes only
    // its own part. Commit and rollback must come from the thread that began.
    void beginTransaction();
    // An outermost transaction for bulk work (imports): transactions begun inside it nest without
    // savepoints, so a failure inside can only roll back the whole of it, and commit refuses then.
    void beginBulkTransaction();
    void commitTransaction();
    void rollbackTransaction();
    // YES while the calling thread holds an open transaction.
    bool inTransaction() const;

    void inQueue(const std::function<void()>& block);
    // Runs later on the queue; an exception it raises is logged, never lost silently.
    void inQueueAsync(std::function<void()> block);

    // For the information sheet.
    int schemaVersion();
    void setSchemaVersion(int version);
    qint64 databaseSize() const;
    QString cipherVersion() const;
    QString cipherProvider() const;
    static QString engineVersion();

    // Settings stored in the vault's preferences table (scope: the application identifier).
    QString getSyncUsername();
    void setSyncUsername(const QString& name);
    QString getRurureruCloudUserId();
    void setRurureruCloudUserId(const QString& userId);
    QString preferenceValue(const QString& name);
    void setPreferenceValue(const QString& name, const QString& value);

    // The scope of the application's rows in the preferences table.
    static QString applicationIdentifier();

  private:
    bool openConnection(const SecureString& password, Error* error = nullptr);
    void runOnCurrentVault(const std::function<void()>& work);
    bool reopenReplacedVault();
    bool runDelegateStep(const std::function<void(VeilDBManagerDelegate&)>& step, Error* error);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Begins a transaction and rolls it back on destruction unless commit() was called, so an
// exception on any path leaves nothing half written.
class DatabaseTransaction {
  public:
    explicit DatabaseTransaction(VeilDBManager& manager);
    ~DatabaseTransaction();
    DatabaseTransaction(const DatabaseTransaction&) = delete;
    DatabaseTransaction& operator=(const DatabaseTransaction&) = delete;
    void commit();

  private:
    VeilDBManager& m_manager;
    bool m_open = true;
};

} // namespace rr
