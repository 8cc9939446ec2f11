// The vault as the main window uses it: 10,000 entries of 8 fields each. Reports opening
// (the key derivation measured on its own), loading every category and entry, and a
// substring search.
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <memory>

using namespace rr;

namespace {

constexpr int kEntries = 10'000;
constexpr int kFieldsPerEntry = 8;
constexpr int kCategories = 20;
// Only the key derivation depends on this; it is measured by itself below.
constexpr std::uint32_t kBenchIterations = 1000;

class Schema : public VeilDBManagerDelegate {
  public:
    void didOpenDatabase(VeilDBManager& manager) override { SkeinSchemaManager(manager).migrate(); }
    void didCreateDatabase(VeilDBManager& manager) override
    {
        SkeinSchemaManager schema(manager);
        schema.migrate();
        schema.installInitialData();
    }
};

struct Vault {
    QTemporaryDir folder;
    Schema schema;
    VeilDBManager manager;
    SecureString password = SecureString::fromUtf8("bench password");

    Vault()
    {
        manager.setDatabasePath(folder.path() + QStringLiteral("/skein.db"));
        manager.setKdfIterations(kBenchIterations);
        manager.setDelegate(&schema);
        DataModel::setManager(&manager);
        if (!manager.createRurureruDatabaseWithPassword(password))
            throw std::runtime_error("could not create the vault");
        fill();
    }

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
        for (int i = 0; i < kEntries; ++i) {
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

std::unique_ptr<Vault> shared;

Vault& vault()
{
    if (!shared)
        shared = std::make_unique<Vault>();
    return *shared;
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

void BM_LoadAllEntriesWithTheirFields(benchmark::State& state)
{
    vault();
    for (auto _ : state) {
        auto entries = DMEntry::getEntries();
        DMEntry::loadAssociations(entries);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_LoadAllEntriesWithTheirFields)->Unit(benchmark::kMillisecond);

void BM_SubstringSearch(benchmark::State& state)
{
    vault();
    for (auto _ : state) {
        auto found = DMEntry::searchEntriesForStringByFavorite(QStringLiteral("needle"), true, true, false);
        if (found.size() != kEntries / 100)
            state.SkipWithError("wrong result count");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SubstringSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    rr::veildb::testing::allowCheapKeyDerivation();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    DataModel::setManager(nullptr);
    return 0;
}
