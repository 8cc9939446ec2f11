/*
 * Keeps accounts, sessions, sign-in challenges, mailed links and files in one SQLite database.
 * open has to succeed before the other calls, as it creates the tables and turns on foreign keys
 * for the connection they share. Each call prepares its own Statement, binds values and steps it;
 * times come in from the caller, so this code reads no clock. Challenges and links are used up by
 * the call that takes them, while sessions can be looked up repeatedly until they expire.
 */
#include "cloudserver/CloudStore.h"

#include <sqlite3.h>

namespace rr::cloudserver {

namespace {

// One prepared statement, finalized on every path; values are always bound, never spliced.
class Statement {
  public:
    // A failed prepare leaves m_stmt null. step() and run() then return false, and finalizing a
    // null statement does nothing, so callers see the failure as "no row" or "not done".
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same sqlite3_stmt twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns in the readers below count from 0. Returning the
    // statement lets the binds be chained up to run().
    Statement& bind(int index, qint64 value)
    {
        sqlite3_bind_int64(m_stmt, index, value);
        return *this;
    }
    Statement& bind(int index, const QString& value)
    {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy; utf8 is gone once this function
        // returns, before the statement is stepped.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Byte arrays are bound as blobs. SQLite never treats a blob and a text as equal, so a hash
    // stored through this overload must also be looked up through it.
    Statement& bind(int index, const QByteArray& value)
    {
        sqlite3_bind_blob64(m_stmt, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // step() is true when a row is ready to read, run() when the statement has finished without
    // one. A DELETE with RETURNING that hits something yields a row, so it needs step().
    bool step() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_ROW; }
    bool run() { return m_stmt && sqlite3_step(m_stmt) == SQLITE_DONE; }
    qint64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    // SQLite's pointer lasts only until the next step or the finalize, so the text is copied out;
    // blob() does the same.
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
    }
    QByteArray blob(int column) const
    {
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                          sqlite3_column_bytes(m_stmt, column));
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace

// The v2 close accepts statements that are still open and frees the connection once the last of
// them is finalized.
CloudStore::~CloudStore()
{
    sqlite3_close_v2(m_db);
}

bool CloudStore::exec(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Can be run on an existing database: tables that are already there are left as they are, so a
// changed column list here does not alter them.
bool CloudStore::open(const QString& path, QString* error)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    // The chain stops at the first failure, so sqlite3_errmsg below describes that step. Foreign
    // keys are a setting of the connection, not of the file, and have to be turned on at each open
    // for the cascades to work.
    const bool ok =
        exec("PRAGMA journal_mode=WAL") && exec("PRAGMA foreign_keys=ON") &&
        exec("CREATE TABLE IF NOT EXISTS accounts (id INTEGER PRIMARY KEY, email TEXT NOT NULL UNIQUE, "
             "first_name TEXT, last_name TEXT, verifier BLOB NOT NULL)") &&
        exec("CREATE TABLE IF NOT EXISTS sessions (token_hash BLOB PRIMARY KEY, account_id INTEGER NOT "
             "NULL REFERENCES accounts(id) ON DELETE CASCADE, expires INTEGER NOT NULL)") &&
        exec("CREATE TABLE IF NOT EXISTS challenges (challenge BLOB PRIMARY KEY, email TEXT NOT NULL, "
             "expires INTEGER NOT NULL)") &&
        exec("CREATE TABLE IF NOT EXISTS links (token_hash BLOB PRIMARY KEY, email TEXT NOT NULL, "
             "request_hash BLOB NOT NULL, expires INTEGER NOT NULL)") &&
        exec("CREATE TABLE IF NOT EXISTS files (account_id INTEGER NOT NULL REFERENCES accounts(id) "
             "ON DELETE CASCADE, name TEXT NOT NULL, data BLOB NOT NULL, revision TEXT NOT NULL, "
             "modified INTEGER NOT NULL, PRIMARY KEY (account_id, name))");
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return ok;
}

// The id is left to SQLite, so account.id is ignored. An address that is already taken breaks the
// UNIQUE rule and gives false.
bool CloudStore::createAccount(const Account& account)
{
    return Statement(m_db,
                     "INSERT INTO accounts (email, first_name, last_name, verifier) VALUES (?, ?, ?, ?)")
        .bind(1, account.email)
        .bind(2, account.firstName)
        .bind(3, account.lastName)
        .bind(4, account.verifier)
        .run();
}

// Reads columns by position: id, email, first name, last name, verifier. Both SELECTs that use it
// must keep this order.
static std::optional<Account> readAccount(Statement& statement)
{
    if (!statement.step())
        return std::nullopt;
    return Account{statement.integer(0), statement.text(1), statement.text(2), statement.text(3),
                   statement.blob(4)};
}

// The comparison is exact, upper and lower case included, so the caller has to pass the address in
// the same normalized form it was stored in.
std::optional<Account> CloudStore::accountByEmail(const QString& email)
{
    Statement statement(m_db,
                        "SELECT id, email, first_name, last_name, verifier FROM accounts WHERE email = ?");
    statement.bind(1, email);
    return readAccount(statement);
}

std::optional<Account> CloudStore::accountById(qint64 id)
{
    Statement statement(m_db, "SELECT id, email, first_name, last_name, verifier FROM accounts WHERE id = ?");
    statement.bind(1, id);
    return readAccount(statement);
}

void CloudStore::deleteAccount(qint64 id)
{
    // Links and challenges refer to the address and not to the id, so it has to be read before the
    // account row is gone.
    const std::optional<Account> account = accountById(id);
    if (!account)
        return;
    // IMMEDIATE takes the write lock at the start, so no other connection can write between these
    // deletes.
    exec("BEGIN IMMEDIATE");
    Statement(m_db, "DELETE FROM files WHERE account_id = ?").bind(1, id).run();
    Statement(m_db, "DELETE FROM sessions WHERE account_id = ?").bind(1, id).run();
    Statement(m_db, "DELETE FROM links WHERE email = ?").bind(1, account->email).run();
    Statement(m_db, "DELETE FROM challenges WHERE email = ?").bind(1, account->email).run();
    Statement(m_db, "DELETE FROM accounts WHERE id = ?").bind(1, id).run();
    // SQLite refuses VACUUM inside a transaction, so the commit has to come first.
    exec("COMMIT");
    // The deleted rows' pages must not keep the sealed bytes around.
    exec("VACUUM");
}

void CloudStore::addChallenge(const QByteArray& challenge, const QString& email, qint64 expires)
{
    Statement(m_db, "INSERT INTO challenges (challenge, email, expires) VALUES (?, ?, ?)")
        .bind(1, challenge)
        .bind(2, email)
        .bind(3, expires)
        .run();
}

// True at most once for each stored challenge, and only with the address it was issued for.
bool CloudStore::takeChallenge(const QByteArray& challenge, const QString& email, qint64 now)
{
    // Clears out expired challenges of all addresses, so the table is tidied with each sign-in and
    // the query below needs no time check. One that expires exactly now still counts.
    Statement(m_db, "DELETE FROM challenges WHERE expires < ?").bind(1, now).run();
    // Finding and deleting are one statement, so two sign-ins with the same challenge cannot both
    // succeed. The deletion is done by the time the first step returns its row.
    Statement statement(m_db, "DELETE FROM challenges WHERE challenge = ? AND email = ? RETURNING 1");
    statement.bind(1, challenge).bind(2, email);
    return statement.step();
}

void CloudStore::addSession(const QByteArray& tokenHash, qint64 accountId, qint64 expires)
{
    Statement(m_db, "INSERT INTO sessions (token_hash, account_id, expires) VALUES (?, ?, ?)")
        .bind(1, tokenHash)
        .bind(2, accountId)
        .bind(3, expires)
        .run();
}

// The expiry is part of the query: a session that expires at 5000 is found at 4999 and no longer
// at 5000.
std::optional<qint64> CloudStore::sessionAccount(const QByteArray& tokenHash, qint64 now)
{
    Statement statement(m_db, "SELECT account_id FROM sessions WHERE token_hash = ? AND expires > ?");
    statement.bind(1, tokenHash).bind(2, now);
    if (!statement.step())
        return std::nullopt;
    return statement.integer(0);
}

// An unknown hash matches no row, so signing out twice does no harm.
void CloudStore::removeSession(const QByteArray& tokenHash)
{
    Statement(m_db, "DELETE FROM sessions WHERE token_hash = ?").bind(1, tokenHash).run();
}

void CloudStore::addLink(const QByteArray& tokenHash, const QString& email, const QByteArray& requestHash,
                         qint64 expires)
{
    Statement(m_db, "INSERT INTO links (token_hash, email, request_hash, expires) VALUES (?, ?, ?, ?)")
        .bind(1, tokenHash)
        .bind(2, email)
        .bind(3, requestHash)
        .bind(4, expires)
        .run();
}

// Returns the address of the link if the token and the request hash both match, otherwise nullopt.
// As in takeChallenge, expired rows go first, so an old link is simply not found.
std::optional<QString> CloudStore::takeLink(const QByteArray& tokenHash, const QByteArray& requestHash,
                                            qint64 now)
{
    Statement(m_db, "DELETE FROM links WHERE expires < ?").bind(1, now).run();
    Statement lookup(m_db, "SELECT email, request_hash FROM links WHERE token_hash = ?");
    lookup.bind(1, tokenHash);
    if (!lookup.step())
        return std::nullopt;
    // Both values are copied out before the row they come from is deleted.
    const QString email = lookup.text(0);
    const QByteArray expected = lookup.blob(1);
    // A link is spent by its first use, also by a wrong answer: it cannot be tried again.
    Statement(m_db, "DELETE FROM links WHERE token_hash = ?").bind(1, tokenHash).run();
    if (expected.size() != requestHash.size() || expected != requestHash)
        return std::nullopt;
    return email;
}

// Leaves the data itself out and gives its length, which is in bytes because data is stored as a
// blob. An account without files gets an empty list.
QList<StoredFile> CloudStore::files(qint64 accountId)
{
    QList<StoredFile> result;
    Statement statement(
        m_db, "SELECT name, length(data), modified, revision FROM files WHERE account_id = ? ORDER BY name");
    statement.bind(1, accountId);
    while (statement.step())
        result.append({statement.text(0), statement.integer(1), statement.integer(2), statement.text(3)});
    return result;
}

// nullopt means there is no such file; an empty file gives an empty array instead.
std::optional<QByteArray> CloudStore::fileData(qint64 accountId, const QString& name)
{
    Statement statement(m_db, "SELECT data FROM files WHERE account_id = ? AND name = ?");
    statement.bind(1, accountId).bind(2, name);
    if (!statement.step())
        return std::nullopt;
    return statement.blob(0);
}

std::optional<StoredFile> CloudStore::fileInfo(qint64 accountId, const QString& name)
{
    Statement statement(m_db,
                        "SELECT name, length(data), modified, revision FROM files WHERE account_id = ? AND "
                        "name = ?");
    statement.bind(1, accountId).bind(2, name);
    if (!statement.step())
        return std::nullopt;
    return StoredFile{statement.text(0), statement.integer(1), statement.integer(2), statement.text(3)};
}

// sum() over no rows is NULL, which coalesce turns into 0. Files of 100 and 250 bytes give 350.
qint64 CloudStore::bytesUsed(qint64 accountId)
{
    Statement statement(m_db, "SELECT coalesce(sum(length(data)), 0) FROM files WHERE account_id = ?");
    statement.bind(1, accountId);
    return statement.step() ? statement.integer(0) : 0;
}

// OR IGNORE turns an existing name into a statement that succeeds and changes nothing, so run()
// alone does not tell; the row count has to be 1 as well. On false, *stored is untouched.
bool CloudStore::insertFile(qint64 accountId, const QString& name, const QByteArray& data, qint64 now,
                            const QString& revision, StoredFile* stored)
{
    // The primary key makes this the atomic put-if-absent two devices race on.
    if (!Statement(
             m_db,
             "INSERT OR IGNORE INTO files (account_id, name, data, revision, modified) VALUES (?, ?, ?, "
             "?, ?)")
             .bind(1, accountId)
             .bind(2, name)
             .bind(3, data)
             .bind(4, revision)
             .bind(5, now)
             .run() ||
        sqlite3_changes(m_db) != 1)
        return false;
    // StoredFile takes the time before the revision, the reverse of the bind order above.
    if (stored)
        *stored = {name, data.size(), now, revision};
    return true;
}

// Creates the file or overwrites it in one statement, whatever revision was there; excluded stands
// for the row that was to be inserted. Callers that must not overwrite use insertFile.
void CloudStore::replaceFile(qint64 accountId, const QString& name, const QByteArray& data, qint64 now,
                             const QString& revision, StoredFile* stored)
{
    Statement(m_db,
              "INSERT INTO files (account_id, name, data, revision, modified) VALUES (?, ?, ?, ?, ?) ON "
              "CONFLICT (account_id, name) DO UPDATE SET data = excluded.data, revision = excluded.revision, "
              "modified = excluded.modified")
        .bind(1, accountId)
        .bind(2, name)
        .bind(3, data)
        .bind(4, revision)
        .bind(5, now)
        .run();
    if (stored)
        *stored = {name, data.size(), now, revision};
}

// Because the revision changes, a delete that names the old one no longer matches afterwards.
bool CloudStore::touchFile(qint64 accountId, const QString& name, qint64 now, const QString& revision,
                           StoredFile* stored)
{
    Statement(m_db, "UPDATE files SET revision = ?, modified = ? WHERE account_id = ? AND name = ?")
        .bind(1, revision)
        .bind(2, now)
        .bind(3, accountId)
        .bind(4, name)
        .run();
    // Account and name are the primary key, so the update hits one row or, when there is no such
    // file, none.
    if (sqlite3_changes(m_db) != 1)
        return false;
    // The size is not known here, so the row is read back; the dereference relies on the update
    // having just found it.
    if (stored)
        *stored = *fileInfo(accountId, name);
    return true;
}

// An empty revision deletes any version. Otherwise the revision is part of the condition: with
// "rev-2" stored, a call with "rev-1" matches no row, returns false and leaves the file.
bool CloudStore::removeFile(qint64 accountId, const QString& name, const QString& revision)
{
    if (revision.isEmpty())
        Statement(m_db, "DELETE FROM files WHERE account_id = ? AND name = ?")
            .bind(1, accountId)
            .bind(2, name)
            .run();
    else
        Statement(m_db, "DELETE FROM files WHERE account_id = ? AND name = ? AND revision = ?")
            .bind(1, accountId)
            .bind(2, name)
            .bind(3, revision)
            .run();
    return sqlite3_changes(m_db) == 1;
}

// The account and its sessions stay. The deletion is already committed when VACUUM rebuilds the
// database file without the removed rows.
void CloudStore::removeAllFiles(qint64 accountId)
{
    Statement(m_db, "DELETE FROM files WHERE account_id = ?").bind(1, accountId).run();
    exec("VACUUM");
}

} // namespace rr::cloudserver
