#include "frameworks/VeilDB/VeilDatabase.h"

#include "frameworks/VeilDB/VaultFiles.h"
#include "frameworks/VeilDB/VaultKeys.h"
#include "frameworks/VeilDB/VeilTesting.h"
#include "frameworks/VeilDB/VeilVfs.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <vector>

namespace rr::veildb {

namespace testing {
// Defined only in tools/CheapKeyDerivation.cpp, which the programs never link. Hidden, so that
// the reference is settled when a program is linked and no library loaded later can answer it.
[[gnu::weak, gnu::visibility("hidden")]] bool cheapKeyDerivationAllowed();
} // namespace testing

namespace {

constexpr int kBusyTimeoutMs = 10000;

std::function<void(testing::RewriteStep)> g_rewriteStepHook;

// SQLite's own busy handler backs off to sleeps of 100 ms, so that a reader keeps missing the
// short gaps between the commits of a busy writer in another process; a poll every
// millisecond catches them.
int waitForLock(void*, int attempt)
{
    thread_local std::chrono::steady_clock::time_point start;
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0)
        start = now;
    if (now - start > std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    sqlite3_sleep(1);
    return 1;
}

void reached(testing::RewriteStep step)
{
    if (g_rewriteStepHook)
        g_rewriteStepHook(step);
}

int sqliteCodeFor(OpenFailure failure)
{
    switch (failure) {
    case OpenFailure::FileMissing:
        return SQLITE_CANTOPEN;
    case OpenFailure::WrongPassword:
        return SQLITE_AUTH;
    case OpenFailure::NotAVault:
    case OpenFailure::NewerFormat:
        return SQLITE_NOTADB;
    case OpenFailure::Damaged:
        return SQLITE_CORRUPT;
    case OpenFailure::IOFailure:
        break;
    }
    return SQLITE_IOERR;
}

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The shim refused the file: its header is no longer the one the keys were made for
// (another process re-keyed it in the meantime) or it went away.
struct HeaderChanged {};

// Runs one statement to its end. Returns SQLITE_DONE or the error; firstValue gets the first
// column of the first row.
int run(sqlite3* db, const std::string& sql, std::initializer_list<std::string> parameters = {},
        QString* firstValue = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    int index = 0;
    for (const std::string& parameter : parameters) {
        if (rc == SQLITE_OK)
            rc = sqlite3_bind_text(statement, ++index, parameter.data(), static_cast<int>(parameter.size()),
                                   SQLITE_TRANSIENT);
    }
    bool first = true;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW && first && firstValue)
            *firstValue = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        first = first && rc != SQLITE_ROW;
    }
    sqlite3_finalize(statement);
    return rc;
}

[[noreturn]] void throwSqlError(sqlite3* db, int rc, const QString& what)
{
    throw DatabaseException(what + QLatin1Char(' ') + QString::fromUtf8(sqlite3_errmsg(db)), rc);
}

std::string quoted(const std::string& schema)
{
    return '"' + schema + '"';
}

enum class Content { MayBeEmpty, Existing };

// Settings every schema of a vault connection needs, then a first read that authenticates
// page 1 and the schema and rolls back a hot journal. An existing vault without a single page
// lost its content: it is damaged, never an empty vault.
void prepareSchema(sqlite3* db, const std::string& schema, const QString& path,
                   Content content = Content::Existing)
{
    int reserve = kReserveSize;
    sqlite3_file_control(db, schema.c_str(), SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    int rc = SQLITE_DONE;
    for (const char* pragma : {".journal_mode=DELETE", ".synchronous=FULL"}) {
        if (rc == SQLITE_DONE)
            rc = run(db, "PRAGMA " + quoted(schema) + pragma);
    }
    if (rc == SQLITE_DONE)
        rc = run(db, "SELECT count(*) FROM " + quoted(schema) + ".sqlite_master");
    QString pages;
    if (rc == SQLITE_DONE)
        rc = run(db, "PRAGMA " + quoted(schema) + ".page_count", {}, &pages);
    if (rc == SQLITE_DONE && content == Content::Existing && pages == QLatin1String("0"))
        throwOpenFailure(OpenFailure::Damaged, path);
    if (rc == SQLITE_DONE)
        return;
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throwOpenFailure(OpenFailure::Damaged, path);
    throwOpenFailure(OpenFailure::IOFailure, path, QString::fromUtf8(sqlite3_errstr(rc)));
}

Connection openConnection(const std::string& canonical, const QString& path,
                          const std::shared_ptr<const VaultKeys>& keys, int flags = SQLITE_OPEN_READWRITE,
                          Content content = Content::Existing)
{
    sqlite3* raw = nullptr;
    int rc;
    {
        vfs::KeyRegistration registration(canonical, keys);
        // A connection is used by one thread at a time (its owner serialises the statements), so
        // SQLite's per-connection mutex, taken on every column read, would only cost time.
        rc = sqlite3_open_v2(canonical.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, vfs::kName);
    }
    Connection db(raw);
    if (rc == SQLITE_CANTOPEN)
        throw HeaderChanged{};
    if (rc != SQLITE_OK)
        throwOpenFailure(OpenFailure::IOFailure, path, QString::fromUtf8(sqlite3_errstr(rc)));
    sqlite3_busy_handler(db.get(), waitForLock, nullptr);
    if (run(db.get(), "PRAGMA temp_store=MEMORY") != SQLITE_DONE)
        throwOpenFailure(OpenFailure::IOFailure, path);
    try {
        prepareSchema(db.get(), "main", path, content);
    } catch (const VeilDBException&) {
        if (vfs::wasReplaced(db.get(), "main"))
            throw HeaderChanged{};
        throw;
    }
    return db;
}

// For files this process has just made or checked: a changed header is then plain failure.
Connection connect(const std::string& canonical, const QString& path,
                   const std::shared_ptr<const VaultKeys>& keys, int flags = SQLITE_OPEN_READWRITE,
                   Content content = Content::Existing)
{
    try {
        return openConnection(canonical, path, keys, flags, content);
    } catch (const HeaderChanged&) {
        throwOpenFailure(OpenFailure::IOFailure, path);
    }
}

std::shared_ptr<const VaultKeys> unlock(const HeaderRead& read, const SecureString& password,
                                        const QString& path)
{
    auto keys = VaultKeys::derive(password, read.header);
    if (!keys->unlocks(read.bytes))
        throwOpenFailure(OpenFailure::WrongPassword, path);
    return keys;
}

std::string canonical(const QString& path)
{
    return vfs::canonicalPath(QFile::encodeName(path).toStdString());
}

std::uint32_t creationFloor()
{
    return testing::cheapKeyDerivationAllowed && testing::cheapKeyDerivationAllowed() ? kMinKdfIterations
                                                                                      : kMinimumKdfIterations;
}

void checkIterations(std::uint32_t iterations)
{
    if (iterations < creationFloor())
        throw DatabaseException(L("A vault needs at least %1 key derivation iterations; %2 were asked for.")
                                    .arg(creationFloor())
                                    .arg(iterations),
                                SQLITE_MISUSE);
    if (iterations > kMaxKdfIterations)
        throw DatabaseException(L("The key derivation count %1 is out of range.").arg(iterations),
                                SQLITE_MISUSE);
}

// A complete vault (header and a first page) under a temporary name, then renamed into place,
// so that two processes creating the same vault never write two headers into one file.
void createVaultFile(const QString& path, const std::shared_ptr<const VaultKeys>& keys)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        throw VeilDBException(OpenFailure::IOFailure,
                              L("A file named “%1” already exists.").arg(info.fileName()));
    TemporaryFile file(path, "new");
    file.write(keys->headerBytes().data(), kHeaderSize);
    file.sync();
    {
        Connection db = connect(vfs::canonicalPath(file.nativePath()), path, keys, SQLITE_OPEN_READWRITE,
                                Content::MayBeEmpty);
        QString pages;
        if (run(db.get(), "PRAGMA page_size=4096") != SQLITE_DONE ||
            run(db.get(), "PRAGMA user_version=0") != SQLITE_DONE ||
            run(db.get(), "PRAGMA page_count", {}, &pages) != SQLITE_DONE || pages != QLatin1String("1"))
            throwSqlError(db.get(), sqlite3_errcode(db.get()), L("The vault could not be created."));
    }
    file.moveTo(path, false);
}

// Writes schema's content, re-encrypted under keys, into copy: VACUUM INTO through the shim,
// then a sync and a check of the copy.
void writeCopy(sqlite3* source, const std::string& schema, TemporaryFile& copy,
               const std::shared_ptr<const VaultKeys>& keys, const QString& path)
{
    copy.write(keys->headerBytes().data(), kHeaderSize);
    const std::string target = vfs::canonicalPath(copy.nativePath());
    int rc;
    {
        vfs::KeyRegistration registration(target, keys);
        rc = run(source, "VACUUM " + quoted(schema) + " INTO ?", {target});
    }
    if (rc != SQLITE_DONE)
        throwSqlError(source, rc, L("The vault could not be copied."));
    reached(testing::RewriteStep::Copied);
    copy.sync();
    reached(testing::RewriteStep::Synced);
    Connection check = connect(target, path, keys, SQLITE_OPEN_READONLY);
    QString result;
    if (run(check.get(), "PRAGMA quick_check", {}, &result) != SQLITE_DONE || result != QLatin1String("ok"))
        throw DatabaseException(L("The new copy of the vault did not pass its check."), SQLITE_CORRUPT);
}

std::string checkedSchemaName(const QString& name)
{
    const bool wellFormed = !name.isEmpty() && name.size() <= 64 && !name.front().isDigit() &&
                            std::all_of(name.begin(), name.end(), [](QChar c) {
                                return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetterOrNumber());
                            });
    if (!wellFormed || name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0)
        throw DatabaseException(L("“%1” cannot name an attached vault.").arg(name), SQLITE_MISUSE);
    return name.toStdString();
}

struct Attachment {
    std::string schema;
    QString path;
    std::string canonical;
    std::shared_ptr<const VaultKeys> keys;
};

// The key is registered before ATTACH: the shim needs it when SQLite opens the file.
void attachTo(sqlite3* db, const Attachment& attachment)
{
    int rc;
    {
        vfs::KeyRegistration registration(attachment.canonical, attachment.keys);
        rc = run(db, "ATTACH DATABASE ? AS ?", {attachment.canonical, attachment.schema});
    }
    if ((rc & 0xff) == SQLITE_CANTOPEN)
        throwOpenFailure(OpenFailure::IOFailure, attachment.path);
    if (rc != SQLITE_DONE)
        throwSqlError(db, rc,
                      L("The vault “%1” could not be attached.").arg(QFileInfo(attachment.path).fileName()));
    try {
        prepareSchema(db, attachment.schema, attachment.path);
    } catch (...) {
        run(db, "DETACH DATABASE ?", {attachment.schema});
        throw;
    }
}

} // namespace

VeilDBException::VeilDBException(OpenFailure failure, const QString& message)
    : DatabaseException(message, sqliteCodeFor(failure)), m_failure(failure)
{
}

struct Database::Impl {
    QString path;
    std::string canonical;
    std::shared_ptr<const VaultKeys> keys;
    Connection db;
    std::vector<Attachment> attachments;

    void rewrite(const std::shared_ptr<const VaultKeys>& newKeys);
};

Database::Database() : d(std::make_unique<Impl>()) {}

Database::~Database() = default;

void initializeEngine()
{
    const std::string& problem = vfs::install();
    if (!problem.empty()) {
        QVLog(QStringLiteral("VeilDB: ") + QString::fromStdString(problem));
        throw VeilDBException(OpenFailure::IOFailure, L("The vault engine could not start."));
    }
}

std::unique_ptr<Database> Database::create(const QString& path, const SecureString& password,
                                           std::uint32_t kdfIterations)
{
    initializeEngine();
    checkIterations(kdfIterations);
    auto keys = VaultKeys::derive(password, VaultHeader::fresh(kdfIterations));
    createVaultFile(path, keys);
    std::unique_ptr<Database> database(new Database());
    database->d->path = path;
    database->d->canonical = canonical(path);
    database->d->db = connect(database->d->canonical, path, keys);
    database->d->keys = std::move(keys);
    return database;
}

std::unique_ptr<Database> Database::open(const QString& path, const SecureString& password)
{
    initializeEngine();
    const std::string canonicalPath = canonical(path);
    // A re-key in another process may replace the file between reading its header and opening it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto keys = unlock(readHeader(path), password, path);
        try {
            Connection db = openConnection(canonicalPath, path, keys);
            std::unique_ptr<Database> database(new Database());
            database->d->path = path;
            database->d->canonical = canonicalPath;
            database->d->keys = std::move(keys);
            database->d->db = std::move(db);
            return database;
        } catch (const HeaderChanged&) {
        }
    }
    throwOpenFailure(OpenFailure::IOFailure, path);
}

bool Database::checkPassword(const QString& path, const SecureString& password)
{
    initializeEngine();
    const HeaderRead read = readHeader(path);
    return VaultKeys::derive(password, read.header)->unlocks(read.bytes);
}

sqlite3* Database::handle() const
{
    return d->db.get();
}

bool Database::wasReplaced() const
{
    return vfs::wasReplaced(d->db.get(), "main");
}

QString Database::path() const
{
    return d->path;
}

std::uint32_t Database::kdfIterations() const
{
    return d->keys->header().kdfIterations;
}

void Database::attach(const QString& path, const QString& schemaName, const SecureString& password,
                      bool create)
{
    Attachment attachment{checkedSchemaName(schemaName), path, canonical(path), nullptr};
    if (!QFileInfo::exists(path)) {
        if (!create)
            throwOpenFailure(OpenFailure::FileMissing, path);
        // An older vault may derive its key more cheaply than a new file may.
        const std::uint32_t iterations = std::max(kdfIterations(), creationFloor());
        attachment.keys = VaultKeys::derive(password, VaultHeader::fresh(iterations));
        createVaultFile(path, attachment.keys);
    } else {
        attachment.keys = unlock(readHeader(path), password, path);
    }
    attachTo(d->db.get(), attachment);
    d->attachments.push_back(std::move(attachment));
}

void Database::detach(const QString& schemaName)
{
    const std::string schema = schemaName.toStdString();
    const int rc = run(d->db.get(), "DETACH DATABASE ?", {schema});
    if (rc != SQLITE_DONE)
        throwSqlError(d->db.get(), rc, L("The vault could not be detached."));
    std::erase_if(d->attachments, [&](const Attachment& a) {
        return QString::fromStdString(a.schema).compare(schemaName, Qt::CaseInsensitive) == 0;
    });
}

void Database::Impl::rewrite(const std::shared_ptr<const VaultKeys>& newKeys)
{
    if (!sqlite3_get_autocommit(db.get()))
        throw DatabaseException(L("The vault cannot be rewritten during a transaction."), SQLITE_MISUSE);
    // A second connection holds the write lock from the copy to the rename, so that no commit
    // of another connection or process lands in the old file after it was copied.
    Connection guard = connect(canonical, path, keys);
    const int rc = run(guard.get(), "BEGIN IMMEDIATE");
    if (rc != SQLITE_DONE)
        throwSqlError(guard.get(), rc, L("The vault is busy."));
    TemporaryFile copy(path, "rewrite");
    writeCopy(db.get(), "main", copy, newKeys, path);
    copy.moveTo(path, true);
    reached(testing::RewriteStep::Renamed);
    // From here on the new file is the vault, whatever else fails.
    db = connect(canonical, path, newKeys);
    keys = newKeys;
    reached(testing::RewriteStep::Reopened);
    run(guard.get(), "ROLLBACK");
    std::vector<Attachment> kept;
    QStringList lost;
    for (Attachment& attachment : attachments) {
        try {
            attachTo(db.get(), attachment);
            kept.push_back(std::move(attachment));
        } catch (const DatabaseException&) {
            lost << QString::fromStdString(attachment.schema);
        }
    }
    attachments = std::move(kept);
    if (!lost.isEmpty())
        throw DatabaseException(L("The vault was rewritten, but these vaults could not be attached again: %1")
                                    .arg(lost.join(QStringLiteral(", "))),
                                SQLITE_CANTOPEN);
}

void Database::rekey(const SecureString& newPassword, std::uint32_t kdfIterations)
{
    checkIterations(kdfIterations);
    d->rewrite(VaultKeys::derive(newPassword, VaultHeader::fresh(kdfIterations)));
}

void Database::compact()
{
    d->rewrite(d->keys->withHeader(d->keys->header().withFreshFileId()));
}

void Database::backupTo(const QString& destinationPath) const
{
    sqlite3* db = d->db.get();
    if (!sqlite3_get_autocommit(db))
        throw DatabaseException(L("A backup cannot be made during a transaction."), SQLITE_MISUSE);
    if (canonical(destinationPath) == d->canonical)
        throw DatabaseException(L("A backup cannot replace the vault itself."), SQLITE_MISUSE);
    // Inside a read transaction no writer can change the file until it ends.
    int rc = run(db, "BEGIN");
    if (rc == SQLITE_DONE)
        rc = run(db, "SELECT count(*) FROM main.sqlite_master");
    if (rc != SQLITE_DONE) {
        run(db, "ROLLBACK");
        throwSqlError(db, rc, L("The backup could not be made."));
    }
    try {
        TemporaryFile copy(destinationPath, "backup");
        if (!vfs::copyRawFile(db, "main", copy.fd()))
            throw VeilDBException(
                OpenFailure::IOFailure,
                L("The backup “%1” could not be written.").arg(QFileInfo(destinationPath).fileName()));
        copy.sync();
        copy.moveTo(destinationPath, true);
    } catch (...) {
        run(db, "ROLLBACK");
        throw;
    }
    run(db, "COMMIT");
}

void restoreFromBackup(const QString& backupPath, const QString& vaultPath, const SecureString& password)
{
    initializeEngine();
    auto keys = unlock(readHeader(backupPath), password, backupPath);
    Connection source = connect(canonical(backupPath), backupPath, keys, SQLITE_OPEN_READONLY);
    QString result;
    if (run(source.get(), "PRAGMA quick_check", {}, &result) != SQLITE_DONE || result != QLatin1String("ok"))
        throwOpenFailure(OpenFailure::Damaged, backupPath);
    // A fresh file id: journal pages left behind by the replaced vault can never apply to it.
    auto restored = keys->withHeader(keys->header().withFreshFileId());
    TemporaryFile copy(vaultPath, "restore");
    writeCopy(source.get(), "main", copy, restored, vaultPath);
    copy.moveTo(vaultPath, true);
    reached(testing::RewriteStep::Renamed);
}

QString engineVersion()
{
    return QString::fromLatin1(sqlite3_libversion());
}

QString cipherVersion()
{
    return QStringLiteral("VeilDB %1 (XChaCha20-Poly1305 pages, PBKDF2-HMAC-SHA512)").arg(kFormatVersion);
}

QString cipherProvider()
{
    return QStringLiteral("libsodium %1").arg(QLatin1String(sodium_version_string()));
}

namespace testing {
void setRewriteStepHook(std::function<void(RewriteStep)> hook)
{
    g_rewriteStepHook = std::move(hook);
}
} // namespace testing

} // namespace rr::veildb
