/*
 * Wraps the SQLite C API, file access and the vault calls for the tests. SQL goes through
 * tryExec() when a test wants the result code, through exec() when failure is a test failure, and
 * through column() or scalar() when it wants values as text. The fixture's methods turn bare names
 * into paths in the test's own folder and use the cheap iteration count when creating.
 */
#include "VaultTestSupport.h"

#include <QFile>

namespace rr::veildb::test {

int tryExec(sqlite3* db, const std::string& sql)
{
    const char* tail = sql.c_str();
    int rc = SQLITE_DONE;
    while (tail && *tail && rc == SQLITE_DONE) {
        sqlite3_stmt* statement = nullptr;
        // Prepare compiles one statement and moves tail past it, which is how the loop walks
        // through "BEGIN; ...; COMMIT". It stops at the first failure, so a transaction begun
        // earlier in the string can stay open.
        rc = sqlite3_prepare_v2(db, tail, -1, &statement, &tail);
        if (rc != SQLITE_OK)
            return rc;
        if (!statement)
            return SQLITE_DONE; // only whitespace or comments left
        do
            rc = sqlite3_step(statement);
        while (rc == SQLITE_ROW);
        sqlite3_finalize(statement);
    }
    return rc;
}

void exec(sqlite3* db, const std::string& sql)
{
    const int rc = tryExec(db, sql);
    // ASSERT_EQ returns only from this function: the failure is recorded, but the caller carries
    // on.
    ASSERT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
}

std::vector<std::string> column(sqlite3* db, const std::string& sql)
{
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // A NULL becomes an empty string, so scalar() gives the same answer for NULL and for no
        // row at all.
        values.emplace_back(text ? text : "");
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    return values;
}

std::string scalar(sqlite3* db, const std::string& sql)
{
    const auto values = column(db, sql);
    return values.empty() ? std::string() : values.front();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, just like an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

std::unique_ptr<Database> VaultTest::create(const QString& name, const char* text)
{
    return Database::create(file(name), password(text), kTestIterations);
}

std::unique_ptr<Database> VaultTest::open(const QString& name, const char* text)
{
    return Database::open(file(name), password(text));
}

std::optional<OpenFailure> VaultTest::openFailure(const QString& name, const char* text)
{
    try {
        // The returned vault is dropped at once, so a successful probe leaves no connection open.
        open(name, text);
        return std::nullopt;
    } catch (const VeilDBException& e) {
        return e.failure();
    }
}

void VaultTest::createSampleVault(const QString& name, int rows)
{
    auto vault = create(name);
    exec(vault->handle(), "CREATE TABLE t(id INTEGER PRIMARY KEY, payload TEXT)");
    // One transaction around the inserts avoids a commit for each row. Each payload carries 200
    // hex digits from 100 random bytes, so two sample vaults differ in content.
    exec(vault->handle(), "BEGIN");
    for (int i = 0; i < rows; ++i)
        exec(vault->handle(), "INSERT INTO t(payload) VALUES (printf('row %d ', " + std::to_string(i) +
                                  ") || hex(randomblob(100)))");
    exec(vault->handle(), "COMMIT");
}

} // namespace rr::veildb::test
