/*
 * Checks the vault's schema handling on real files: refusing a version above the known one,
 * migrating in a single transaction, repairing preference rows and filling in translated sample
 * data. A test starts from its own TestVault, whose callbacks have already brought the new file to
 * version 31, and then changes the stored version, the step list or the rows before it calls the
 * code under test. A failed migration shows up in two ways: called directly, migrate throws
 * DatabaseException; run by the delegate during an open, it makes the open return false and puts
 * an error in the vault's list.
 */
#include "frameworks/RAViroDezad/DMType.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

// Hashes the whole content of the main database file, so equal digests mean that not one byte of
// it changed. The callers compare digests taken while the vault is closed.
QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

TEST(Schema, NewerSchemaIsRefusedAndTheVaultLeftUntouched)
{
    TestVault vault;
    // A new vault is at version 31, so 32 makes the file look as if a later program had written
    // it.
    vault.manager.setSchemaVersion(32);
    // The next open has to go through didOpenDatabase, and so through migrate. The digest is also
    // taken from a closed file.
    vault.manager.reallyCloseDatabase();
    const QByteArray before = fileDigest(vault.path());

    // The open handling migrates; a newer vault makes the open fail as a database error.
    EXPECT_FALSE(vault.manager.openRurureruDatabaseWithPassword(vault.password));
    // One failed open gives one error, not one for the migration and another for the open.
    ASSERT_EQ(vault.errors.size(), 1);
    EXPECT_TRUE(vault.errors.first().localizedFailureReason().contains(QStringLiteral("newer version")));
    // The password was right, yet the refused open must leave neither a connection nor a cached
    // password behind.
    EXPECT_FALSE(vault.manager.isDatabaseUnlocked());
    EXPECT_FALSE(vault.manager.hasCachedPassword());
    EXPECT_EQ(fileDigest(vault.path()), before);

    // Without the delegate: migrate itself raises and writes nothing.
    vault.manager.setDelegate(nullptr);
    // With no delegate nothing migrates during the open, so the same file opens and stays at 32.
    // The direct call for version 31 then has to throw instead of stepping down.
    ASSERT_TRUE(vault.manager.openRurureruDatabaseWithPassword(vault.password));
    EXPECT_THROW(SkeinSchemaManager(vault.manager).migrate(31), DatabaseException);
    EXPECT_EQ(vault.manager.schemaVersion(), 32);
    vault.manager.reallyCloseDatabase();
    EXPECT_EQ(fileDigest(vault.path()), before);
}

TEST(Schema, MigrationRunsItsStepsInOneTransaction)
{
    TestVault vault;
    // A step leads from its first version to its second. Step 31 to 32 works by itself; step 32 to
    // 33 inserts one row and then fails on a table that does not exist, so the failure comes after
    // three statements have succeeded.
    const std::vector<SchemaMigrationStep> steps = {
        {31, 32, QStringLiteral("CREATE TABLE later (x); INSERT INTO later VALUES (1);")},
        {32, 33, QStringLiteral("INSERT INTO later VALUES (2); INSERT INTO missing VALUES (3);")},
    };
    EXPECT_THROW(SkeinSchemaManager(vault.manager, steps).migrate(33), DatabaseException);
    // Still 31, not 32: the finished first step is undone together with the failed second one, and
    // so is the table it created.
    EXPECT_EQ(vault.manager.schemaVersion(), 31);
    EXPECT_EQ(vault.manager.rowsFor(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'later'")).size(), 0);

    // Stopping at 32 leaves out the failing step. CREATE TABLE later would fail here if the first
    // attempt had left its table behind.
    SkeinSchemaManager(vault.manager, steps).migrate(32);
    EXPECT_EQ(vault.manager.schemaVersion(), 32);

    // A version no step leads from (none of ours) is refused.
    vault.manager.setSchemaVersion(30);
    EXPECT_THROW(SkeinSchemaManager(vault.manager).migrate(), DatabaseException);
    EXPECT_EQ(vault.manager.schemaVersion(), 30);
}

// The vault document's one-time repair of the preferences table, run against rows of older vaults.
TEST(Schema, PreferencesRepairStatementsMendDuplicatesAndMissingIds)
{
    TestVault vault;
    const QString scope = VeilDBManager::applicationIdentifier();
    const QString duration = QStringLiteral("QKAutolockTimerDurationPreferenceKey");
    const QString enabled = QStringLiteral("QKAutolockEnabledPreferenceKey");
    // The id is a QVariant so that a row can carry NULL, which the repair has to fill in.
    struct Row {
        QVariant id;
        QString name;
        QString value;
    };
    const QList<Row> rows = {
        {QStringLiteral("00aa"), duration, QStringLiteral("0")},    // a duration of 0 or 1 is dropped
        {QStringLiteral("00ab"), duration, QStringLiteral("300")},
        {QStringLiteral("00ac"), duration, QStringLiteral("600")},  // only the smallest duration stays
        {QStringLiteral("00ad"), enabled, QStringLiteral("1")},
        {QStringLiteral("00ae"), enabled, QStringLiteral("0")},     // smallest: "0" stays
        {QVariant(), QStringLiteral("QKSettingLastEntryGUID"), QStringLiteral("A")},
        {QVariant(), QStringLiteral("QKSettingLastEntryGUID"), QStringLiteral("A")}, // duplicate without id
        {QStringLiteral("00af"), QStringLiteral("other"), QStringLiteral("x")},
    };
    for (const Row& row : rows)
        vault.manager.execute(QStringLiteral("INSERT INTO preferences (id, scope, name, value) VALUES (?, ?, ?, ?)"),
                              {row.id, scope, row.name, row.value});

    // This has to run before the smallest duration is picked. With the "0" row still present the
    // minimum would be 0, and the rows with 300 and 600 would be deleted.
    vault.manager.execute(
        QStringLiteral("DELETE FROM preferences WHERE scope = ? AND name = ? AND (value = 0 OR value = 1);"),
        {scope, duration});
    // The cast makes MIN compare numbers: as text, "1000" would sort before "300". Scope and name
    // are bound twice, once for the rows to delete and once for the subquery.
    const QString keepSmallest = QStringLiteral(
        "DELETE FROM preferences WHERE scope = ? AND name = ? and value NOT IN (SELECT MIN(CAST(value AS INT)) FROM "
        "preferences WHERE scope = ? AND name = ?);");
    vault.manager.execute(keepSmallest, {scope, enabled, scope, enabled});
    vault.manager.execute(keepSmallest, {scope, duration, scope, duration});
    // Ids must be filled before the duplicates go. MIN(id) of a group with nothing but NULL ids is
    // NULL, and a NULL in the list keeps NOT IN from being true, so no row would be deleted.
    // Sixteen random bytes per row give 32 hex digits, and the two rows get different ids.
    vault.manager.execute(QStringLiteral("UPDATE preferences SET id = lower(hex(randomblob(16))) WHERE id IS NULL;"));
    vault.manager.execute(QStringLiteral(
        "DELETE FROM preferences WHERE id NOT IN (SELECT MIN(id) FROM preferences GROUP BY name, scope, value);"));

    const SQLRows left = vault.manager.rowsFor(QStringLiteral("SELECT id, name, value FROM preferences ORDER BY name"));
    // Eight rows go in. The durations 0 and 600, the enabled value 1 and one of the two equal GUID
    // rows are gone, which leaves four.
    ASSERT_EQ(left.size(), 4);
    EXPECT_EQ(left[0].value(1).toString(), enabled);
    EXPECT_EQ(left[0].value(2).toString(), QStringLiteral("0"));
    EXPECT_EQ(left[1].value(1).toString(), duration);
    EXPECT_EQ(left[1].value(2).toString(), QStringLiteral("300"));
    EXPECT_EQ(left[2].value(1).toString(), QStringLiteral("QKSettingLastEntryGUID"));
    // Which of the two equal rows survives depends on their random ids, so the test checks the
    // form of the id and not its value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(left[2].value(0).toString()).hasMatch());
    EXPECT_EQ(left[3].value(1).toString(), QStringLiteral("other"));
}

TEST(Schema, SampleDataTakesAnyTranslationLiterally)
{
    TestVault vault;
    // One translation holds a quote and the other a whole statement. Pasted in without doubling
    // the quote, the first would break the script and the second would drop the entries table.
    const QMap<QString, QString> translations = {
        {QStringLiteral("Notes"), QStringLiteral("Kate's Notes")},
        {QStringLiteral("My Website"), QStringLiteral("x'); DROP TABLE entries; --")},
    };
    // A key missing from the map yields a null string, which the translation takes as "keep the
    // key itself".
    const QString sql = SkeinSchemaManager::translateInitialData(
        SkeinSchemaManager::bundledInitialDataSQL(), [&](const QString& key) { return translations.value(key); });
    // The translated script has to be set before installSampleData, which runs it.
    SkeinSchemaManager schema(vault.manager);
    schema.setInitialDataSQL(sql);
    schema.installSampleData();

    QStringList categories;
    for (const auto& category : DMCategory::getCategories())
        categories << category->name();
    // "Notes" was translated, while "Passwords" has no translation and keeps its text.
    EXPECT_EQ(categories, (QStringList{QStringLiteral("Kate's Notes"), QStringLiteral("Passwords")}));
    QStringList entries;
    for (const auto& entry : DMEntry::getEntries())
        entries << entry->name();
    // A key without translation stays as it is.
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Welcome to Rurureru!"), QStringLiteral("x'); DROP TABLE entries; --")}));
    const auto favorites = DMEntry::getFavorites();
    ASSERT_EQ(favorites.size(), 1);
    favorites.first()->loadAssociations();
    EXPECT_EQ(favorites.first()->fields().size(), 5);
    EXPECT_TRUE(favorites.first()->fields()[3]->isTOTP());

    // A marker outside a literal becomes one.
    EXPECT_EQ(SkeinSchemaManager::translateInitialData(QStringLiteral("SELECT ###a###, '###b###', '-- ###c###';"),
                                                       [](const QString&) { return QStringLiteral("it's"); }),
              QStringLiteral("SELECT 'it''s', 'it''s', '-- it''s';"));
}
