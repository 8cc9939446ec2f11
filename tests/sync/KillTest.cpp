/*
 * Checks recovery of a folder sync from sudden death: a helper process is given vault A and must
 * crash at a numbered step, then this process syncs A and B again and compares them. The vaults
 * and the folder carry over from one step to the next, so later kills hit data that has already
 * been through earlier ones.
 */
#include "tests/sync/SyncFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rr;
using namespace rr::test;

namespace {

// A sync killed at any step leaves the vault and the folder usable; the next sync completes.
TEST(FolderSyncKillTest, KilledAtEveryStepTheNextSyncCompletes)
{
    const SecureBytes key = SecureBytes::random(32);
    QTemporaryDir folderDir;
    const QString folder = folderDir.path();
    SyncVault a(key);
    SyncVault b(key);
    a.addEntry(QStringLiteral("start"));
    ASSERT_TRUE(syncThroughFolder(a, folder).isNull());
    ASSERT_TRUE(syncThroughFolder(b, folder).isNull());

    const int steps[] = {1, 2, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20};
    for (const int step : steps) {
        SCOPED_TRACE(step);
        const QString name = QStringLiteral("killed at %1").arg(step);
        a.addEntry(name);
        b.addEntry(name + QStringLiteral(" on B"));
        ASSERT_TRUE(syncThroughFolder(b, folder).isNull()); // gives A something to download
        // The helper gets the path of this vault, so this process lets go of the database until
        // the helper has ended.
        a.vault.manager.reallyCloseDatabase();

        QProcess helper;
        helper.start(QStringLiteral(SYNC_KILL_HELPER), {a.vault.path(), folder, QString::number(step)});
        ASSERT_TRUE(helper.waitForFinished(60000));
        EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << helper.readAllStandardError().toStdString();

        ASSERT_TRUE(a.vault.reopen());
        EXPECT_EQ(a.scalar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const Error error = syncThroughFolder(a, folder);
        ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString() << ": "
                                    << error.localizedFailureReason().toStdString();
        ASSERT_TRUE(syncThroughFolder(b, folder).isNull());
        EXPECT_EQ(a.dump(), b.dump());
        // The name is unique to the step, so a count of 1 means A's entry from before the kill
        // reached B and was neither lost nor doubled.
        EXPECT_EQ(b.scalar(QStringLiteral("SELECT count(*) FROM entries WHERE name = ?"), {name}),
                  QStringLiteral("1"));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/Rurureru/shards/rurureru.lock")));
    }
}

} // namespace
