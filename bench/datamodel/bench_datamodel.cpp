// The vault as the main window uses it: 10,000 entries of 8 fields each. Reports opening
// (the key derivation measured on its own), loading every category and entry, the memory a
// loaded field takes, a substring search at 1,000, 10,000 and 50,000 entries, and the vault's
// size against a plain SQLite file of the same schema and data.
#include "bench/SkeinBenchSchema.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <map>
#include <memory>

using namespace rr;

namespace {

constexpr int kEntries = 10'000;
constexpr int kFieldsPerEntry = 8;
constexpr int kCategories = 20;
// Only the key derivation depends on this; it is measured by itself below.
constexpr std::uint32_t kBenchIterations = 1000;

using Schema = rr::bench::SkeinBenchSchema;

struct Vault {
    int entryCount;
    QTemporaryDir folder;
    Schema schema;
    VeilDBManager manager;
    SecureString password = SecureString::fromUtf8("bench password");

    explicit Vault(int entries) : entryCount(entries)
    {
        manager.setDatabasePath(folder.path() + QStringLiteral("/skein.db"));
        manager.setKdfIterations(kBenchIterations);
        manager.setDelegate(&schema);
        DataModel::setManager(&manager);
        if (!manager.createRurureruDatabaseWithPassword(password))
            throw std::runtime_error("could not create the vault");
        fill();
    }
    ~Vault() { DataModel::setManager(nullptr); }

    // The records of this vault: the others stay, closed or not.
    void use() { DataModel::setManager(&manager); }

    void fill()
    {
        const QStringList labels = {QStringLiteral("Username"), QStringLiteral("Password"),
                                    QStringLiteral("Website"),  QStringLiteral("Email"),
                                    QStringLiteral("PIN"),      QStringLiteral("Phone"),
                                    QStringLiteral("Number"),   QStringLiteral("Note")};
        QList<DMTypePtr> types;
        for (const QString& label : labels)
            types.append(DMType::typeWithName(label));
        QList<DMCategoryPtr> categories;
        for (int c = 0; c < kCategories; ++c) {
            auto category = DMCategory::create(QStringLiteral("Category %1").arg(c));
            category->save();
            categories.append(category);
        }
        DatabaseTransaction transaction(manager);
        for (int i = 0; i < entryCount; ++i) {
            auto entry = DMEntry::create();
            entry->setName(QStringLiteral("Account %1 at service %2").arg(i).arg(i * 7919 % 1000));
            entry->setCategory(categories[i % kCategories]);
            entry->setIs_favorite(i % 50 == 0);
            for (int f = 0; f < kFieldsPerEntry; ++f) {
                // One entry in a hundred holds the searched text in its notes.
                const QString value =
                    f == 7 && i % 100 == 0
                        ? QStringLiteral("remember the needle in entry %1").arg(i)
                        : QStringLiteral("value %1 of field %2, entry %3 zq").arg(i * 31 + f).arg(f).arg(i);
                entry->addFieldObject(DMField::create(types[f], value));
            }
            entry->setEndSessionWhenSaving(false);
            entry->save();
        }
        transaction.commit();
    }
};

std::map<int, std::unique_ptr<Vault>> vaults;

Vault& vault(int entries = kEntries)
{
    std::unique_ptr<Vault>& slot = vaults[entries];
    if (!slot)
        slot = std::make_unique<Vault>(entries);
    slot->use();
    return *slot;
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void BM_OpenAfterKeyDerivation(benchmark::State& state)
{
    Vault& v = vault();
    for (auto _ : state) {
        state.PauseTiming();
        v.manager.closeDatabase();
        state.ResumeTiming();
        if (!v.manager.openRurureruDatabaseWithPassword(v.password))
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenAfterKeyDerivation)->Unit(benchmark::kMillisecond);

// The default cost of the master key, which every open of a real vault pays first.
void BM_KeyDerivation256000(benchmark::State& state)
{
    unsigned char key[32];
    const unsigned char salt[16] = {};
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC("bench password", 14, salt, sizeof salt, 256000, EVP_sha512(), sizeof key, key);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_KeyDerivation256000)->Unit(benchmark::kMillisecond);

void BM_LoadAllCategoriesAndEntries(benchmark::State& state)
{
    vault();
    for (auto _ : state) {
        auto categories = DMCategory::getCategories();
        auto entries = DMEntry::getEntries();
        if (entries.size() != kEntries)
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(categories);
    }
}
BENCHMARK(BM_LoadAllCategoriesAndEntries)->Unit(benchmark::kMillisecond);

// Reading the fields of every entry (80,000): the time of the load alone, and what the loaded
// fields keep in memory, per field.
void BM_LoadAllEntriesWithTheirFields(benchmark::State& state)
{
    vault();
    std::size_t bytes = 0;
    qsizetype fields = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto entries = DMEntry::getEntries();
        const std::size_t before = heapInUse();
        state.ResumeTiming();
        DMEntry::loadAssociations(entries);
        state.PauseTiming();
        bytes = heapInUse() - before;
        fields = 0;
        for (const DMEntryPtr& entry : entries)
            fields += entry->fields().size();
        entries.clear();
        state.ResumeTiming();
    }
    if (fields != qsizetype(kEntries) * kFieldsPerEntry)
        state.SkipWithError("wrong field count");
    state.counters["fields"] = double(fields);
    state.counters["bytes_per_field"] = double(bytes) / double(fields);
}
BENCHMARK(BM_LoadAllEntriesWithTheirFields)->Unit(benchmark::kMillisecond);

// Letting go of the 80,000 loaded fields (a category or the vault closing).
void BM_FreeLoadedFields(benchmark::State& state)
{
    vault();
    for (auto _ : state) {
        state.PauseTiming();
        auto entries = DMEntry::getEntries();
        DMEntry::loadAssociations(entries);
        state.ResumeTiming();
        for (const DMEntryPtr& entry : entries)
            entry->setFields({});
        state.PauseTiming();
        entries.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FreeLoadedFields)->Unit(benchmark::kMillisecond);

// The same search in vaults of 1,000, 10,000 and 50,000 entries: it should grow with the vault,
// not faster.
void BM_SubstringSearch(benchmark::State& state)
{
    const int entries = int(state.range(0));
    vault(entries);
    for (auto _ : state) {
        auto found = DMEntry::searchEntriesForStringByFavorite(QStringLiteral("needle"), true, true, false);
        if (found.size() != entries / 100)
            state.SkipWithError("wrong result count");
        benchmark::DoNotOptimize(found);
    }
    state.counters["entries"] = entries;
}
BENCHMARK(BM_SubstringSearch)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond);

// A plain SQLite file with the vault's schema and rows, written by SQLite alone.
qint64 plainCopySize(VeilDBManager& manager, const QString& path)
{
    sqlite3* plain = nullptr;
    // A repetition writes it again from nothing.
    QFile::remove(path);
    // The engine is the default file system of SQLite here; the plain file goes around it.
    if (sqlite3_open_v2(path.toUtf8().constData(), &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        "unix") != SQLITE_OK)
        throw std::runtime_error("cannot open the plain file");
    auto exec = [plain](const QString& sql) {
        if (sqlite3_exec(plain, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(plain));
    };
    exec(QStringLiteral("PRAGMA page_size = 4096; BEGIN;"));
    const SQLRows tables =
        manager.rowsFor(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name "
                                       "NOT LIKE 'sqlite_%' ORDER BY rowid;"));
    for (const SQLRow& table : tables)
        exec(table.at(1).toString());
    for (const SQLRow& table : tables) {
        const QString name = table.at(0).toString();
        const int columns =
            manager.rowsFor(QStringLiteral("SELECT * FROM pragma_table_info(?);"), {name}).size();
        QStringList marks(columns, QStringLiteral("?"));
        sqlite3_stmt* insert = nullptr;
        const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" VALUES (%2);")
                                   .arg(name, marks.join(QLatin1Char(',')))
                                   .toUtf8();
        if (sqlite3_prepare_v2(plain, sql.constData(), -1, &insert, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(plain));
        manager.forEachCursor(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid;").arg(name), {},
                              [&](const SQLCursor& row) {
                                  for (int c = 0; c < columns; ++c) {
                                      const QVariant value = row.value(c);
                                      if (value.isNull()) {
                                          sqlite3_bind_null(insert, c + 1);
                                      } else if (value.metaType().id() == QMetaType::LongLong) {
                                          sqlite3_bind_int64(insert, c + 1, value.toLongLong());
                                      } else if (value.metaType().id() == QMetaType::QByteArray) {
                                          const QByteArray blob = value.toByteArray();
                                          sqlite3_bind_blob(insert, c + 1, blob.constData(), int(blob.size()),
                                                            SQLITE_TRANSIENT);
                                      } else {
                                          const QByteArray text = value.toString().toUtf8();
                                          sqlite3_bind_text(insert, c + 1, text.constData(), int(text.size()),
                                                            SQLITE_TRANSIENT);
                                      }
                                  }
                                  sqlite3_step(insert);
                                  sqlite3_reset(insert);
                              });
        sqlite3_finalize(insert);
    }
    for (const SQLRow& index : manager.rowsFor(QStringLiteral(
             "SELECT sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid;")))
        exec(index.at(0).toString());
    exec(QStringLiteral("COMMIT; VACUUM;"));
    sqlite3_close(plain);
    return QFileInfo(path).size();
}

// What the engine adds to the file: the vault as its records wrote it, then compacted (the
// same page layout a plain file has), against plain SQLite with the same schema and rows.
void BM_VaultSizeAgainstPlainSQLite(benchmark::State& state)
{
    Vault& v = vault();
    double asWritten = 0, compacted = 0, plain = 0;
    for (auto _ : state) {
        asWritten = double(v.manager.databaseSize());
        plain = double(plainCopySize(
            v.manager,
            qEnvironmentVariable("RR_BENCH_PLAIN_COPY", v.folder.path() + QStringLiteral("/plain.sqlite"))));
        v.manager.execute(QStringLiteral("VACUUM"));
        compacted = double(v.manager.databaseSize());
    }
    state.counters["vault_MB"] = asWritten / 1e6;
    state.counters["vault_compacted_MB"] = compacted / 1e6;
    state.counters["plain_MB"] = plain / 1e6;
    state.counters["engine_overhead"] = compacted / plain;
    state.counters["bytes_per_entry"] = asWritten / kEntries;
}
// Last: it compacts the shared vault, so a repetition would measure the compacted one as written.
BENCHMARK(BM_VaultSizeAgainstPlainSQLite)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1);

} // namespace

int main(int argc, char** argv)
{
    rr::veildb::testing::allowCheapKeyDerivation();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vaults.clear();
    DataModel::setManager(nullptr);
    return 0;
}
