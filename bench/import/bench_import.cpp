// A 10,000-row own-layout CSV imported into a new vault, as the import command runs it: the row
// count for the progress bar, then the import in one transaction. The vault is created (with its
// key derivation) outside the timed part.
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/SkeinSchemaManager.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "importexport/ImportOperation.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Measures importing a generated CSV file into a vault, and reading such a file by itself. A
// generator builds the file in memory, writeImportFile puts it in a temporary folder, and an
// ImportOperation is then pointed at its path. The import benchmark runs the operation against the
// vault published through DataModel and learns the outcome from a delegate. The reading benchmark
// hands the operation a sink that stores nothing, so comparing the two shows what storing the rows
// adds.
constexpr int kRows = 10000;

// The manager calls this back when a database has been created, so it has to be set as the
// delegate before the create call. The migration comes first because the initial data needs the
// tables it makes.
class SchemaInstaller : public rr::VeilDBManagerDelegate {
    void didCreateDatabase(rr::VeilDBManager& manager) override
    {
        rr::SkeinSchemaManager schema(manager);
        schema.migrate();
        schema.installInitialData();
    }
};

// Keeps the outcome for the check after the run: completed stays false unless the import reports
// its end, and failure then holds the text to show.
class IgnoringDelegate : public QObject, public rr::ImportOperationDelegate {
  public:
    void importCompleted() override { completed = true; }
    void importEncounteredError(const rr::Error& error) override { failure = error.fullText(); }
    bool completed = false;
    QString failure;
};

QByteArray ownLayoutFile()
{
    QByteArray csv = "Entry,\"Entry Icon\",Category,\"Category Icon\",Favorite,Email,Note,Password,"
                     "\"Security Question\",Username,Website,Note Entry\n";
    for (int row = 0; row < kRows; ++row) {
        const QByteArray n = QByteArray::number(row);
        // Rows 9, 19, 29 and so on become notes: 1,000 of the 10,000. Their last cell is quoted
        // because it holds a comma and a line break, so a record is not always one line of text
        // and counting line breaks would give too many rows.
        if (row % 10 == 9) {
            csv += "Note " + n + ",,Notes,,0,,,,,,,\"Note " + n + "\nwith a second line, and a comma\"\n";
            continue;
        }
        // Both kinds of row fill the header's 12 columns, with empty cells where nothing applies.
        // Row 21 gives Category 1 and favorite 1, since 21 % 7 is 0. Categories 9 and 19 never
        // occur, because those rows are notes.
        csv += "\"Entry " + n + "\",,Category " + QByteArray::number(row % 20) + ",," +
               (row % 7 ? "0" : "1") + ",user" + n + "@example.org,\"a note, " + n + "\",pw-" + n +
               "-x|pw-old-" + n + ",\"first pet\",user" + n + ",https://site" + n + ".example.org/login,\n";
    }
    return csv;
}

// Every row an entry of 8 fields, each of its own label.
QByteArray eightFieldFile()
{
    QByteArray csv = "Entry,Category,Favorite,Username,Password,Website,Email,PIN,Phone,Number,Note\n";
    for (int row = 0; row < kRows; ++row) {
        const QByteArray n = QByteArray::number(row);
        // The PIN stays at four digits: row 8999 gives 9999 and row 9000 starts again at 1000.
        csv += "\"Entry " + n + "\",Category " + QByteArray::number(row % 20) + "," + (row % 7 ? "0" : "1") +
               ",user" + n + ",pw-" + n + "-x,https://site" + n + ".example.org/login,user" + n +
               "@example.org," + QByteArray::number(1000 + row % 9000) + ",+1 555 " + n + "," + n +
               "7,\"a note, " + n + "\"\n";
    }
    return csv;
}

// The import file in folder, or an empty path when it cannot be written.
QString writeImportFile(const QTemporaryDir& folder, benchmark::State& state,
                        const QByteArray& contents = ownLayoutFile())
{
    const QString path = folder.filePath("import.csv");
    QFile csv(path);
    if (csv.open(QIODevice::WriteOnly) && csv.write(contents) >= 0)
        return path;
    // The empty path tells the caller to return before its timing loop.
    state.SkipWithError("cannot write the import file");
    return {};
}

// state.range(0): 0 the own layout with notes and a password history, 1 rows of 8 fields.
void BM_ImportOwnCSVIntoNewVault(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString csvPath =
        writeImportFile(folder, state, state.range(0) ? eightFieldFile() : ownLayoutFile());
    if (csvPath.isEmpty())
        return;

    // Gives each iteration a database path of its own, vault0.db, vault1.db and so on, so none
    // meets an existing vault.
    int vaultNumber = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before the manager, so it is destroyed after it and the delegate pointer stays
        // valid for the manager's whole life.
        SchemaInstaller installer;
        auto manager = std::make_unique<rr::VeilDBManager>();
        manager->setDatabasePath(folder.filePath(QStringLiteral("vault%1.db").arg(vaultNumber++)));
        manager->setDelegate(&installer);
        if (!manager->createRurureruDatabaseWithPassword(rr::SecureString::fromUtf8("bench password"))) {
            state.SkipWithError("cannot create the vault");
            return;
        }
        rr::DataModel::setManager(manager.get());
        IgnoringDelegate delegate;
        rr::ImportOperation operation(QUrl::fromLocalFile(csvPath));
        operation.setIcons({});
        operation.setDelegate(&delegate);
        state.ResumeTiming();

        operation.main();

        state.PauseTiming();
        // Draining the queue before completed is read means an outcome delivered as an event
        // counts too.
        QCoreApplication::processEvents(); // the progress callbacks
        if (!delegate.completed)
            state.SkipWithError(qPrintable(QStringLiteral("import failed: ") + delegate.failure));
        // Withdrawn before the manager is closed and destroyed, so that DataModel is not left with
        // a dangling pointer.
        rr::DataModel::setManager(nullptr);
        manager->reallyCloseDatabase();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ImportOwnCSVIntoNewVault)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reading side alone: the same file turned into records that go nowhere.
class DiscardingSink : public rr::ImportSink {
  public:
    void beginImport() override {}
    void commitImport() override {}
    void rollbackImport() override {}
    bool isImporting() const override { return false; }
    void ensureCategory(const QString&) override {}
    void ensureLabel(const rr::ImportLabel&) override {}
    void addRecord(const rr::ImportRecord& record) override
    {
        benchmark::DoNotOptimize(record.fields.size());
    }
};

void BM_ReadOwnCSV(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString csvPath = writeImportFile(folder, state);
    if (csvPath.isEmpty())
        return;
    for (auto _ : state) {
        DiscardingSink sink;
        rr::ImportOperation operation(QUrl::fromLocalFile(csvPath));
        operation.setIcons({});
        // Calls run with the sink directly, so neither a delegate nor a DataModel manager is set
        // up here.
        if (!operation.run(sink))
            state.SkipWithError("the file did not read");
    }
}
BENCHMARK(BM_ReadOwnCSV)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
