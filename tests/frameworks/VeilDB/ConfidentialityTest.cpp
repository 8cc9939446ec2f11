// No table, index, schema name or row reaches the disk in the clear: not in the vault, not in its
// journal while a transaction is open. A control run on a plain SQLite file finds every marker,
// which shows that the search would see them.
#include "VaultTestSupport.h"

#include <QDir>

namespace rr::veildb::test {
namespace {

const char* const kMarkers[] = {"zebratable_q7", "zebracolumn_q7", "zebraindex_q7", "zebradata_q7"};

struct Findings {
    QStringList inDatabase;
    QStringList inJournal;
    bool journalExisted = false;
    QStringList otherFiles;
};

class Confidentiality : public VaultTest {
  protected:
    // Fills a database with marked rows, then changes every row inside a transaction with a
    // cache so small that pages spill to the file, and searches both files while it is open.
    Findings run(sqlite3* db, const QString& path)
    {
        Findings found;
        exec(db, "CREATE TABLE zebratable_q7(id INTEGER PRIMARY KEY, zebracolumn_q7 TEXT)");
        exec(db, "CREATE INDEX zebraindex_q7 ON zebratable_q7(zebracolumn_q7)");
        exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                 "INSERT INTO zebratable_q7(zebracolumn_q7) SELECT printf('zebradata_q7 %05d %s', i, "
                 "hex(randomblob(60))) FROM n");
        exec(db, "PRAGMA cache_size=5; BEGIN; UPDATE zebratable_q7 SET zebracolumn_q7 = "
                 "substr(zebracolumn_q7, 1, 20) || hex(randomblob(80))");
        // A sort larger than the cache needs no temporary file either.
        EXPECT_EQ(column(db, "SELECT zebracolumn_q7 FROM zebratable_q7 ORDER BY random()").size(), 400u);
        const QByteArray database = readAll(path);
        const QByteArray journal = readAll(path + QStringLiteral("-journal"));
        found.journalExisted = !journal.isEmpty();
        for (const char* marker : kMarkers) {
            if (database.contains(marker))
                found.inDatabase << QString::fromLatin1(marker);
            if (journal.contains(marker))
                found.inJournal << QString::fromLatin1(marker);
        }
        const QFileInfo info(path);
        for (const QString& name : QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden)) {
            if (name != info.fileName() && name != info.fileName() + QStringLiteral("-journal"))
                found.otherFiles << name;
        }
        exec(db, "COMMIT");
        return found;
    }
};

TEST_F(Confidentiality, VaultAndJournalHoldNoPlaintext)
{
    auto vault = create("vault.db");
    const Findings found = run(vault->handle(), file("vault.db"));
    EXPECT_TRUE(found.journalExisted);
    EXPECT_EQ(found.inDatabase, QStringList());
    EXPECT_EQ(found.inJournal, QStringList());
    EXPECT_EQ(found.otherFiles, QStringList());
    EXPECT_EQ(scalar(vault->handle(),
                     "SELECT count(*) FROM zebratable_q7 WHERE zebracolumn_q7 LIKE 'zebradata_q7%'"),
              "400");
}

TEST_F(Confidentiality, ControlRunOnAPlainFileFindsEveryMarker)
{
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file("plain.db").toUtf8().constData(), &plain,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "unix"),
              SQLITE_OK);
    exec(plain, "PRAGMA journal_mode=DELETE; PRAGMA temp_store=MEMORY");
    const Findings found = run(plain, file("plain.db"));
    sqlite3_close(plain);
    EXPECT_TRUE(found.journalExisted);
    EXPECT_EQ(found.inDatabase.size(), std::size(kMarkers));
    EXPECT_TRUE(found.inJournal.contains(QLatin1String("zebradata_q7")));
}

} // namespace
} // namespace rr::veildb::test
