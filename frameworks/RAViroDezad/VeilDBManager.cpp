/*
 * Runs SQL on one encrypted vault through a single SQLite connection, and carries that vault
 * through open, create, re-key, restore, compaction and close. Calls that use the connection take
 * a re-entrant lock, and a transaction keeps its hold until commit or rollback. A statement is
 * prepared or taken from a cache, gets its parameters bound and is stepped, with rows going to a
 * callback. When the engine finds the file replaced, a single statement outside a transaction is
 * tried once more on the new file. Settings and the cached password have their own mutex. Work on
 * the serial queue takes the connection lock too.
 */
#include "frameworks/RAViroDezad/VeilDBManager.h"

#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/SQLFunctions.h"
#include "frameworks/VeilDB/VeilDatabase.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rr {

namespace {

const QString kErrorDomain = QStringLiteral("VeilDBManagerErrorDomain");
const QString kSyncUsernameKey = QStringLiteral("QVSyncUsernameKey");
const QString kCloudUserIdKey = QStringLiteral("QVRurureruCloudUserIdKey");
// Reaching this count drops the idle statements together, not the oldest one. Statements still
// running stay, so the cache can hold more than they leave room for.
constexpr int kStatementCacheLimit = 128;
// The page cache holds the whole vault while it can, so that a search decrypts each page once
// instead of on every pass. It is bounded because every cached page is decrypted content.
// SQLite takes pages as it reads them: a limit above the vault's size costs nothing.
constexpr qint64 kMebibyte = 1024 * 1024;
// With a quarter added for growth, a vault of up to 25.6 MiB gets this least size, and one above
// 192 MiB gets the most.
constexpr qint64 kLeastPageCache = 32 * kMebibyte;
constexpr qint64 kMostPageCache = 256 * kMebibyte;
constexpr qint64 kPageCacheStep = 16 * kMebibyte;

// A lock that a thread may take again and may keep across calls: a transaction holds it
// from begin to commit, so other threads' statements wait instead of joining it.
class ConnectionLock {
  public:
    // The mutex guards only the owner and the depth. It is free again once this returns, so a
    // thread that holds the connection for long does not block one that merely asks who holds it.
    void lock()
    {
        const auto me = std::this_thread::get_id();
        std::unique_lock guard(m_mutex);
        // The holder only counts up. A statement inside a transaction takes the depth from 1 to 2
        // and back to 1, so other threads keep waiting until the transaction gives up its own
        // hold.
        if (m_depth > 0 && m_owner == me) {
            ++m_depth;
            return;
        }
        m_released.wait(guard, [this] { return m_depth == 0; });
        m_owner = me;
        m_depth = 1;
    }
    // Each lock needs one unlock from the thread that holds it, because only the depth is looked
    // at here. At depth 0 the call does nothing.
    void unlock()
    {
        std::unique_lock guard(m_mutex);
        if (m_depth == 0)
            return;
        if (--m_depth == 0) {
            m_owner = {};
            // The mutex is let go before the notification, so that a woken thread does not run
            // straight into it.
            guard.unlock();
            m_released.notify_all();
        }
    }
    bool heldByCurrentThread() const
    {
        std::lock_guard guard(m_mutex);
        return m_depth > 0 && m_owner == std::this_thread::get_id();
    }

  private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    // A default id stands for no thread. It counts only together with a depth above 0.
    std::thread::id m_owner;
    int m_depth = 0;
};

// Holds the connection for a scope, so an exception thrown by a statement or a row callback gives
// it back too.
class Locked {
  public:
    explicit Locked(ConnectionLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~Locked() { m_lock.unlock(); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    ConnectionLock& m_lock;
};

// The engine refused the vault file because another program renamed a new one over it.
class VaultReplaced : public DatabaseException {
  public:
    VaultReplaced()
        : DatabaseException(QStringLiteral("Database error: the vault file was replaced"),
                            SQLITE_READONLY_DBMOVED)
    {
    }
};

// The same, when the cached password does not open the new file: the manager has closed.
class VaultLost : public DatabaseException {
  public:
    VaultLost()
        : DatabaseException(L("The vault was changed by another program. Unlock it again with its "
                              "current master password."),
                            SQLITE_READONLY_DBMOVED)
    {
    }
};

QString openFailureText(veildb::OpenFailure failure)
{
    // There is no default case, so a compiler can warn when an enumerator is added. A value
    // outside the list gives an empty text.
    switch (failure) {
    case veildb::OpenFailure::FileMissing:
        return L("The vault file does not exist.");
    case veildb::OpenFailure::WrongPassword:
        return L("The password is not the vault's master password.");
    case veildb::OpenFailure::NotAVault:
        return L("The file is not a Rurureru vault.");
    case veildb::OpenFailure::Damaged:
        return L("The vault file is damaged.");
    case veildb::OpenFailure::NewerFormat:
        return L("The vault was written by a newer version of Rurureru.");
    case veildb::OpenFailure::IOFailure:
        return L("The vault file could not be read or written.");
    }
    return {};
}

// ATTACH with a key and DETACH are turned into the engine's attach and detach: the engine
// must know the key before SQLite touches the file.
const QRegularExpression& attachPattern()
{
    // Group 1 is the path, as a placeholder or a quoted literal, and group 2 is the schema name.
    // The key must be a placeholder, so a password never stands in the SQL text. ATTACH 'a.db' AS
    // other KEY ? matches; the same statement without KEY does not.
    static const QRegularExpression pattern(
        QStringLiteral(
            R"(^\s*ATTACH\s+(?:DATABASE\s+)?(\?|'(?:[^']|'')*')\s+AS\s+(\?|[A-Za-z_][A-Za-z0-9_]*)\s+KEY\s+\?\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
const QRegularExpression& detachPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*DETACH\s+(?:DATABASE\s+)?(\?|[A-Za-z_][A-Za-z0-9_]*)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
const QRegularExpression& vacuumPattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*VACUUM\s*;?\s*$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}
const QRegularExpression& plainAttachPattern()
{
    // Tried only after the full pattern has failed, to catch the remaining forms of ATTACH before
    // SQLite sees them.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*ATTACH\b)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isSchemaName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // A name given as a parameter has not passed the identifier part of the patterns, so it is
    // checked here. SQLite keeps main and temp for its own schemas, in upper or lower case.
    const QString lower = name.toLower();
    return pattern.match(name).hasMatch() && lower != QLatin1String("main") && lower != QLatin1String("temp");
}

SecureString keyFromVariant(const QVariant& value)
{
    // A SecureString is handed on as it is and a plain string is converted. Other types are
    // refused rather than turned into text that would silently be a wrong key.
    if (value.metaType() == QMetaType::fromType<SecureString>())
        return value.value<SecureString>();
    if (value.metaType().id() == QMetaType::QString)
        return SecureString::fromQString(value.toString());
    throw DatabaseException(QStringLiteral("The key of an attached database must be a password"));
}

} // namespace

int SQLCursor::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

bool SQLCursor::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

QString SQLCursor::text(int column) const
{
    // The text is fetched before its length, because the byte count belongs to the UTF-8 form
    // which that call produces. SQL NULL gives a null string, and an empty text an empty one that
    // is not null.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
}

QByteArrayView SQLCursor::utf8(int column) const
{
    // The view points into SQLite's own memory. It holds only until the statement is stepped or
    // reset, or the column is converted to another type.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? QByteArrayView(text, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
}

const QString& SQLSharedText::text(const SQLCursor& row, int column)
{
    const QByteArrayView bytes = row.utf8(column);
    // Repeated values in successive rows keep the one decoded string instead of making a new one
    // each time. Null is compared separately because a null view and an empty view count as equal.
    // The returned reference shows the new text after the next call with different bytes.
    if (bytes != QByteArrayView(m_bytes) || m_text.isNull() != bytes.isNull()) {
        m_bytes = bytes.toByteArray();
        m_text = bytes.isNull() ? QString() : QString::fromUtf8(bytes);
    }
    return m_text;
}

qint64 SQLCursor::integer(int column) const
{
    // SQL NULL reads as 0 here; isNull tells the two apart.
    return sqlite3_column_int64(m_statement, column);
}

QByteArray SQLCursor::blob(int column) const
{
    // SQLite gives a null pointer for a blob of length zero as well as for NULL, so both come back
    // as an empty array.
    const void* data = sqlite3_column_blob(m_statement, column);
    return data ? QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(m_statement, column))
                : QByteArray();
}

QVariant SQLCursor::value(int column) const
{
    // The type is read before a value is fetched, since SQLite leaves it undefined after a
    // conversion. NULL falls to the default and becomes an invalid variant.
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(integer(column));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return QVariant();
    }
}

SQLRow SQLCursor::row() const
{
    // The values are taken out of SQLite's memory, so the row can be kept after the cursor has
    // moved on.
    const int columns = columnCount();
    SQLRow values;
    values.reserve(columns);
    for (int i = 0; i < columns; ++i)
        values.append(value(i));
    return values;
}

struct VeilDBManager::Impl {
    // Settings and the cached password.
    mutable std::mutex stateMutex;
    QString path;
    std::optional<SecureString> cachedPassword;
    std::uint32_t kdfIterations = veildb::kDefaultKdfIterations;
    bool useHMAC = true;
    VeilDBManagerDelegate* delegate = nullptr;

    // The connection, guarded by lock.
    ConnectionLock lock;
    // Null while the vault is closed.
    std::unique_ptr<veildb::Database> database;
    // Keyed by the exact SQL text and owned here. The statements must be finalized before their
    // connection goes.
    QHash<QString, sqlite3_stmt*> statements;
    // Each level also stands for one hold on the lock. Depth 1 is the BEGIN, depth 2 the savepoint
    // rr_level_1, depth 3 rr_level_2; in a bulk transaction the deeper levels are only counted.
    int transactionDepth = 0;
    // The page cache's limit now set on the connection.
    int pageCacheKiB = 0;
    // A bulk transaction nests without savepoints; a nested rollback breaks it for good.
    bool bulkTransaction = false;
    bool bulkTransactionBroken = false;
    // Atomic, so that isDatabaseUnlocked can answer while another thread is busy with the
    // connection.
    std::atomic<bool> open{false};

    // Closes announced by a lock and not yet run.
    std::mutex closeMutex;
    std::condition_variable closeDone;
    int announcedCloses = 0;

    // Declared last, destroyed first: its destruction runs the blocks still queued while the
    // connection is there.
    std::unique_ptr<SerialQueue> queue = std::make_unique<SerialQueue>(QStringLiteral("VeilDBManager"));

    // Throws when the vault is closed, so code that has called this may use the database pointer
    // without a check.
    sqlite3* handle()
    {
        if (!database)
            throw DatabaseException(QStringLiteral("The vault is not open"), SQLITE_MISUSE);
        return database->handle();
    }

    [[noreturn]] void raise(int code)
    {
        // Looked at before the SQLite error, because runOnCurrentVault recognises a replaced file
        // by the type of this exception.
        if (database && database->wasReplaced())
            throw VaultReplaced();
        sqlite3* db = database ? database->handle() : nullptr;
        // The connection's message describes its latest call, so this must run before anything
        // else is asked of SQLite. Without a connection only the general text for the code is
        // left.
        const QString message =
            db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
        throw DatabaseException(QStringLiteral("Database error: %1").arg(message),
                                db ? sqlite3_extended_errcode(db) : code);
    }

    // Also ends statements that are still running, so it belongs to closing and re-keying. Other
    // places use finalizeIdleStatements.
    void finalizeStatements()
    {
        for (sqlite3_stmt* statement : std::as_const(statements))
            sqlite3_finalize(statement);
        statements.clear();
    }

    // A cached statement is reset after its run and kept; a private one has to be finalized by the
    // run that asked for it.
    struct Prepared {
        sqlite3_stmt* statement;
        bool cached;
    };

    // A statement from the cache; a private one when the cached one is still running (the
    // same query run again from inside its own row callback).
    Prepared prepare(const QString& sql)
    {
        sqlite3* db = handle();
        const auto found = statements.constFind(sql);
        // Resetting a busy statement would restart the outer loop that is still reading from it,
        // so it is left alone and a second one is compiled below.
        if (found != statements.constEnd() && !sqlite3_stmt_busy(*found)) {
            sqlite3_reset(*found);
            sqlite3_clear_bindings(*found);
            return {*found, true};
        }
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        // The persistent flag tells SQLite that the statement will be kept for long. The tail is
        // where the first statement ends.
        int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                    &statement, &tail);
        if (rc != SQLITE_OK)
            raise(rc);
        // SQL that is empty or only a comment compiles without an error but yields no statement.
        if (!statement)
            throw DatabaseException(QStringLiteral("Database error: no statement to run"));
        // A second statement would be silently ignored; refuse it instead.
        sqlite3_stmt* second = nullptr;
        // Compiling the tail tells a second statement from harmless leftovers: "SELECT 1; -- note"
        // passes, because a comment gives no statement, while "SELECT 1; SELECT 2" is refused.
        if (tail && *tail && sqlite3_prepare_v2(db, tail, -1, &second, nullptr) == SQLITE_OK && second) {
            sqlite3_finalize(second);
            sqlite3_finalize(statement);
            throw DatabaseException(
                QStringLiteral("Database error: one statement at a time (use executeScript)"));
        }
        // The running statement keeps its place in the cache. Inserting this one would overwrite
        // that entry, and nobody would finalize the old pointer.
        if (found != statements.constEnd())
            return {statement, false};
        // With 128 entries of which one is running, this leaves that one, and the insert makes
        // two.
        if (int(statements.size()) >= kStatementCacheLimit)
            finalizeIdleStatements();
        statements.insert(sql, statement);
        return {statement, true};
    }

    void finalizeIdleStatements()
    {
        for (auto it = statements.begin(); it != statements.end();) {
            // A busy statement belongs to a run further up the call stack and must stay alive.
            if (sqlite3_stmt_busy(*it)) {
                ++it;
                continue;
            }
            sqlite3_finalize(*it);
            it = statements.erase(it);
        }
    }

    // The UTF-8 of a statement's texts, bound in place: SQLite reads them until the statement is
    // reset, so the buffer lives as long as the run and never moves once filled.
    using BoundTexts = QVarLengthArray<char, 4096>;

    void bind(sqlite3_stmt* statement, const QVariantList& params, BoundTexts& texts)
    {
        // SQLite would take a placeholder without a value as NULL, so too few parameters could
        // write or match the wrong thing without an error. The counts must be equal.
        const int expected = sqlite3_bind_parameter_count(statement);
        if (expected != params.size())
            throw DatabaseException(QStringLiteral("Database error: %1 parameters given for %2 placeholders")
                                        .arg(params.size())
                                        .arg(expected));
        // A UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for
        // its two units. "é€" reserves 6 bytes and uses 5. Growing the buffer later would move it
        // and leave the texts already bound pointing at freed memory.
        qsizetype room = 0;
        for (const QVariant& value : params)
            if (value.metaType().id() == QMetaType::QString)
                room += 3 * static_cast<const QString*>(value.constData())->size();
        texts.reserve(room);
        // A bound text is its own string or a converted one; either is kept until the end.
        auto bindText = [&](int index, const QString& text) {
            const qsizetype at = texts.size();
            // The array is opened to its full capacity so that the encoder can write into it, then
            // cut back to the bytes really written. Neither resize goes beyond the capacity, so
            // nothing moves.
            texts.resize(texts.capacity());
            char* end = texts.data() + at;
            if (text.isValidUtf16()) {
                QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
                end = encoder.appendToBuffer(end, text);
            } else {
                // Unpaired surrogates become what toUtf8 makes of them, as they always have.
                const QByteArray utf8 = text.toUtf8();
                end = std::copy(utf8.cbegin(), utf8.cend(), end);
            }
            texts.resize(end - texts.data());
            // The pointer is not null even for an empty text, so that is bound as a text of length
            // 0 and not as NULL.
            return sqlite3_bind_text64(statement, index, texts.data() + at,
                                       sqlite3_uint64(end - texts.data() - at), SQLITE_STATIC, SQLITE_UTF8);
        };
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& value = params.at(i);
            // SQLite counts placeholders from 1, the list from 0.
            const int index = i + 1;
            int rc = SQLITE_OK;
            // An invalid variant becomes SQL NULL. In Qt 6 a variant that holds a null QString is
            // not itself null, so such a string is stored as an empty text; pass an empty QVariant
            // to store NULL.
            if (!value.isValid() || value.isNull()) {
                rc = sqlite3_bind_null(statement, index);
            } else {
                switch (value.metaType().id()) {
                case QMetaType::QString:
                    rc = bindText(index, *static_cast<const QString*>(value.constData()));
                    break;
                case QMetaType::Bool:
                    rc = sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
                    break;
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::Long:
                case QMetaType::LongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                case QMetaType::ULong:
                case QMetaType::ULongLong:
                    rc = sqlite3_bind_int64(statement, index, value.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(statement, index, value.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    // The parameter list holds the bytes for as long as the run.
                    const auto* bytes = static_cast<const QByteArray*>(value.constData());
                    rc = sqlite3_bind_blob64(statement, index, bytes->constData(),
                                             sqlite3_uint64(bytes->size()), SQLITE_STATIC);
                    break;
                }
                case QMetaType::QDateTime: {
                    const QByteArray text = DataModel::timestamp(value.toDateTime()).toUtf8();
                    // This text is a local that ends with the case, so SQLite is told to make its
                    // own copy.
                    rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                }
                default: {
                    // Checked ahead of the text conversion, so that a password cannot end up as an
                    // ordinary value in a table.
                    if (value.metaType() == QMetaType::fromType<SecureString>())
                        throw DatabaseException(
                            QStringLiteral("Database error: a password is bound only as a key"));
                    const QByteArray text = value.toString().toUtf8();
                    rc = sqlite3_bind_text64(statement, index, text.constData(), sqlite3_uint64(text.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                raise(rc);
        }
    }

    // Runs one statement; rows go to the callback when one is given.
    void run(const QString& sql, const QVariantList& params, const std::function<void(const SQLCursor&)>* row)
    {
        // If this throws there is nothing to clean up yet. From here on the guard below looks
        // after the statement.
        const Prepared prepared = prepare(sql);
        sqlite3_stmt* statement = prepared.statement;
        // Before the reset below, so that it outlives the bindings that point into it.
        BoundTexts texts;
        // Runs at the normal end, after an error and after an exception from the callback. A
        // cached statement left busy would keep its read open and force a private copy on the next
        // use.
        struct Reset {
            Prepared p;
            ~Reset()
            {
                if (!p.cached) {
                    sqlite3_finalize(p.statement);
                    return;
                }
                sqlite3_reset(p.statement);
                // A reset keeps the bindings, and these may point into the text buffer or the
                // parameter list, which both end with the run.
                sqlite3_clear_bindings(p.statement);
            }
        } reset{prepared};
        bind(statement, params, texts);
        const SQLCursor cursor(statement);
        // Without a callback the rows are stepped over and dropped. The callback runs in the
        // middle of the statement and may run others on the same connection, the same SQL
        // included.
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE)
                return;
            if (rc != SQLITE_ROW)
                raise(rc);
            if (row)
                (*row)(cursor);
        }
    }

    void runScript(const QString& sql)
    {
        sqlite3* db = handle();
        const QByteArray utf8 = sql.toUtf8();
        const char* next = utf8.constData();
        // Each pass compiles only the next statement, after the earlier ones have run, so a script
        // can use a table it has just created. What ran before a failure stays done unless the
        // caller has a transaction around the script.
        while (next && *next) {
            sqlite3_stmt* statement = nullptr;
            const char* tail = nullptr;
            int rc = sqlite3_prepare_v2(db, next, -1, &statement, &tail);
            if (rc != SQLITE_OK)
                raise(rc);
            // Moved on before the check below, or a comment that yields no statement would be
            // compiled again for ever.
            next = tail;
            if (!statement)
                continue;
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            }
            // Finalized before the result is looked at, so that a failed statement is not left
            // behind when raise throws.
            sqlite3_finalize(statement);
            if (rc != SQLITE_DONE)
                raise(rc);
        }
    }

    // Needed after open, create, re-key and compaction, because these settings belong to the
    // connection and are not stored in the vault.
    void configureConnection()
    {
        sqlite3* db = handle();
        // A statement waits up to 5 seconds for another program's lock on the file before it fails
        // as busy.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_extended_result_codes(db, 1);
        // SQLite leaves foreign keys off unless each connection turns them on, and ignores the
        // change inside a transaction, so it is made here.
        runScript(QStringLiteral("PRAGMA foreign_keys = ON;"));
        pageCacheKiB = 0;
        sizePageCache();
        registerSQLFunctions(db);
    }

    // The vault's size with room to grow, in steps so that most commits change nothing.
    void sizePageCache()
    {
        const char* file = sqlite3_db_filename(handle(), "main");
        const qint64 vault = file && *file ? QFileInfo(QString::fromUtf8(file)).size() : 0;
        // The added step less one makes the division round up. A vault of 100 MiB grows to 125 and
        // is rounded up to 128 MiB; one of 104 MiB comes to 130 and gets 144.
        const qint64 wanted = (vault + vault / 4 + kPageCacheStep - 1) / kPageCacheStep * kPageCacheStep;
        setPageCache(int(std::clamp(wanted, kLeastPageCache, kMostPageCache) / 1024));
    }

    void setPageCache(int kib)
    {
        if (kib == pageCacheKiB)
            return;
        // SQLite reads a negative size as KiB and a positive one as a number of pages.
        runScript(QStringLiteral("PRAGMA cache_size = -%1;").arg(kib));
        pageCacheKiB = kib;
    }

    // Closes the connection; a transaction still open on it is rolled back by SQLite.
    void closeConnection()
    {
        // SQLite cannot fully close a connection while statements on it exist, so they go first.
        // The caller must hold the lock, and keeps that hold: only the holds taken by open
        // transactions are released below.
        finalizeStatements();
        if (database && transactionDepth > 0)
            sqlite3_exec(database->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        database.reset();
        open = false;
        // The transaction's hold on the lock ends with it.
        for (; transactionDepth > 0; --transactionDepth)
            lock.unlock();
        bulkTransaction = false;
    }

    // Hands the value out under the mutex, so a caller does not work on the stored one while
    // setCachedPassword clears it.
    std::optional<SecureString> password() const
    {
        std::lock_guard guard(stateMutex);
        return cachedPassword;
    }
};

VeilDBManager& VeilDBManager::sharedManager()
{
    static VeilDBManager shared;
    return shared;
}

VeilDBManager::VeilDBManager(const QUrl& databaseUrl) : d(std::make_unique<Impl>())
{
    // Without a valid URL the path stays empty, and opening fails until one is set.
    if (databaseUrl.isValid())
        setDatabaseUrl(databaseUrl);
}

VeilDBManager::~VeilDBManager()
{
    // Not sync(): the shared manager goes at process exit, after thread-local state.
    d->queue.reset();
    Locked locked(d->lock);
    d->closeConnection();
}

void VeilDBManager::setDelegate(VeilDBManagerDelegate* delegate)
{
    std::lock_guard guard(d->stateMutex);
    d->delegate = delegate;
}

VeilDBManagerDelegate* VeilDBManager::delegate() const
{
    std::lock_guard guard(d->stateMutex);
    return d->delegate;
}

void VeilDBManager::setKdfIterations(std::uint32_t iterations)
{
    // Read when a vault is created or re-keyed, so a change does not touch the vault that is open
    // now.
    std::lock_guard guard(d->stateMutex);
    d->kdfIterations = iterations;
}

std::uint32_t VeilDBManager::kdfIterations() const
{
    std::lock_guard guard(d->stateMutex);
    return d->kdfIterations;
}

void VeilDBManager::setUseHMACPageProtection(bool useHMAC)
{
    std::lock_guard guard(d->stateMutex);
    d->useHMAC = useHMAC;
}

bool VeilDBManager::useHMACPageProtection() const
{
    std::lock_guard guard(d->stateMutex);
    return d->useHMAC;
}

void VeilDBManager::setDatabaseUrl(const QUrl& url)
{
    setDatabasePath(url.isLocalFile() ? url.toLocalFile() : url.path());
}

QUrl VeilDBManager::databaseUrl() const
{
    return QUrl::fromLocalFile(databasePath());
}

void VeilDBManager::setDatabasePath(const QString& path)
{
    // An open connection stays on its old file; the new path counts from the next open, create or
    // restore.
    std::lock_guard guard(d->stateMutex);
    d->path = path;
}

QString VeilDBManager::databasePath() const
{
    std::lock_guard guard(d->stateMutex);
    return d->path;
}

bool VeilDBManager::passwordIsValid(const SecureString& password)
{
    // A usable password is not empty, has no NUL byte and is valid UTF-8.
    if (password.isEmpty())
        return false;
    const auto bytes = password.bytes();
    // A NUL would cut the password short inside the key derivation of other tools.
    if (std::find(bytes.begin(), bytes.end(), std::uint8_t(0)) != bytes.end())
        return false;
    return QUtf8StringView(password.utf8(), qsizetype(password.size())).isValidUtf8();
}

namespace {
// Gives back false so that a caller can fill the error and leave in one statement. The error
// pointer may be null.
bool fail(Error* error, Error failure)
{
    if (error)
        *error = std::move(failure);
    return false;
}
} // namespace

bool VeilDBManager::openConnection(const SecureString& password, Error* error)
{
    const QString path = databasePath();
    if (path.isEmpty()) {
        return fail(error,
                    Error(kErrorDomain, int(veildb::OpenFailure::FileMissing), L("No vault file is set.")));
    }
    Locked locked(d->lock);
    // The old connection goes before the new one is tried, so after a failed open no vault is
    // open, even if one was before.
    d->closeConnection();
    try {
        d->database = veildb::Database::open(path, password);
        d->configureConnection();
    } catch (const veildb::VeilDBException& e) {
        // Also drops a database that did open but could not be configured.
        d->database.reset();
        if (e.failure() != veildb::OpenFailure::WrongPassword)
            QVLog(QStringLiteral("Unable to open the vault: %1").arg(openFailureText(e.failure())));
        return fail(error, Error(kErrorDomain, int(e.failure()), openFailureText(e.failure())));
    } catch (const RurureruException& e) {
        d->database.reset();
        QVLog(QStringLiteral("Unable to open the vault: %1").arg(e.message()));
        return fail(error, Error(kErrorDomain, -1, L("The vault could not be opened."), e.message()));
    }
    // Set only after the connection is configured. The password is kept for reopening the file if
    // another program replaces it.
    d->open = true;
    setCachedPassword(password);
    return true;
}

// A vault file that another program replaced is refused by the engine. After a compaction or
// a restore the cached password opens the new file, and the statement runs again there (it
// failed before it read or wrote anything); after a re-key the manager closes and the delegate
// locks. Never inside a transaction: the other program's rewrite cannot begin while one runs.
void VeilDBManager::runOnCurrentVault(const std::function<void()>& work)
{
    try {
        work();
        return;
    } catch (const VaultReplaced&) {
        // A new connection would not have the earlier statements of the transaction, so going on
        // there could commit half of it.
        if (d->transactionDepth > 0)
            throw;
        if (!reopenReplacedVault())
            throw VaultLost();
    }
    // This second run is outside the try block: if it fails too, the exception goes to the caller
    // instead of starting another round.
    work();
}

bool VeilDBManager::reopenReplacedVault()
{
    QVLog("The vault file was replaced by another program; opening the new file");
    const auto password = d->password();
    if (password && openConnection(*password))
        return true;
    // The owner hears of it through the delegate and locks to ask for the current password.
    setCachedPassword(std::nullopt);
    // The connection lock is held here. A delegate that waits for another thread which needs the
    // vault would wait for ever.
    if (VeilDBManagerDelegate* target = delegate())
        target->databaseWasReplaced(*this);
    return false;
}

// An exception from the delegate's open or create handling leaves no usable database: the
// connection is closed and the delegate hears of it as a database error.
bool VeilDBManager::runDelegateStep(const std::function<void(VeilDBManagerDelegate&)>& step, Error* error)
{
    // No delegate means there is nothing to prepare, which counts as success.
    VeilDBManagerDelegate* target = delegate();
    if (!target)
        return true;
    try {
        step(*target);
        return true;
    } catch (const std::exception& e) {
        const QString reason = QString::fromUtf8(e.what());
        QVLog(QStringLiteral("Database set-up failed: %1").arg(reason));
        {
            // Closed and forgotten before the delegate is told, so it finds the vault locked when
            // it handles the error.
            Locked locked(d->lock);
            d->closeConnection();
        }
        setCachedPassword(std::nullopt);
        const Error failure(kErrorDomain, -1, L("The vault could not be prepared for use."), reason);
        target->didEncounterDatabaseError(failure);
        return fail(error, failure);
    }
}

bool VeilDBManager::openRurureruDatabaseWithPassword(const SecureString& password, Error* error)
{
    // Tested first, so that an unusable password fails at once instead of waiting for a queued
    // close.
    if (!passwordIsValid(password))
        return fail(error, Error(kErrorDomain, int(veildb::OpenFailure::WrongPassword),
                                 L("The password is not valid.")));
    {
        // Bounded, so that a close that never comes cannot hold the unlock for good.
        std::unique_lock wait(d->closeMutex);
        // A close announced by a lock may still be on the queue when the user unlocks. Opening
        // before it ran would let that late close shut the new connection.
        if (!d->closeDone.wait_for(wait, std::chrono::seconds(60),
                                   [this] { return d->announcedCloses == 0; }))
            QVLog(QStringLiteral("A queued close of the vault did not come; opening anyway"));
    }
    if (!openConnection(password, error))
        return false;
    // The connection already works at this point, so the delegate can query and migrate the vault
    // in this call.
    return runDelegateStep([this](VeilDBManagerDelegate& target) { target.didOpenDatabase(*this); }, error);
}

bool VeilDBManager::openDatabaseWithCachedPassword(Error* error)
{
    // Does not wait for announced closes and does not call the delegate's open handling, unlike
    // the unlock with a typed password.
    const auto password = d->password();
    if (!password)
        return fail(error, Error(kErrorDomain, int(veildb::OpenFailure::WrongPassword),
                                 L("The vault's master password is not known.")));
    return openConnection(*password, error);
}

bool VeilDBManager::reopenDatabase(const SecureString* password)
{
    // A null pointer means the cached password. Without either there is nothing to try.
    const std::optional<SecureString> chosen =
        password ? std::optional<SecureString>(*password) : d->password();
    if (!chosen)
        return false;
    return openConnection(*chosen);
}

bool VeilDBManager::createRurureruDatabaseWithPassword(const SecureString& password, Error* error)
{
    const QString path = databasePath();
    if (!passwordIsValid(password) || path.isEmpty())
        return fail(error, Error(kErrorDomain, -1, L("A vault needs a file and a valid password.")));
    // An existing file is never created over. This also makes the removal below right, since the
    // file it deletes was made by this call.
    if (QFileInfo::exists(path))
        return fail(error, Error(kErrorDomain, -1, L("A vault already exists at this place.")));
    {
        // The lock covers only the making of the file and is given back before the delegate step.
        Locked locked(d->lock);
        d->closeConnection();
        try {
            const QString folder = QFileInfo(path).absolutePath();
            if (!QFileInfo::exists(folder) && !Paths::ensureDirectory(folder))
                throw DatabaseException(L("The vault's folder could not be made."));
            d->database = veildb::Database::create(path, password, kdfIterations());
            d->configureConnection();
        } catch (const RurureruException& e) {
            d->database.reset();
            QVLog(QStringLiteral("Unable to create the vault: %1").arg(e.message()));
            return fail(error, Error(kErrorDomain, -1, L("The vault could not be created."), e.message()));
        }
        d->open = true;
    }
    setCachedPassword(password);
    if (runDelegateStep([this](VeilDBManagerDelegate& target) { target.didCreateDatabase(*this); }, error))
        return true;
    // Nothing of the user's is in a vault whose set-up failed; a later create starts afresh.
    QFile::remove(path);
    return false;
}

bool VeilDBManager::rekeyDatabaseWithPassword(const SecureString& newPassword)
{
    bool done = false;
    if (passwordIsValid(newPassword)) {
        try {
            Locked locked(d->lock);
            // Checked before the statement below, which could otherwise run inside the open
            // transaction.
            if (d->transactionDepth > 0)
                throw DatabaseException(QStringLiteral("A re-key cannot run inside a transaction"));
            if (!d->database)
                throw DatabaseException(QStringLiteral("The vault is not open"));
            // A vault another program replaced is followed first, or the manager closes and its
            // owner locks: the old file is never the one re-keyed.
            runOnCurrentVault(
                [this] { d->run(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, nullptr); });
            // Done just before the engine works on the file, since even the statement above has
            // been put into the cache.
            d->finalizeStatements();
            d->database->rekey(newPassword, kdfIterations());
            d->configureConnection();
            done = true;
        } catch (const VaultLost&) {
            return false; // the delegate heard of it and locks
        } catch (const RurureruException& e) {
            QVLog(QStringLiteral("Re-key failed: %1").arg(e.message()));
        }
    }
    if (done) {
        // The cached password changes only after the whole re-key went through. Until then the old
        // one is still the one that can reopen the file.
        setCachedPassword(newPassword);
        return true;
    }
    if (VeilDBManagerDelegate* target = delegate())
        target->didEncounterRekeyError();
    return false;
}

bool VeilDBManager::restoreDatabaseFromFileAtPath(const QString& backupPath, Error* error)
{
    return restoreDatabaseFromFileAtPath(backupPath, d->password(), error);
}

bool VeilDBManager::restoreDatabaseFromFileAtPath(const QString& backupPath,
                                                  const std::optional<SecureString>& password, Error* error)
{
    auto failRestore = [&](const QString& reason, int code = -1) {
        QVLog(QStringLiteral("Restore failed: %1").arg(reason));
        return fail(error, Error(kErrorDomain, code, L("The backup could not be restored."), reason));
    };
    if (!password)
        return failRestore(L("The vault's master password is not known."));
    Locked locked(d->lock);
    // The file is written only while no connection is on it. The vault stays closed afterwards,
    // whether the restore worked or not, so the caller has to open it again.
    d->closeConnection();
    try {
        veildb::restoreFromBackup(backupPath, databasePath(), *password);
    } catch (const veildb::VeilDBException& e) {
        return failRestore(openFailureText(e.failure()), int(e.failure()));
    } catch (const RurureruException& e) {
        return failRestore(e.message());
    }
    return true;
}

bool VeilDBManager::isWrongPasswordError(const Error& error)
{
    // The domain is compared too, because another domain may use the same number for something
    // else.
    return error.domain() == kErrorDomain && error.code() == int(veildb::OpenFailure::WrongPassword);
}

SecureString VeilDBManager::cachedPassword() const
{
    // An empty value means that none is cached; hasCachedPassword gives a plain answer.
    return d->password().value_or(SecureString());
}

bool VeilDBManager::hasCachedPassword() const
{
    return d->password().has_value();
}

void VeilDBManager::setCachedPassword(const std::optional<SecureString>& password)
{
    std::lock_guard guard(d->stateMutex);
    // The old value is cleared itself, not just replaced, so that its content is not left to the
    // assignment.
    if (d->cachedPassword)
        d->cachedPassword->clear();
    d->cachedPassword = password;
}

bool VeilDBManager::databaseExists() const
{
    const QString path = databasePath();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool VeilDBManager::isDatabaseUnlocked() const
{
    return d->open;
}

void VeilDBManager::closeDatabase()
{
    // Keeps the cached password, so openDatabaseWithCachedPassword can open the vault again.
    // reallyCloseDatabase forgets it as well.
    Locked locked(d->lock);
    d->closeConnection();
}

void VeilDBManager::reallyCloseDatabase()
{
    // An empty block on the serial queue lets the blocks ahead of it finish before the close. A
    // thread that holds the connection must not wait like this: those blocks need the lock it has,
    // and neither side would go on.
    if (!d->lock.heldByCurrentThread())
        d->queue->sync([] {});
    closeDatabase();
    setCachedPassword(std::nullopt);
}

void VeilDBManager::announceClose()
{
    // Must come before the matching closeAnnouncedDatabase is queued, so that an unlock in between
    // already sees the count and waits.
    std::lock_guard guard(d->closeMutex);
    ++d->announcedCloses;
}

void VeilDBManager::closeAnnouncedDatabase()
{
    reallyCloseDatabase();
    // Counted down only after the close is complete, since the waiting unlock opens the vault as
    // soon as the count is 0.
    std::lock_guard guard(d->closeMutex);
    if (d->announcedCloses > 0)
        --d->announcedCloses;
    d->closeDone.notify_all();
}

void VeilDBManager::execute(const QString& sql)
{
    execute(sql, {});
}

void VeilDBManager::execute(const QString& sql, const QVariantList& params)
{
    Locked locked(d->lock);
    // Most statements are neither: a look at the first word spares the patterns.
    const QStringView head = QStringView(sql).trimmed();
    const bool mayBeEngineCommand = head.startsWith(u"ATTACH", Qt::CaseInsensitive) ||
                                    head.startsWith(u"DETACH", Qt::CaseInsensitive) ||
                                    head.startsWith(u"VACUUM", Qt::CaseInsensitive);
    if (!mayBeEngineCommand) {
        runOnCurrentVault([&] { d->run(sql, params, nullptr); });
        return;
    }
    if (const auto match = attachPattern().match(sql); match.hasMatch()) {
        int next = 0;
        // Parameters are used up in the order of the placeholders. ATTACH ? AS ? KEY ? needs path,
        // name and key, while ATTACH 'a.db' AS other KEY ? needs the key alone.
        auto take = [&](const QString& token) -> QVariant {
            if (token != QLatin1String("?"))
                return token;
            if (next >= params.size())
                throw DatabaseException(QStringLiteral("Database error: missing parameters for ATTACH"));
            return params.at(next++);
        };
        QString path = take(match.captured(1)).toString();
        // The token from the SQL decides, not the path, so a bound path that begins with a quote
        // is kept as it is. In a literal the outer quotes go and doubled ones become single:
        // 'it''s.db' gives it's.db.
        if (match.captured(1).startsWith(QLatin1Char('\'')))
            path = path.mid(1, path.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        const QString schema = take(match.captured(2)).toString();
        if (next >= params.size())
            throw DatabaseException(QStringLiteral("Database error: missing key for ATTACH"));
        const SecureString key = keyFromVariant(params.at(next++));
        if (next != params.size())
            throw DatabaseException(QStringLiteral("Database error: too many parameters for ATTACH"));
        if (!isSchemaName(schema))
            throw DatabaseException(QStringLiteral("Database error: not a usable schema name for ATTACH"));
        // Called only for its exception when the vault is closed, since the database pointer is
        // used right after.
        d->handle();
        d->finalizeIdleStatements();
        d->database->attach(path, schema, key, true);
        return;
    }
    if (const auto match = detachPattern().match(sql); match.hasMatch()) {
        QString schema = match.captured(1);
        if (schema == QLatin1String("?")) {
            if (params.size() != 1)
                throw DatabaseException(QStringLiteral("Database error: DETACH takes one parameter"));
            schema = params.first().toString();
        }
        if (!isSchemaName(schema))
            throw DatabaseException(QStringLiteral("Database error: not a usable schema name for DETACH"));
        d->handle();
        // Cached statements may name the schema that is about to go.
        d->finalizeIdleStatements();
        d->database->detach(schema);
        return;
    }
    // Compaction rewrites the file through the engine (a copy renamed over the vault).
    if (vacuumPattern().match(sql).hasMatch()) {
        d->handle();
        // The rewrite puts another file in the vault's place, which an open transaction could not
        // be carried over to.
        if (d->transactionDepth > 0)
            throw DatabaseException(
                QStringLiteral("Database error: cannot VACUUM from within a transaction"));
        d->finalizeIdleStatements();
        d->database->compact();
        // Applies the connection settings again, and fits the page cache to the size the file has
        // now.
        d->configureConnection();
        return;
    }
    if (plainAttachPattern().match(sql).hasMatch())
        throw DatabaseException(QStringLiteral("Database error: a database is attached only with its key"));
    runOnCurrentVault([&] { d->run(sql, params, nullptr); });
}

void VeilDBManager::executeScript(const QString& sql)
{
    Locked locked(d->lock);
    // Not run again on a replaced file: the statements before the one that found it are done.
    d->runScript(sql);
}

QVariant VeilDBManager::getScalar(const QString& sql, const QVariantList& params)
{
    QVariant result;
    // The query runs to its end, but only the first column of the first row is kept. No row and a
    // NULL both give an invalid variant, which toInt turns into 0.
    bool first = true;
    forEachRow(sql, params, [&](const SQLRow& row) {
        if (first && !row.isEmpty())
            result = row.first();
        first = false;
    });
    return result;
}

SQLRows VeilDBManager::rowsFor(const QString& sql, const QVariantList& params)
{
    SQLRows rows;
    forEachRow(sql, params, [&](const SQLRow& row) { rows.append(row); });
    return rows;
}

SQLRows VeilDBManager::rowsFor(const QString& sql, const QVariantList& params, Error* error)
{
    try {
        return rowsFor(sql, params);
    } catch (const DatabaseException& e) {
        // Without an error to fill, the exception goes on, so a caller cannot take a failure for
        // an empty result.
        if (!error)
            throw;
        *error = Error(kErrorDomain, e.sqliteCode(), L("The vault could not be read."), e.message());
        return {};
    }
}

void VeilDBManager::forEachRow(const QString& sql, const QVariantList& params,
                               const std::function<void(const SQLRow&)>& row)
{
    // Copies each column of each row. For large results forEachCursor lets the callback read only
    // what it needs.
    forEachCursor(sql, params, [&](const SQLCursor& cursor) { row(cursor.row()); });
}

void VeilDBManager::forEachCursor(const QString& sql, const QVariantList& params,
                                  const std::function<void(const SQLCursor&)>& row)
{
    Locked locked(d->lock);
    // The cursor and the views it gives are good only during the callback. Other threads wait
    // until the last row is done.
    runOnCurrentVault([&] { d->run(sql, params, &row); });
}

int VeilDBManager::changes() const
{
    // The count is that of the connection's latest write. It belongs to the caller's own statement
    // only if the caller kept the lock since then, by a transaction or by a block on the queue.
    Locked locked(d->lock);
    return d->database ? sqlite3_changes(d->database->handle()) : 0;
}

void VeilDBManager::beginTransaction()
{
    // Taken by hand, because the hold must outlast this call: commitTransaction or
    // rollbackTransaction gives it back.
    d->lock.lock();
    try {
        // The outermost level asks for the write lock at once, so a conflict with another program
        // shows here and not halfway through the work. Inside it, depth 1 sets savepoint
        // rr_level_1 and depth 2 sets rr_level_2.
        if (d->transactionDepth == 0)
            runOnCurrentVault([this] { d->runScript(QStringLiteral("BEGIN IMMEDIATE")); });
        else if (!d->bulkTransaction)
            d->runScript(QStringLiteral("SAVEPOINT rr_level_%1").arg(d->transactionDepth));
    } catch (...) {
        // A begin that failed has no commit or rollback to follow, so its hold must end here.
        d->lock.unlock();
        throw;
    }
    ++d->transactionDepth;
}

void VeilDBManager::beginBulkTransaction()
{
    // A bulk mode switched on inside another transaction would leave the savepoints already set
    // without their release.
    if (inTransaction())
        throw DatabaseException(
            QStringLiteral("Database error: a bulk transaction must be the outermost one"));
    beginTransaction();
    // Set only after the begin, so that a failed one does not leave the mode on for the next
    // transaction.
    d->bulkTransaction = true;
    d->bulkTransactionBroken = false;
    // A bulk write keeps what it changed in memory up to the cache's bound: a smaller cache
    // writes pages out before the commit and reads them back to change them again.
    try {
        d->setPageCache(int(kMostPageCache / 1024));
    } catch (const DatabaseException& e) {
        QVLog(QStringLiteral("The page cache keeps its size: %1").arg(e.message()));
    }
}

void VeilDBManager::commitTransaction()
{
    // This asks for a transaction of the calling thread, so one thread cannot commit what another
    // began.
    if (!inTransaction())
        throw DatabaseException(QStringLiteral("Database error: no transaction to commit"));
    // On a failure the transaction stays open for the caller's rollback.
    if (d->transactionDepth == 1) {
        if (d->bulkTransaction && d->bulkTransactionBroken)
            throw DatabaseException(
                QStringLiteral("Database error: part of the transaction failed; it can only be rolled back"));
        d->runScript(QStringLiteral("COMMIT"));
        // Cleared only after COMMIT went through. If that throws, the rollback still finds the
        // mode as it was.
        d->bulkTransaction = false;
        try {
            d->sizePageCache(); // the vault may have grown
        } catch (const DatabaseException& e) {
            // Logging is enough: the commit is done; only the cache stays at its old size.
            QVLog(QStringLiteral("The page cache keeps its size: %1").arg(e.message()));
        }
    } else if (!d->bulkTransaction) {
        // The savepoint was named before the depth went up, so the level at depth 2 is rr_level_1.
        d->runScript(QStringLiteral("RELEASE rr_level_%1").arg(d->transactionDepth - 1));
    }
    // Reached only on success. Each throw above leaves the depth and the hold in place for the
    // rollback.
    --d->transactionDepth;
    d->lock.unlock();
}

void VeilDBManager::rollbackTransaction()
{
    // Closing the connection ends its transactions and sets the depth to 0, so a
    // DatabaseTransaction destroyed after that does nothing here.
    if (!inTransaction())
        return;
    sqlite3* db = d->database ? d->database->handle() : nullptr;
    if (d->transactionDepth == 1) {
        d->bulkTransaction = false;
    } else if (d->bulkTransaction) {
        // Without savepoints a part cannot be undone alone: the whole transaction must go.
        d->bulkTransactionBroken = true;
        // Skips the SQL below, while the depth and the hold are still given back. The mark makes
        // the outermost commit refuse.
        db = nullptr;
    }
    if (db) {
        if (d->transactionDepth == 1) {
            // SQLite may have ended the transaction by itself after a serious error such as a full
            // disk; autocommit is then on again and there is nothing to roll back.
            if (!sqlite3_get_autocommit(db))
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            try {
                d->sizePageCache(); // back from a bulk transaction's size
            } catch (const DatabaseException& e) {
                QVLog(QStringLiteral("The page cache keeps its size: %1").arg(e.message()));
            }
        } else {
            const QByteArray level = QByteArray::number(d->transactionDepth - 1);
            // ROLLBACK TO undoes the work but leaves the savepoint in place, so the RELEASE has to
            // follow. Results are not looked at, because this runs in a destructor and the levels
            // must be counted down either way.
            sqlite3_exec(db, ("ROLLBACK TO rr_level_" + level).constData(), nullptr, nullptr, nullptr);
            sqlite3_exec(db, ("RELEASE rr_level_" + level).constData(), nullptr, nullptr, nullptr);
        }
    }
    --d->transactionDepth;
    d->lock.unlock();
}

bool VeilDBManager::inTransaction() const
{
    // The lock is asked first: the depth is a plain number, and only the thread that holds the
    // lock may read it.
    return d->lock.heldByCurrentThread() && d->transactionDepth > 0;
}

// A block on the queue never leaves a transaction open behind it: what it began and did not
// commit is rolled back, so the next block does not run inside it.
static void runQueued(VeilDBManager& manager, const std::function<void()>& block, bool rethrow)
{
    auto rollBackLeftovers = [&] {
        bool leftOver = false;
        // One rollback undoes one level, so this goes on until the outermost is gone.
        while (manager.inTransaction()) {
            leftOver = true;
            manager.rollbackTransaction();
        }
        return leftOver;
    };
    try {
        block();
    } catch (const std::exception& e) {
        // Must come before the exception goes on, while the connection lock is still held.
        rollBackLeftovers();
        if (rethrow)
            throw;
        // A queued block has no caller left to tell: it reports its own failures, this is the
        // last resort after its work was rolled back.
        QVLog(QStringLiteral("A queued database block failed: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // A block that returns normally with an open transaction loses that work too: only what it
    // committed stays.
    if (rollBackLeftovers())
        QVLog("A queued database block left a transaction open; it was rolled back");
}

void VeilDBManager::inQueue(const std::function<void()>& block)
{
    // Waiting for the queue here would block for ever, since the queued block needs the lock this
    // thread has. Run directly, the block joins the caller's transaction, and nothing is rolled
    // back on its behalf.
    if (d->lock.heldByCurrentThread()) {
        block();
        return;
    }
    d->queue->sync([this, &block] {
        Locked locked(d->lock);
        runQueued(*this, block, true);
    });
}

void VeilDBManager::inQueueAsync(std::function<void()> block)
{
    // The block is moved in because the call returns before it runs. The manager must still exist
    // then, which its destructor ensures by ending the queue first.
    d->queue->async([this, block = std::move(block)] {
        Locked locked(d->lock);
        runQueued(*this, block, false);
    });
}

int VeilDBManager::schemaVersion()
{
    // SQLite keeps this number in the file itself, and it is 0 in a database where it was never
    // set.
    return getScalar(QStringLiteral("PRAGMA user_version")).toInt();
}

void VeilDBManager::setSchemaVersion(int version)
{
    execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

qint64 VeilDBManager::databaseSize() const
{
    const QString path = databasePath();
    // The size of the file on disk, and 0 when no path is set or the file is missing.
    return path.isEmpty() ? 0 : QFileInfo(path).size();
}

bool VeilDBManager::backupDatabaseToPath(const QString& destinationPath, Error* error)
{
    try {
        // Held for the whole backup, so this manager's other statements wait until it is done. A
        // closed vault makes the next line throw, which ends as a failed backup.
        Locked locked(d->lock);
        d->handle();
        d->database->backupTo(destinationPath);
        return true;
    } catch (const RurureruException& e) {
        QVLog(QStringLiteral("Backup failed: %1").arg(e.message()));
        if (error)
            *error = Error(kErrorDomain, -1, L("The backup could not be made."), e.message());
        return false;
    }
}

QString VeilDBManager::cipherVersion() const
{
    return veildb::cipherVersion();
}

QString VeilDBManager::cipherProvider() const
{
    return veildb::cipherProvider();
}

QString VeilDBManager::engineVersion()
{
    return veildb::engineVersion();
}

QString VeilDBManager::applicationIdentifier()
{
    return QStringLiteral("org.rurureru.Rurureru");
}

QString VeilDBManager::preferenceValue(const QString& name)
{
    // If several rows carry the same name, the order by id makes each read pick the same one. A
    // missing preference gives an empty string.
    return getScalar(QStringLiteral(
                         "SELECT value FROM preferences WHERE name = ? AND scope = ? ORDER BY id LIMIT 1;"),
                     {name, applicationIdentifier()})
        .toString();
}

void VeilDBManager::setPreferenceValue(const QString& name, const QString& value)
{
    inQueue([&] {
        // Delete and insert go together, so a failed insert brings the old value back. Inside a
        // caller's transaction this is only a nested level and becomes lasting with the outer
        // commit.
        DatabaseTransaction transaction(*this);
        // Rows without a scope are removed as well, although preferenceValue does not read them.
        execute(QStringLiteral("DELETE FROM preferences WHERE name = ? AND (scope = ? OR scope IS NULL);"),
                {name, applicationIdentifier()});
        // The id is 16 random bytes written as 32 lower-case hex digits.
        execute(QStringLiteral("INSERT INTO preferences (id, scope, name, value) "
                               "VALUES (lower(hex(randomblob(16))), ?, ?, ?);"),
                {applicationIdentifier(), name, value});
        transaction.commit();
    });
}

QString VeilDBManager::getSyncUsername()
{
    return preferenceValue(kSyncUsernameKey);
}
void VeilDBManager::setSyncUsername(const QString& name)
{
    setPreferenceValue(kSyncUsernameKey, name);
}
QString VeilDBManager::getRurureruCloudUserId()
{
    return preferenceValue(kCloudUserIdKey);
}
void VeilDBManager::setRurureruCloudUserId(const QString& userId)
{
    setPreferenceValue(kCloudUserIdKey, userId);
}

DatabaseTransaction::DatabaseTransaction(VeilDBManager& manager) : m_manager(manager)
{
    // If this throws, the object was never made and its destructor does not run, so no rollback
    // follows a begin that failed.
    m_manager.beginTransaction();
}

DatabaseTransaction::~DatabaseTransaction()
{
    // Leaving the scope without commit, by a return or an exception, undoes this level.
    if (m_open)
        m_manager.rollbackTransaction();
}

void DatabaseTransaction::commit()
{
    m_manager.commitTransaction();
    // Reached only if the commit did not throw. After a failed commit the destructor still rolls
    // back and gives up the hold on the connection.
    m_open = false;
}

} // namespace rr
