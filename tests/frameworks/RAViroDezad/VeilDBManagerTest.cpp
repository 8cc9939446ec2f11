/*
 * Runs the vault manager end to end on real files: records that survive a reopen, failed opens,
 * nested and bulk transactions, bound values, queued blocks from several threads, re-keying,
 * backup and compaction. Records saved through the DM classes and SQL sent to vault.manager meet
 * in the same database, so a test can write one way and check the other. Failed opens and creates
 * return false and fill an Error, while failing statements and refused commits throw
 * DatabaseException. A transaction outlives such an exception until it is rolled back by a call,
 * by a DatabaseTransaction leaving scope or by the end of a queued block.
 */
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/VeilDB/VeilDatabase.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace rr;
using rr::test::names;
using rr::test::TestVault;

namespace {

// Counts the stored rows with plain SQL, so the result does not depend on record objects already
// in memory.
int entryCount(VeilDBManager& manager)
{
    return manager.getScalar(QStringLiteral("SELECT COUNT(*) FROM entries")).toInt();
}

} // namespace

TEST(VeilDBManager, VaultKeepsEveryRecordAcrossCloseAndReopen)
{
    TestVault vault;
    auto category = DMCategory::create(QStringLiteral("Banking"));
    category->setImage(QStringLiteral("bank.png"));
    category->save();
    // The password value holds a quote and a comment mark, so it comes back unchanged only if
    // values are never pasted into the SQL text.
    const auto entry = vault.addEntry(QStringLiteral("Bank"), category,
                                      {{QStringLiteral("Username"), QStringLiteral("jane")},
                                       {QStringLiteral("Password"), QStringLiteral("s3cret'; --")},
                                       {QStringLiteral("Website"), QStringLiteral("https://bank.example")}},
                                      true);
    // addEntry has already saved the entry, so the attachment needs a second save to reach the
    // file.
    entry->addAttachment(DMFileAttachment::create(QStringLiteral("card.pdf"), QByteArray("%PDF-1.4 card")));
    entry->save();
    // The note gets its name from its first line: "Shopping\nmilk, eggs" is listed as "Shopping",
    // while the note field keeps both lines.
    auto note = DMEntry::entryWithNote(QStringLiteral("Shopping\nmilk, eggs"));
    note->setCategory(category);
    note->save();

    // From here on everything is read back from the file by key. The objects above serve only to
    // supply those keys.
    ASSERT_TRUE(vault.reopen());

    const auto categories = DMCategory::getCategories();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first()->name(), QStringLiteral("Banking"));
    EXPECT_EQ(categories.first()->image(), QStringLiteral("bank.png"));

    const auto stored = DMEntry::entryWithKey(entry->key());
    ASSERT_TRUE(stored);
    stored->loadAssociations();
    EXPECT_EQ(stored->name(), QStringLiteral("Bank"));
    EXPECT_TRUE(stored->is_favorite());
    EXPECT_EQ(stored->category()->name(), QStringLiteral("Banking"));
    ASSERT_EQ(stored->fields().size(), 3);
    EXPECT_EQ(stored->fields()[0]->value(), QStringLiteral("jane"));
    EXPECT_EQ(stored->fields()[1]->value(), QStringLiteral("s3cret'; --"));
    // The kind of a field follows from its label: addEntry looks up the type by name, so
    // "Password" gives a masked password field and "Website" a URL field.
    EXPECT_TRUE(stored->fields()[1]->isPassword());
    EXPECT_TRUE(stored->fields()[1]->isMasked());
    EXPECT_TRUE(stored->fields()[2]->isURL());
    ASSERT_TRUE(stored->hasAttachments());
    const auto attachment = stored->attachments().first();
    EXPECT_EQ(attachment->fileType(), DMFileAttachmentTypePDF);
    EXPECT_TRUE(attachment->data().isEmpty()); // contents only on demand
    attachment->loadBinaryData();
    EXPECT_EQ(attachment->data(), QByteArray("%PDF-1.4 card"));

    const auto storedNote = DMEntry::entryWithKey(note->key());
    ASSERT_TRUE(storedNote);
    EXPECT_TRUE(storedNote->isNote());
    EXPECT_EQ(storedNote->name(), QStringLiteral("Shopping"));
    EXPECT_EQ(storedNote->noteField()->value(), QStringLiteral("Shopping\nmilk, eggs"));
}

TEST(VeilDBManager, OpenFailuresAreToldApartAndNeverReportedAsDatabaseErrors)
{
    TestVault vault;
    vault.manager.reallyCloseDatabase();
    Error error;
    EXPECT_FALSE(vault.manager.openRurureruDatabaseWithPassword(SecureString::fromUtf8("wrong"), &error));
    EXPECT_EQ(error.code(), int(veildb::OpenFailure::WrongPassword));
    EXPECT_FALSE(vault.manager.isDatabaseUnlocked());
    // A password that failed must not stay cached, or a later open with the cached password would
    // try it again.
    EXPECT_FALSE(vault.manager.hasCachedPassword());
    EXPECT_FALSE(vault.manager.openRurureruDatabaseWithPassword(SecureString()));
    // A wrong or empty password is an ordinary answer to the caller, so the delegate hears nothing
    // of it.
    EXPECT_TRUE(vault.errors.isEmpty());

    // Points into a folder that does not exist. The failed open must not create the file either,
    // as the next check shows.
    VeilDBManager missing(QUrl::fromLocalFile(vault.home.path() + QStringLiteral("/none/skein.db")));
    EXPECT_FALSE(missing.openRurureruDatabaseWithPassword(vault.password));
    EXPECT_FALSE(missing.databaseExists());
    // Creating never replaces a vault.
    EXPECT_FALSE(vault.manager.createRurureruDatabaseWithPassword(vault.password));
    // The old password still opens the vault, so the refused create left the file in place.
    EXPECT_TRUE(vault.manager.openRurureruDatabaseWithPassword(vault.password));
}

TEST(VeilDBManager, EveryFailedOpenOrCreateSaysWhy)
{
    TestVault vault;
    // Closing this way also drops the cached password, which the "no cached password" case below
    // depends on.
    vault.manager.reallyCloseDatabase();
    VeilDBManager missing(QUrl::fromLocalFile(vault.home.path() + QStringLiteral("/none/skein.db")));
    // The attempts are stored as functions and run in the loop, each with its own Error. A code of
    // 0 asks just for some error with a description.
    struct Case {
        const char* name;
        std::function<bool(Error*)> attempt;
        int code; // 0: any code
    };
    const Case cases[] = {
        {"an empty password",
         [&](Error* e) { return vault.manager.openRurureruDatabaseWithPassword(SecureString(), e); },
         int(veildb::OpenFailure::WrongPassword)},
        {"no vault file",
         [&](Error* e) { return missing.openRurureruDatabaseWithPassword(vault.password, e); }, 0},
        {"no cached password", [&](Error* e) { return vault.manager.openDatabaseWithCachedPassword(e); },
         int(veildb::OpenFailure::WrongPassword)},
        {"a vault already there",
         [&](Error* e) { return vault.manager.createRurureruDatabaseWithPassword(vault.password, e); }, 0},
    };
    for (const Case& c : cases) {
        // A fresh Error per case, so that the text of an earlier failure cannot satisfy the checks
        // of a later one.
        Error error;
        EXPECT_FALSE(c.attempt(&error)) << c.name;
        EXPECT_FALSE(error.isNull()) << c.name;
        EXPECT_FALSE(error.localizedDescription().isEmpty()) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(error.code(), c.code) << c.name;
        }
    }
    EXPECT_TRUE(vault.errors.isEmpty());
}

TEST(VeilDBManager, BulkTransactionCommitsWholeOrRefusesAfterAFailedPart)
{
    TestVault vault;
    auto category = DMCategory::create(QStringLiteral("Work"));
    category->save();

    // Saving records works as usual inside the bulk transaction, and one commit at the end writes
    // both entries.
    vault.manager.beginBulkTransaction();
    vault.addEntry(QStringLiteral("One"), category, {{QStringLiteral("Username"), QStringLiteral("me")}});
    vault.addEntry(QStringLiteral("Two"), category, {});
    vault.manager.commitTransaction();
    EXPECT_FALSE(vault.manager.inTransaction());
    EXPECT_EQ(entryCount(vault.manager), 2);

    // A part that fails cannot be undone alone: commit refuses, and the rollback takes everything.
    vault.manager.beginBulkTransaction();
    vault.addEntry(QStringLiteral("Three"), category, {});
    {
        // This part is never committed, so its destructor rolls it back at the closing brace.
        // Inside a bulk transaction that spoils the whole, including "Three", which was saved
        // without trouble.
        DatabaseTransaction part(vault.manager);
        vault.addEntry(QStringLiteral("Half"), category, {});
    }
    EXPECT_THROW(vault.manager.commitTransaction(), DatabaseException);
    // The refused commit does not end the transaction. The caller still has to roll back before it
    // can start afresh.
    EXPECT_TRUE(vault.manager.inTransaction());
    vault.manager.rollbackTransaction();
    EXPECT_FALSE(vault.manager.inTransaction());
    // Still the two entries of the first bulk: "Three" and "Half" are both gone.
    EXPECT_EQ(entryCount(vault.manager), 2);

    // Only as the outermost transaction, and ordinary nesting is back afterwards.
    vault.manager.beginTransaction();
    // The refused bulk begin leaves the ordinary transaction open, so one rollback is still due.
    EXPECT_THROW(vault.manager.beginBulkTransaction(), DatabaseException);
    vault.manager.rollbackTransaction();
}

TEST(VeilDBManager, FailingStatementInTransactionLeavesNothingBehind)
{
    TestVault vault;
    auto category = DMCategory::create(QStringLiteral("Work"));
    category->save();

    // The caller's rollback after the exception, as an import does.
    vault.manager.beginTransaction();
    vault.addEntry(QStringLiteral("Mail"), category, {{QStringLiteral("Username"), QStringLiteral("me")}});
    EXPECT_THROW(vault.manager.execute(QStringLiteral("INSERT INTO no_such_table VALUES (1)")),
                 DatabaseException);
    // A failing statement does not end the transaction by itself, so the entry saved before it is
    // still pending until the rollback.
    EXPECT_TRUE(vault.manager.inTransaction());
    vault.manager.rollbackTransaction();
    EXPECT_FALSE(vault.manager.inTransaction());
    EXPECT_EQ(entryCount(vault.manager), 0);
    // Saving "Mail" also wrote a field row. Both tables are checked because a rollback of the
    // entry alone would leave that field orphaned.
    EXPECT_EQ(vault.manager.getScalar(QStringLiteral("SELECT COUNT(*) FROM fields")).toInt(), 0);

    // The scope guard on an exception's way out.
    try {
        // The NULL id raises after "Mail" was saved, so commit is skipped and the destructor rolls
        // back while the exception is on its way to the handler.
        DatabaseTransaction transaction(vault.manager);
        vault.addEntry(QStringLiteral("Mail"), category, {});
        vault.manager.execute(QStringLiteral("INSERT INTO entries (id) VALUES (NULL)"));
        transaction.commit();
        FAIL() << "the constraint should have raised";
    } catch (const DatabaseException&) {
    }
    EXPECT_EQ(entryCount(vault.manager), 0);

    // A nested level rolls back only its own part.
    {
        DatabaseTransaction outer(vault.manager);
        vault.addEntry(QStringLiteral("Kept"), category, {});
        {
            // The inner level ends without commit and takes back "Dropped" alone. Unlike in a bulk
            // transaction, the outer level can still commit and keep "Kept".
            DatabaseTransaction inner(vault.manager);
            vault.addEntry(QStringLiteral("Dropped"), category, {});
        }
        outer.commit();
    }
    const auto entries = DMEntry::getEntries();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries.first()->name(), QStringLiteral("Kept"));

    // A queued block never leaves its transaction open for the next one.
    vault.manager.inQueue([&] {
        // The block returns with its transaction unfinished. The count of 1 below shows that the
        // DELETE was rolled back when the block ended, not committed.
        vault.manager.beginTransaction();
        vault.manager.execute(QStringLiteral("DELETE FROM entries"));
    });
    EXPECT_EQ(entryCount(vault.manager), 1);
}

TEST(VeilDBManager, BoundTextsReachSQLiteAsTheirUTF8WhileOtherStatementsRun)
{
    TestVault vault;
    // Covers a null string, plain ASCII, characters of two, three and four UTF-8 bytes, surrogates
    // without their partner, one of them at the very end, and a text of 5001 characters.
    const QList<QString> texts = {QString(),
                                  QStringLiteral("plain"),
                                  QStringLiteral("\u00fcber caf\u00e9 \u20ac"),
                                  QString::fromUtf16(u"emoji \U0001F511 key"),
                                  QString::fromUtf16(u"lone \xD800 high"),
                                  QString(QChar(0xDC00)),
                                  QStringLiteral("end ") + QChar(0xD83D),
                                  QString(5000, QLatin1Char('x')) + QChar(0x00e9)};
    for (const QString& text : texts) {
        // hex shows the exact bytes SQLite received. The expectation comes from toUtf8, so
        // whatever Qt makes of a lone surrogate, the binding has to make the same. The null string
        // passes whether it is bound as NULL or as empty text, since hex gives an empty result for
        // both.
        EXPECT_EQ(vault.manager.getScalar(QStringLiteral("SELECT hex(?);"), {text}).toString(),
                  QString::fromLatin1(text.toUtf8().toHex().toUpper()));
        // The length 5 is given because the data starts with a zero byte, where a plain C string
        // would end. A blob has to come back whole, past that byte.
        const QByteArray blob = text.toUtf8() + QByteArray("\0tail", 5);
        EXPECT_EQ(vault.manager.getScalar(QStringLiteral("SELECT ?;"), {blob}).toByteArray(), blob);
    }

    // Texts bound to a statement stay its own while another runs inside its rows.
    QStringList seen;
    // For the row "a" the outer query gives "a-outer". The inner one binds "/inner" and "a-outer"
    // and returns "/innera-outer", and joined they are "a-outer/innera-outer". If the inner texts
    // overwrote the outer ones, the second row would lose its "-outer" ending.
    vault.manager.forEachCursor(
        QStringLiteral("SELECT value || ? FROM json_each(?);"),
        {QStringLiteral("-outer"), QStringLiteral("[\"a\",\"b\"]")}, [&](const SQLCursor& row) {
            seen << row.text(0) + vault.manager
                                      .getScalar(QStringLiteral("SELECT ? || ?;"),
                                                 {QStringLiteral("/inner"), row.text(0)})
                                      .toString();
        });
    EXPECT_EQ(seen,
              QStringList({QStringLiteral("a-outer/innera-outer"), QStringLiteral("b-outer/innerb-outer")}));
}

TEST(VeilDBManager, InQueueFromManyThreadsSerialisesAndNeverDeadlocks)
{
    TestVault vault;
    vault.manager.setPreferenceValue(QStringLiteral("counter"), QStringLiteral("0"));
    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // Caught inside the thread, because an exception that leaves a thread's function
                // ends the whole program.
                try {
                    // Read, then write: lost updates show if two blocks ever interleave.
                    vault.manager.inQueue([&] {
                        const int value = vault.manager.preferenceValue(QStringLiteral("counter")).toInt();
                        // A nested call on the same thread must not wait for the block it is in,
                        // or it would wait for ever. The write uses the value read outside it, so
                        // both belong to one step.
                        vault.manager.inQueue([&] { // re-entrant: runs at once
                            vault.manager.setPreferenceValue(QStringLiteral("counter"),
                                                             QString::number(value + 1));
                        });
                    });
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    // Meanwhile a transaction held by this thread keeps the others' blocks out until it ends.
    vault.manager.beginTransaction();
    // Some threads may have counted already, so the value is read here and not taken to be 0.
    const QString before = vault.manager.preferenceValue(QStringLiteral("counter"));
    vault.manager.inQueue([] {}); // the holder's own block runs inside its transaction
    // Gives the other threads time to try. A block that slipped in would change the counter seen
    // by the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(vault.manager.preferenceValue(QStringLiteral("counter")), before);
    // Has to come before the joins: the other threads wait for this transaction to end, and join
    // would wait for them.
    vault.manager.commitTransaction();
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Eight threads with twenty rounds each add 160. Two blocks that read the same value would
    // write the same sum, and the total would fall short.
    EXPECT_EQ(vault.manager.preferenceValue(QStringLiteral("counter")).toInt(), kThreads * kRounds);

    // The same query again from inside its own rows.
    const QString keys = QStringLiteral("SELECT name FROM preferences ORDER BY name");
    int nested = 0;
    // The counter is the one preference stored, so the outer loop runs once and adds the single
    // row of the inner query. The inner run must not disturb the outer one, although both use the
    // same SQL text.
    vault.manager.forEachRow(keys, {},
                             [&](const SQLRow&) { nested += int(vault.manager.rowsFor(keys).size()); });
    EXPECT_EQ(nested, 1);

    std::atomic<bool> ran{false};
    vault.manager.inQueueAsync([&] { ran = true; });
    vault.manager.inQueueAsync([] { throw DatabaseException(QStringLiteral("logged, not lost")); });
    // The empty block queues behind the two asynchronous ones and returns after them, so ran can
    // be checked without a sleep. The exception of the second block does not reach this thread.
    vault.manager.inQueue([] {});
    EXPECT_TRUE(ran.load());
}

TEST(VeilDBManager, RekeyChangesThePasswordAndAttachNeedsItsKey)
{
    TestVault vault;
    const SecureString newPassword = SecureString::fromUtf8("tr0ub4dor & 3");
    ASSERT_TRUE(vault.manager.rekeyDatabaseWithPassword(newPassword));
    // The cached password follows the re-key; with the old one, a later open from the cache would
    // fail.
    EXPECT_TRUE(vault.manager.cachedPassword() == newPassword);
    vault.manager.reallyCloseDatabase();
    EXPECT_FALSE(vault.manager.hasCachedPassword());
    EXPECT_FALSE(vault.manager.openRurureruDatabaseWithPassword(vault.password));
    ASSERT_TRUE(vault.manager.openRurureruDatabaseWithPassword(newPassword));

    // Attached files are encrypted too: a plain ATTACH is refused, one with a key works.
    const QString other = vault.home.path() + QStringLiteral("/other.db");
    EXPECT_THROW(vault.manager.execute(QStringLiteral("ATTACH DATABASE ? AS other"), {other}),
                 DatabaseException);
    // File, schema name and key are all bound as values, and the key stays a SecureString inside
    // the QVariant instead of becoming part of the SQL text.
    vault.manager.execute(QStringLiteral("ATTACH DATABASE ? AS ? KEY ?"),
                          {other, QStringLiteral("other"), QVariant::fromValue(newPassword)});
    vault.manager.execute(QStringLiteral("CREATE TABLE other.t (x)"));
    vault.manager.execute(QStringLiteral("INSERT INTO other.t VALUES (?)"), {42});
    EXPECT_EQ(vault.manager.getScalar(QStringLiteral("SELECT x FROM other.t")).toInt(), 42);
    vault.manager.execute(QStringLiteral("DETACH DATABASE ?"), {QStringLiteral("other")});
    // A bound schema name is checked as well: this one carries a second statement and is refused
    // even with a valid key.
    EXPECT_THROW(vault.manager.execute(
                     QStringLiteral("ATTACH DATABASE ? AS ? KEY ?"),
                     {other, QStringLiteral("x; DROP TABLE entries"), QVariant::fromValue(newPassword)}),
                 DatabaseException);
    // One call runs one statement. A closing semicolon is accepted, as with "VACUUM;" further
    // down, but a second statement raises.
    EXPECT_THROW(vault.manager.execute(QStringLiteral("DELETE FROM entries; DELETE FROM fields")),
                 DatabaseException);
}

TEST(VeilDBManager, BackupRestoreAndCompactionKeepTheVaultWhole)
{
    TestVault vault;
    auto category = DMCategory::create(QStringLiteral("Work"));
    category->save();
    vault.addEntry(QStringLiteral("Before"), category, {{QStringLiteral("Username"), QStringLiteral("a")}});
    const QString backup = vault.home.path() + QStringLiteral("/Rurureru backup.db");
    Error error;
    // Taken between the two entries, so the backup holds "Before" and not "After".
    ASSERT_TRUE(vault.manager.backupDatabaseToPath(backup, &error));
    vault.addEntry(QStringLiteral("After"), category, {});

    // Unlike reallyCloseDatabase, this keeps the cached password, which the open after the restore
    // needs.
    vault.manager.closeDatabase();
    ASSERT_TRUE(vault.manager.restoreDatabaseFromFileAtPath(backup, &error));
    // Restoring replaces the file but does not open it; that is left to the caller.
    EXPECT_FALSE(vault.manager.isDatabaseUnlocked());
    ASSERT_TRUE(vault.manager.openDatabaseWithCachedPassword());
    EXPECT_EQ(names(DMEntry::getEntries()), QStringList{QStringLiteral("Before")});

    // Not a vault: refused, and the vault is as it was.
    QFile junk(vault.home.path() + QStringLiteral("/junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(8192, 'x'));
    // Closed first, so that the buffered bytes are in the file before the restore reads it.
    junk.close();
    vault.manager.closeDatabase();
    EXPECT_FALSE(vault.manager.restoreDatabaseFromFileAtPath(junk.fileName(), &error));
    EXPECT_FALSE(error.isNull());
    // The cached password still opens the vault, so the refused restore did not put the junk in
    // its place.
    ASSERT_TRUE(vault.manager.openDatabaseWithCachedPassword());

    // 200 notes of 500 characters add about 100,000 characters, enough for their removal to free
    // whole pages.
    for (int i = 0; i < 200; ++i)
        vault.addEntry(QStringLiteral("Bulk %1").arg(i), category,
                       {{QStringLiteral("Note"), QString(500, QLatin1Char('n'))}});
    vault.manager.execute(QStringLiteral("DELETE FROM entries WHERE name LIKE 'Bulk%'"));
    // Measured after the delete, so the drop checked below comes from VACUUM, which rebuilds the
    // file without its free pages.
    const qint64 before = vault.manager.databaseSize();
    vault.manager.execute(QStringLiteral("VACUUM;"));
    EXPECT_LT(vault.manager.databaseSize(), before);
    EXPECT_EQ(names(DMEntry::getEntries()), QStringList{QStringLiteral("Before")});
}
