#pragma once

#include "frameworks/VeilDB/VeilDatabase.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rr::veildb::test {

// Tests use a low iteration count; one test keeps the real default.
constexpr std::uint32_t kTestIterations = 1000;

inline SecureString password(const char* text = "correct horse battery staple")
{
    return SecureString::fromUtf8(text);
}

// Runs SQL on a connection and fails the test on error.
void exec(sqlite3* db, const std::string& sql);
// The SQLite result code of running sql to its end (SQLITE_DONE on success).
int tryExec(sqlite3* db, const std::string& sql);
// The first column of every row, as text.
std::vector<std::string> column(sqlite3* db, const std::string& sql);
std::string scalar(sqlite3* db, const std::string& sql);

QByteArray readAll(const QString& path);
void writeAll(const QString& path, const QByteArray& bytes);

// A private folder for one test, and vault helpers in it.
class VaultTest : public ::testing::Test {
  protected:
    VaultTest() { testing::allowCheapKeyDerivation(); }

    QString file(const QString& name) const { return m_dir.filePath(name); }
    std::unique_ptr<Database> create(const QString& name, const char* text = "correct horse battery staple");
    std::unique_ptr<Database> open(const QString& name, const char* text = "correct horse battery staple");
    // The failure Database::open reports, or nullopt when it opens.
    std::optional<OpenFailure> openFailure(const QString& name,
                                           const char* text = "correct horse battery staple");
    // A vault with a few pages of rows in table t(id, payload), closed again.
    void createSampleVault(const QString& name, int rows = 200);

    QTemporaryDir m_dir;
};

} // namespace rr::veildb::test
