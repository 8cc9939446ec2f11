// Crash safety equal to SQLite's own: a process killed at any point of a transaction, or of a
// re-key or compaction, leaves a vault that opens and holds all or none of that transaction.
#include "ChildProcess.h"
#include "VaultTestSupport.h"
#include "tools/CrashWorkload.h"

#include <chrono>
#include <random>
#include <sys/wait.h>
#include <thread>

namespace rr::veildb::test {
namespace {

// Keeps a model of the rows beside the vault: modelK is the last transaction known to be in the
// file and model holds the rows as of it. verifyAfterKill moves both forward, so every later check
// builds on the earlier ones.
class Crash : public VaultTest {
  protected:
    void SetUp() override
    {
        vaultPath = file("vault.db").toStdString();
        auto vault = Database::create(file("vault.db"), password(kCrashPassword), kTestIterations);
        // SQLite applies a changed auto_vacuum mode to an existing database only through VACUUM.
        // The 0 in meta matches the initial modelK.
        exec(vault->handle(),
             "PRAGMA auto_vacuum=FULL; VACUUM; CREATE TABLE t(id INTEGER PRIMARY KEY, payload TEXT); "
             "CREATE TABLE meta(k INTEGER); INSERT INTO meta VALUES (0)");
    }

    // Opens the vault after a kill and checks it holds exactly the rows of transaction
    // lastReported or of the one after it (committed, but killed before it said so).
    void verifyAfterKill(std::uint64_t lastReported)
    {
        std::unique_ptr<Database> vault;
        ASSERT_NO_THROW(vault = open("vault.db", kCrashPassword)) << "after transaction " << lastReported;
        sqlite3* db = vault->handle();
        ASSERT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
        const std::uint64_t k = std::stoull(scalar(db, "SELECT k FROM meta"));
        // With 7 reported, the vault may hold 7 or 8: the child can die between the commit and its
        // report. A lower number means a lost commit.
        ASSERT_TRUE(k == lastReported || k == lastReported + 1)
            << k << " after " << lastReported << " reported";
        ASSERT_GE(k, modelK);
        // A transaction is derived from its number and the rows before it, so the model must
        // replay them one at a time: from 5 to 8 it applies 6, 7 and 8.
        while (modelK < k) {
            ++modelK;
            applyChanges(model, transaction(modelK, model));
        }
        const Rows stored = storedRows(db);
        ASSERT_EQ(stored.size(), model.size()) << "at transaction " << k;
        ASSERT_TRUE(stored == model) << "at transaction " << k;
    }

    // A child killed before its first report prints no number, so the previous one still counts.
    std::uint64_t lastNumber(const std::vector<std::string>& lines, std::uint64_t previous)
    {
        return lines.empty() ? previous : std::stoull(lines.back());
    }

    // Kills the looping child after a random delay or lets it kill itself at a random page
    // write, rounds times, checking the vault after each kill.
    void killLoop(int rounds, bool atWrites, bool powersafeOff)
    {
        // A fixed seed that differs with the arguments: 100 timed rounds give 12445. The drawn
        // numbers repeat from run to run, the timing of the kill does not.
        std::mt19937 random(12345 + rounds + atWrites + powersafeOff);
        std::uint64_t reported = modelK;
        // A failed ASSERT in verifyAfterKill returns only from that function, so the loop has to
        // look for it here.
        for (int round = 0; round < rounds && !HasFatalFailure(); ++round) {
            std::vector<std::string> args{"loop", vaultPath};
            if (atWrites)
                args.insert(args.end(), {"--kill-at-write", std::to_string(1 + random() % 80)});
            if (powersafeOff)
                args.push_back("--powersafe-off");
            ChildProcess child(args);
            // Waiting for this line keeps the child's start-up out of the random delay of 0 to 59
            // ms.
            ASSERT_EQ(child.readLine(), "ready");
            if (!atWrites)
                std::this_thread::sleep_for(std::chrono::milliseconds(random() % 60));
            child.kill();
            // Reports written before the kill are still in the pipe, so they are read to its end
            // before judging what was committed.
            reported = lastNumber(child.readRemainingLines(), reported);
            const int status = child.wait();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
                << "child ended with status " << status;
            verifyAfterKill(reported);
            // The vault may be one ahead of the reports. If it held 8 after 7 was reported, a next
            // child that reports nothing must leave 8 or 9, not 7.
            reported = modelK;
        }
    }

    std::string vaultPath;
    Rows model;
    std::uint64_t modelK = 0;
};

TEST_F(Crash, KilledAtRandomTimesTheVaultHoldsTheLastCommittedTransaction)
{
    killLoop(100, false, false);
    EXPECT_GT(modelK, 10u); // the child got transactions done between kills
}

TEST_F(Crash, KilledAtRandomPageWritesAfterTheJournalSync)
{
    killLoop(60, true, false);
    killLoop(40, true, true); // journal headers of a whole sector
}

TEST_F(Crash, RestoreOverAVaultLeftWithAHotJournal)
{
    killLoop(3, true, false);
    open("vault.db", kCrashPassword)->backupTo(file("backup.db"));
    const std::string backupCount =
        scalar(open("backup.db", kCrashPassword)->handle(), "SELECT count(*) FROM t");
    {
        ChildProcess child({"loop", vaultPath, "--kill-at-write", "5"});
        // Nothing is printed to the test's own kill here: reading to the end of the output waits
        // for the child to end by itself.
        child.readRemainingLines();
        child.wait();
    }
    // Without a journal left behind the restore would prove nothing. SQLite would play an old
    // journal found beside the restored file back into it and mix old pages with the backup's.
    ASSERT_GT(QFileInfo(file("vault.db-journal")).size(), 0);
    restoreFromBackup(file("backup.db"), file("vault.db"), password(kCrashPassword));
    auto vault = open("vault.db", kCrashPassword);
    EXPECT_EQ(scalar(vault->handle(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM t"), backupCount);
    exec(vault->handle(), "INSERT INTO t(payload) VALUES ('after restore')");
}

TEST_F(Crash, ATamperedHotJournalIsRefusedAndKept)
{
    killLoop(3, true, false);
    {
        ChildProcess child({"loop", vaultPath, "--kill-at-write", "3"});
        child.readRemainingLines();
        child.wait();
    }
    const QString journalPath = file("vault.db-journal");
    const QByteArray journal = readAll(journalPath);
    // One record takes 4 + 4096 + 4 = 4104 bytes, so both tampered offsets below, 616 in the page
    // image and 4612 in the checksum, lie inside the file.
    ASSERT_GT(journal.size(), 512 + 4104);
    // The first record follows the 512-byte header: page number, image, checksum.
    for (int at : {512 + 4 + 100, 512 + 4 + 4096}) {
        QByteArray tampered = journal;
        tampered[at] = static_cast<char>(tampered[at] ^ 0x20);
        writeAll(journalPath, tampered);
        EXPECT_EQ(openFailure("vault.db", kCrashPassword), OpenFailure::Damaged) << "byte " << at;
        // The refusal must not delete or change the journal, as it is the only way back to the
        // state before the transaction.
        EXPECT_EQ(readAll(journalPath), tampered);
    }
    // With its original bytes back the journal must still work, which shows that the refused
    // attempts left the vault file recoverable.
    writeAll(journalPath, journal);
    verifyAfterKill(modelK);
}

TEST_F(Crash, KilledBetweenTheStepsOfRekeyAndCompaction)
{
    killLoop(2, true, false);
    const std::string rows = scalar(open("vault.db", kCrashPassword)->handle(), "SELECT count(*) FROM t");
    const char* steps[] = {"copied", "synced", "renamed", "reopened"};
    for (const char* mode : {"compact", "rekey"}) {
        for (int step = 0; step < 4; ++step) {
            const bool renamed = step >= 2;
            // Only a re-key past the rename changes the password: "rekey" at step 1 still opens
            // with the old one, at step 2 with the new one, and "compact" keeps the old one
            // throughout.
            const char* current =
                std::string(mode) == "rekey" && renamed ? kNewCrashPassword : kCrashPassword;
            // This compares pointers, not text, which works because current was set from one of
            // these two constants.
            const char* other = current == kCrashPassword ? kNewCrashPassword : kCrashPassword;
            {
                ChildProcess child({mode, vaultPath, std::to_string(step)});
                const int status = child.wait();
                ASSERT_TRUE(WIFSIGNALED(status)) << mode << " finished without reaching " << steps[step];
            }
            EXPECT_EQ(openFailure("vault.db", other), OpenFailure::WrongPassword)
                << mode << " " << steps[step];
            auto vault = open("vault.db", current);
            EXPECT_EQ(scalar(vault->handle(), "PRAGMA integrity_check"), "ok") << mode << " " << steps[step];
            EXPECT_EQ(scalar(vault->handle(), "SELECT count(*) FROM t"), rows) << mode << " " << steps[step];
            // Puts the first password back, so that the next step starts from the same state as
            // the others.
            if (current != kCrashPassword) {
                vault->rekey(password(kCrashPassword), kTestIterations);
            }
        }
    }
}

} // namespace
} // namespace rr::veildb::test
