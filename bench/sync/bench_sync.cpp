// Folder sync at the size of a large vault: a first full sync of 10,000 entries (each with
// two fields) into an empty folder, and one sync of 1,000 changed entries into a folder that
// already holds the 10,000; then the same two as the receiving device sees them.
#include "bench/SkeinBenchSchema.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "frameworks/VeilDB/tools/CheapKeyDerivation.h"
#include "sync/QVLocalFolderSyncManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

using namespace rr;

namespace {

// Times folder sync between vaults that share one sync key and meet only in a temporary folder. A
// Vault is one device: its own database, filled or changed by direct SQL, which sync() then runs
// against the folder. The benchmarks differ in which device is timed and in what the folder holds
// beforehand; filling vaults and preparing the other device stay outside the timed part. A failed
// sync is reported through the benchmark state, while a vault that cannot be created throws.
constexpr int kEntries = 10'000;
constexpr int kChanged = 1'000;
constexpr std::uint32_t kBenchIterations = 1000;

using Schema = rr::bench::SkeinBenchSchema;

// Member order matters: destruction runs in reverse, so the engine goes before the manager it was
// built on, and the manager before the schema delegate and the folder with its database file.
struct Vault {
    QTemporaryDir folder;
    Schema schema;
    VeilDBManager manager;
    std::unique_ptr<QVSyncEngine> engine;

    // Path, iteration count and delegate are set before the create call, which uses them. The
    // engine follows once the database exists. Vaults that are to exchange data must be given the
    // same key.
    explicit Vault(const SecureBytes& key)
    {
        manager.setDatabasePath(folder.path() + QStringLiteral("/skein.db"));
        manager.setKdfIterations(kBenchIterations);
        manager.setDelegate(&schema);
        if (!manager.createRurureruDatabaseWithPassword(SecureString::fromUtf8("bench password")))
            throw std::runtime_error("could not create the vault");
        engine = std::make_unique<QVSyncEngine>(manager);
        engine->prepare();
        engine->setSyncKey(key);
    }

    // One transaction around everything, because a commit for each statement would dominate the
    // setup: two fields per entry make 30,000 inserts, eight make 90,000.
    void fill(int fieldsPerEntry = 2)
    {
        DatabaseTransaction transaction(manager);
        const char* const types[] = {"5B4C7D1E-0001-4A6B-9C2D-52555255524C",
                                     "5B4C7D1E-0002-4A6B-9C2D-52555255524C"};
        for (int i = 0; i < kEntries; ++i) {
            // The id is made here rather than by the database, because the field rows below refer
            // to it.
            const QString entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
            manager.execute(
                QStringLiteral("INSERT INTO entries (id, name, created_at, updated_at) VALUES (?, ?, "
                               "'2026-01-01 00:00:00', '2026-01-01 00:00:00')"),
                {entry, QStringLiteral("Entry %1").arg(i)});
            // The two types alternate, so eight fields give four of each.
            for (int field = 0; field < fieldsPerEntry; ++field)
                manager.execute(
                    QStringLiteral("INSERT INTO fields (id, entry_id, type_id, value, created_at, "
                                   "updated_at) VALUES (?, ?, ?, ?, '2026-01-01 00:00:00', "
                                   "'2026-01-01 00:00:00')"),
                    {QUuid::createUuid().toString(QUuid::WithoutBraces), entry,
                     QString::fromLatin1(types[field % 2]),
                     QStringLiteral("value %1 of field %2").arg(i).arg(field)});
        }
        transaction.commit();
    }

    // Picks 1,000 different rows at random and puts the round number before their names. In round
    // 2, "Entry 5" becomes "2 Entry 5", or "2 1 Entry 5" if round 1 had chosen it as well, so a
    // chosen row's name really changes.
    void changeSome(int round)
    {
        manager.execute(QStringLiteral("UPDATE entries SET name = ? || name WHERE rowid IN "
                                       "(SELECT rowid FROM entries ORDER BY random() LIMIT ?)"),
                        {QStringLiteral("%1 ").arg(round), kChanged});
    }
};

// Builds a new sync manager for each call, so only the vault and the folder carry anything from
// one sync to the next. The error is read as soon as startOperation returns, which relies on the
// run being over by then.
void sync(Vault& vault, const QString& folder, benchmark::State& state)
{
    QVLocalFolderSyncManager manager;
    manager.setDbManager(&vault.manager);
    manager.setLocalFolderURL(QUrl::fromLocalFile(folder));
    manager.startOperation();
    if (!manager.lastRunError().isNull())
        state.SkipWithError(manager.lastRunError().localizedDescription().toUtf8().constData());
}

void BM_FirstFullSyncOf10000Entries(benchmark::State& state)
{
    const SecureBytes key = SecureBytes::random(32);
    for (auto _ : state) {
        state.PauseTiming();
        auto vault = std::make_unique<Vault>(key);
        vault->fill();
        QTemporaryDir folder;
        state.ResumeTiming();
        sync(*vault, folder.path(), state);
        state.PauseTiming();
        // Destroyed while the timer is paused, so that closing the database and deleting its
        // folder are not counted.
        vault.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFullSyncOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sync1000ChangedEntriesInto10000(benchmark::State& state)
{
    const SecureBytes key = SecureBytes::random(32);
    Vault vault(key);
    vault.fill();
    QTemporaryDir folder;
    // Brings the folder up to date before the loop. Each timed sync then leaves it current again,
    // so the next round has just its own 1,000 changes to send.
    sync(vault, folder.path(), state);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        vault.changeSome(++round);
        state.ResumeTiming();
        sync(vault, folder.path(), state);
    }
}
BENCHMARK(BM_Sync1000ChangedEntriesInto10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The other side of both: a second device joining the folder of 10,000 entries (it applies
// them all), then taking in 1,000 changed entries.
void BM_JoinFolderOf10000Entries(benchmark::State& state)
{
    const SecureBytes key = SecureBytes::random(32);
    Vault first(key);
    first.fill();
    QTemporaryDir folder;
    sync(first, folder.path(), state);
    for (auto _ : state) {
        state.PauseTiming();
        // A new, empty vault each time, since one that has already joined would have nothing left
        // to apply. The folder stays the same for all iterations.
        auto second = std::make_unique<Vault>(key);
        state.ResumeTiming();
        sync(*second, folder.path(), state);
        state.PauseTiming();
        second.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JoinFolderOf10000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

// Adds up file sizes through all subfolders, hidden files included. The sum is made a double
// before dividing, so 1,572,864 bytes give 1.5 and not 1; an empty folder gives 0.
double folderMiB(const QString& folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += QFileInfo(files.next()).size();
    return double(bytes) / (1024 * 1024);
}

// A second device's first sync with a folder that one device filled with 10,000 entries of 8
// fields each: the time it takes, and the folder's size once both have synced.
void BM_SecondDeviceFirstSyncAt10000Entries(benchmark::State& state)
{
    const SecureBytes key = SecureBytes::random(32);
    Vault first(key);
    first.fill(8);
    double afterFirst = 0;
    double afterSecond = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        // This vault outlives the folder of each round. The rows left from syncing with the
        // previous folder are removed, so that every round starts the same way with an empty one.
        first.manager.execute(QStringLiteral("DELETE FROM sync_remotes"));
        sync(first, folder.path(), state);
        afterFirst = folderMiB(folder.path());
        auto second = std::make_unique<Vault>(key);
        state.ResumeTiming();
        sync(*second, folder.path(), state);
        state.PauseTiming();
        afterSecond = folderMiB(folder.path());
        second.reset();
        state.ResumeTiming();
    }
    // Both sizes are overwritten in each round, so the counters show those of the last one.
    state.counters["folder_MiB_one_device"] = afterFirst;
    state.counters["folder_MiB_two_devices"] = afterSecond;
}
BENCHMARK(BM_SecondDeviceFirstSyncAt10000Entries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Receive1000ChangedEntries(benchmark::State& state)
{
    const SecureBytes key = SecureBytes::random(32);
    Vault first(key);
    first.fill();
    Vault second(key);
    QTemporaryDir folder;
    sync(first, folder.path(), state);
    // The second vault takes in all the entries here, untimed, which leaves the loop to measure
    // only the later changes.
    sync(second, folder.path(), state);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        first.changeSome(++round);
        // The sending side's sync is setup: it puts the changes in the folder for the timed sync
        // to find.
        sync(first, folder.path(), state);
        state.ResumeTiming();
        sync(second, folder.path(), state);
    }
}
BENCHMARK(BM_Receive1000ChangedEntries)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The vaults use a low key-derivation cost, which only this program may ask for.
    rr::veildb::testing::allowCheapKeyDerivation();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
