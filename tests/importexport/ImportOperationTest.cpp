// The import run every importer shares: callbacks, all-or-nothing, and the errors users see.
#include "importexport/ImportOperation.h"
#include "importexport/CSVFileRowCounter.h"
#include "importexport/ImportServiceError.h"
#include "importexport/QV1PasswordImportOperation.h"
#include "importexport/QVBitwardenImportOperation.h"
#include "importexport/QVCSVProcessor.h"
#include "importexport/QVEnpassImportOperation.h"
#include "importexport/QVKeepassImportOperation.h"
#include "importexport/QVKeeperImportOperation.h"
#include "importexport/QVLastPassImportOperation.h"
#include "importexport/QVOperationQueue.h"
#include "importexport/QVRoboformImportOperation.h"
#include "importexport/QVmSecureImportOperation.h"
#include "importexport/json/QKDashlaneImportOperation.h"
#include "importexport/json/QKOnePuxImportOperation.h"
#include "importexport/json/QKPasswordBossImportOperation.h"
#include "tests/importexport/ImportTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <sys/stat.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;
using MakeOperation = std::function<std::unique_ptr<QVImportOperation>(QUrl)>;

// Returns a function that builds the importer later. An operation takes its file when it is
// constructed, but the tables below are set up before the files are written, and each run needs a
// fresh operation.
template <class Operation> MakeOperation make()
{
    return [](QUrl url) { return std::make_unique<Operation>(std::move(url)); };
}

// The blank line is not counted, so the maximum is 2. The header is a step of its own, which is
// why "+1" comes three times for two data records.
TEST(ImportRun, ReportsStartProgressAndCompletionInOrder)
{
    ImportRun run;
    ImportOperation operation(writeTemporaryFile("Category,Entry\nA,one\n\nB,two\n"));
    run.run(operation);
    EXPECT_TRUE(run.committed);
    EXPECT_THAT(run.delegate.events, ElementsAre("started", "maximum 2", "+1", "+1", "+1", "completed"));
    EXPECT_TRUE(run.delegate.allOnMainThread);
}

TEST(ImportRun, HeaderOnlyAndEmptyFilesCompleteWithoutRecords)
{
    ImportRun headerOnly;
    QVKeepassImportOperation keePass(writeTemporaryFile("a,b,c,d,e\n"));
    headerOnly.run(keePass);
    // With no data records no maximum is announced, but the header still gives its step.
    EXPECT_THAT(headerOnly.delegate.events, ElementsAre("started", "+1", "completed"));
    // The category is created even though no record uses it.
    EXPECT_THAT(headerOnly.sink.categories(), ElementsAre("KeePass"));

    // An empty file is a completed import with no steps, also for the own importer, which insists
    // on certain columns as soon as there is a header. Enpass stands for the importers that expect
    // no header.
    for (const MakeOperation& makeOperation :
         {make<ImportOperation>(), make<QVKeepassImportOperation>(), make<QVEnpassImportOperation>()}) {
        ImportRun empty;
        auto operation = makeOperation(writeTemporaryFile(""));
        empty.run(*operation);
        EXPECT_TRUE(empty.committed);
        EXPECT_THAT(empty.delegate.events, ElementsAre("started", "completed"));
        EXPECT_TRUE(empty.sink.records().isEmpty());
    }
}

struct BrokenCase {
    const char* name;
    MakeOperation makeOperation;
    QByteArray content;
    QString domain;
    int code;
    const char* description; // empty: not checked
    // Empty means not checked here too; it does not demand that the failure reason be empty.
    const char* reason;
};

// Runs every broken file through its importer and checks the error the user gets, then that the
// sink is as empty as before.
TEST(ImportRun, BrokenInputFailsWithItsErrorAndLeavesNothing)
{
    // The domain tells who reports the failure: the import service for wrong columns or wrapped
    // errors, the CSV reader for its own. The own importer and 1Password pass a reader error on
    // unchanged, while KeePass and Keeper wrap it in code -13 and keep its text as the reason.
    const QString service = ImportServiceErrorDomain;
    const QString reader = CSVReaderErrorDomain;
    const char* formatError = "Format error reading import data";
    // Row numbers count the header as row 1 and skip blank lines, so the row with four cells is
    // row 5. Byte positions start at 0: the header line takes 15 bytes, "A," 2, the long cell 600
    // and the next line break with "B," 3, so the bad byte is at 620.
    const BrokenCase cases[] = {
        {"own: no Category column", make<ImportOperation>(), "Entry,Password\nx,y\n", service, 1, formatError,
         "Header row must contain a column named Category"},
        {"own: neither fixed column", make<ImportOperation>(), "Name\nx\n", service, 1, formatError,
         "Header row must contain a column named Category"},
        {"own: no Entry column", make<ImportOperation>(), "Category,Password\nx,y\n", service, 1, formatError,
         "Header row must contain a column named Entry"},
        {"own: fifth record one cell too many, after a blank line", make<ImportOperation>(),
         "Category,Entry,Password\na,b,c\n\na,b,c\na,b,c\na,b,c,d\n", service, 1, formatError,
         "The header row has 3 columns, but row 5 has 4, unable to proceed"},
        {"own: a character after a closing quote is the reader's own error", make<ImportOperation>(),
         "Category,Entry\n\"ab\"x,y\n", reader, 1, "Unexpected character after a quoted field in record 2",
         ""},
        {"own: an unclosed quote at the end", make<ImportOperation>(), "Category,Entry\nA,one\nB,\"two\n",
         reader, 2, "Unterminated quoted field in record 3", ""},
        {"own: invalid UTF-8 after the first 512 bytes", make<ImportOperation>(),
         "Category,Entry\nA," + QByteArray(600, 'x') + "\nB,\xff\n", reader, 3,
         "The file holds bytes that are not valid text at byte 620 (record 3)", ""},
        {"KeePass: six header columns", make<QVKeepassImportOperation>(), "a,b,c,d,e,f\n", service, 1,
         formatError, "Header row should have 5 columns not 6"},
        {"KeePass: a short row", make<QVKeepassImportOperation>(), "a,b,c,d,e\n1,2,3,4,5\n1,2,3,4\n", service,
         1, formatError, "The header row has 5 columns, but row 3 has 4, unable to proceed"},
        {"KeePass: a reader failure is wrapped", make<QVKeepassImportOperation>(), "a,b,c,d,e\n\"x\"y,,,,\n",
         service, -13, "Unable to process KeePass CSV",
         "Unexpected character after a quoted field in record 2"},
        {"Keeper: an unclosed quote in the last record", make<QVKeeperImportOperation>(), "A,b\nC,d\nE,\"f\n",
         service, -13, "Unable to process Keeper CSV", "Unterminated quoted field in record 3"},
        {"RoboForm: seven header columns", make<QVRoboformImportOperation>(), "1,2,3,4,5,6,7\n", service, 1,
         formatError, "Header row should have 8 columns not 7"},
        {"RoboForm: a row of six cells", make<QVRoboformImportOperation>(), "1,2,3,4,5,6,7,8\na,b,c,d,e,f\n",
         service, 1, formatError, "Row 2 should have at least 7 columns not 6"},
        {"Bitwarden: the newer eleven-column header", make<QVBitwardenImportOperation>(),
         "1,2,3,4,5,6,7,8,9,10,11\n", service, 1, formatError, "Header row should have 10 columns not 11"},
        {"Bitwarden: a row of nine cells", make<QVBitwardenImportOperation>(),
         "1,2,3,4,5,6,7,8,9,10\na,b,c,d,e,f,g,h,i\n", service, 1, formatError,
         "Row 2 should have 10 columns not 9"},
        {"LastPass: a row of another length", make<QVLastPassImportOperation>(), "url,name\nx,y\nz\n",
         service, 1, formatError, "The header row has 2 columns, but row 3 has 1, unable to proceed"},
        {"1Password: no Title column", make<QV1PasswordImportOperation>(), "Name,Url\nx,y\n", service, 1,
         formatError, "Header row missing a column named Title"},
        {"1Password: a row longer than the header", make<QV1PasswordImportOperation>(),
         "Title,a,b,c,d\n1,2,3,4,5,6\n", service, 2, "An unexpected error occurred during import",
         "Invalid number of columns at row 2. Expected maximum of 5 columns (to match header columns)."},
        {"1Password: a row too short to reach the Title", make<QV1PasswordImportOperation>(),
         "Url,Username,Title\nx,y,z\nx\n", service, 2, "An unexpected error occurred during import",
         "Row 3 has no value in the Title column"},
        {"1Password: a reader failure is passed on", make<QV1PasswordImportOperation>(), "Title\n\"x\"y\n",
         reader, 1, "", ""},
    };
    for (const BrokenCase& c : cases) {
        ImportRun run;
        auto operation = c.makeOperation(writeTemporaryFile(c.content));
        run.run(*operation);
        EXPECT_FALSE(run.committed) << c.name;
        // The error must be the last event, so no "completed" may follow it.
        EXPECT_EQ(run.delegate.events.last(), QStringLiteral("error %1").arg(c.code)) << c.name;
        EXPECT_EQ(run.delegate.error.domain(), c.domain) << c.name;
        if (*c.description) {
            EXPECT_EQ(run.delegate.error.localizedDescription(), c.description) << c.name;
        }
        if (*c.reason) {
            EXPECT_EQ(run.delegate.error.localizedFailureReason(), c.reason) << c.name;
        }
        // Labels and categories are checked along with the records, because an importer may create
        // them before it meets the bad row.
        EXPECT_TRUE(run.sink.records().isEmpty() && run.sink.labels().isEmpty() &&
                    run.sink.categories().isEmpty())
            << c.name;
        // Exactly one rollback is expected, even when the header is already refused and no record
        // was added.
        EXPECT_EQ(run.sink.rollbacks, 1) << c.name;
    }
}

TEST(ImportRun, AFIFOOrAFolderFailsAtOnceInEveryImporter)
{
    // Opening a FIFO for reading blocks until a writer comes; nobody ever writes to this one.
    QTemporaryDir folder;
    // The temporary folder deletes itself with its contents at the end of the test, so the FIFO
    // needs no cleanup.
    const QString fifo = folder.filePath(QStringLiteral("import.csv"));
    // Stops if the FIFO cannot be made; otherwise the importers would just fail on a missing file
    // and the test would prove nothing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A new importer has to be added to this list by hand to be covered.
    const std::pair<const char*, MakeOperation> importers[] = {
        {"own", make<ImportOperation>()},
        {"KeePass", make<QVKeepassImportOperation>()},
        {"Keeper", make<QVKeeperImportOperation>()},
        {"Enpass", make<QVEnpassImportOperation>()},
        {"RoboForm", make<QVRoboformImportOperation>()},
        {"mSecure", make<QVmSecureImportOperation>()},
        {"Bitwarden", make<QVBitwardenImportOperation>()},
        {"LastPass", make<QVLastPassImportOperation>()},
        {"1Password", make<QV1PasswordImportOperation>()},
        {"1PUX", make<QKOnePuxImportOperation>()},
        {"Dashlane", make<QKDashlaneImportOperation>()},
        {"PasswordBoss", make<QKPasswordBossImportOperation>()},
    };
    // Two paths and twelve importers make 24 runs. An importer that opened the FIFO in the
    // blocking way would hang the test here instead of failing it.
    for (const QString& path : {fifo, folder.path()}) {
        for (const auto& [name, makeOperation] : importers) {
            ImportRun run;
            auto operation = makeOperation(QUrl::fromLocalFile(path));
            run.run(*operation);
            EXPECT_FALSE(run.committed) << name;
            // Any error will do in this loop, since importers differ in how they word or wrap it.
            EXPECT_FALSE(run.delegate.error.isNull()) << name;
            EXPECT_TRUE(run.sink.records().isEmpty()) << name;
        }
    }
    // The CSV reader says it as the JSON loaders do.
    ImportRun run;
    // The own importer is used because it passes the reader's error on, so the reader's wording
    // can be checked directly.
    ImportOperation operation(QUrl::fromLocalFile(fifo));
    run.run(operation);
    EXPECT_EQ(run.delegate.error.localizedDescription(), "The file could not be read");
    EXPECT_EQ(run.delegate.error.localizedFailureReason(), "not a regular file");
}

TEST(ImportRun, AHugeFieldIsRefused)
{
    QByteArray content = "Category,Entry,Note Entry\nA,big,\"";
    // One character more than 16 MiB, 16777217 in all. The parentheses are needed because + binds
    // tighter than <<: without them the shift would be by 21 and the cell twice as large.
    content += QByteArray((16 << 20) + 1, 'x');
    content += "\"\n";
    ImportRun run;
    ImportOperation operation(writeTemporaryFile(content));
    run.run(operation);
    EXPECT_FALSE(run.committed);
    EXPECT_EQ(run.delegate.error.domain(), CSVReaderErrorDomain);
    // The header is record 1, so the big one is record 2. It is refused for its length alone, as
    // its quotes are closed properly.
    EXPECT_EQ(run.delegate.error.localizedDescription(), "Record 2 is too long to import");
    EXPECT_TRUE(run.sink.records().isEmpty());
}

TEST(ImportRun, ADatabaseFailureRollsBackEverythingWithCodeTwo)
{
    ImportRun run;
    // The first record is already in the sink when the second fails, so an empty sink afterwards
    // shows that the rollback removed it.
    run.sink.failOnRecord = 2;
    QVKeepassImportOperation operation(fixture("keepass.csv"));
    run.run(operation);
    EXPECT_FALSE(run.committed);
    EXPECT_EQ(run.delegate.error.domain(), ImportServiceErrorDomain);
    // A failure of the sink gets code 2 and keeps the sink's message as the reason. It must not
    // get the -13 that KeePass uses for reader errors.
    EXPECT_EQ(run.delegate.error.code(), 2);
    EXPECT_EQ(run.delegate.error.localizedDescription(), "An unexpected error occurred during import");
    EXPECT_EQ(run.delegate.error.localizedFailureReason(), "disk I/O error");
    EXPECT_TRUE(run.sink.records().isEmpty());
    EXPECT_TRUE(run.sink.categories().isEmpty());
}

// The operation outlives its delegate here, as when a window closes during an import. The sink is
// declared outside the inner block so that its records can still be counted.
TEST(ImportRun, AClosedWindowIsToldNothingAndTheImportStillCommits)
{
    CollectingSink sink;
    QVKeepassImportOperation operation(fixture("keepass.csv"));
    {
        RecordingDelegate delegate;
        operation.setDelegate(&delegate);
        // run() is called directly because ImportRun brings a delegate that lives as long as the
        // run itself.
        EXPECT_TRUE(operation.run(sink));
    } // the window closes before its queued callbacks run
    // Delivers the callbacks queued during the run. Their delegate is gone by now, so they have to
    // be dropped, not call into a destroyed object.
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.records().size(), 3);
}

TEST(CSVFileRowCounter, CountsDataRecords)
{
    // Ten records with one blank line between them and no line break at the end. The blank line
    // must not count, and the last record must.
    const QUrl tenRecords = writeTemporaryFile("1\n2\n3\n\n4\n5\n6\n7\n8\n9\n10");
    CSVFileRowCounter withHeader(tenRecords);
    withHeader.process();
    // One record is taken off for the header, which the counter assumes by default: 10 - 1 = 9.
    EXPECT_EQ(withHeader.rowCount(), 9u);
    CSVFileRowCounter headerless(tenRecords, false);
    headerless.process();
    EXPECT_EQ(headerless.rowCount(), 10u);
}

// An import whose main() runs into a collecting sink, to watch the queue.
class QueuedImport : public QVKeepassImportOperation {
  public:
    using QVKeepassImportOperation::QVKeepassImportOperation;
    // The queue calls main() on a thread of its choice. The thread is noted before the import
    // starts, so it is known even if the run fails.
    void main() override
    {
        ranOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        run(sink);
    }
    CollectingSink sink;
    // Starts as true, so the check for false at the end of the test also fails if main() never
    // ran. It is atomic because one thread writes it and another reads it.
    std::atomic<bool> ranOnMainThread{true};
};

TEST(QVOperationQueue, RunsOperationsOffTheMainThreadOnceTheSessionHasEnded)
{
    QVOperationQueue queue;
    std::function<void()> endSession;
    QString waitedFor;
    // Has to be set before an operation is added. It keeps the continuation instead of calling it,
    // which lets the test decide when the session ends.
    queue.setSessionWaiter([&](const QString& actionName, std::function<void()> proceed) {
        waitedFor = actionName;
        endSession = std::move(proceed);
    });
    auto operation = std::make_shared<QueuedImport>(fixture("keepass.csv"));
    RecordingDelegate delegate;
    operation->setDelegate(&delegate);
    bool preparedOnMainThread = false;
    // The second argument is the preparation, which must run on the main thread even though the
    // session is reported as ended from another one. It captures a local by reference, so the test
    // has to wait for the end before it leaves this scope.
    queue.addOperationAfterSessionEnds(operation, [&] {
        preparedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    });

    // The waiter has already been called at this point, with the operation's action name.
    EXPECT_EQ(waitedFor, "Import KeePass CSV");
    // Gives callbacks of an import that started too early the chance to arrive, so that the next
    // check can see them.
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate.events.isEmpty()) << "started before the session ended";

    std::thread sessionThread(endSession); // the waiter may answer on any thread
    // The main thread is blocked here, so the continuation must return without waiting for work on
    // the main thread. If it ran the preparation there and waited for it, both threads would be
    // stuck.
    sessionThread.join();
    // An ASSERT, because the operation's sink is filled on another thread and may be read only
    // once the import has finished.
    ASSERT_TRUE(delegate.waitUntilFinished());
    EXPECT_TRUE(preparedOnMainThread);
    EXPECT_FALSE(operation->ranOnMainThread);
    EXPECT_TRUE(delegate.allOnMainThread);
    EXPECT_EQ(delegate.events.last(), "completed");
    EXPECT_EQ(operation->sink.records().size(), 3);
}

} // namespace
} // namespace rr::test
