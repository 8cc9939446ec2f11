// Another process re-keys or compacts the vault while this one has it open: the manager stops
// using the old file, opens the new one when the cached password still opens it, and otherwise
// closes, forgets the password and tells its delegate, failing the statement that found it.
#include "frameworks/RAViroDezad/DMType.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"
#include "tests/frameworks/VeilDB/ChildProcess.h"
#include "tests/frameworks/VeilDB/tools/CrashWorkload.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>

using namespace rr;
using rr::test::TestVault;
using rr::veildb::test::ChildProcess;

namespace {

class ReplacingVault : public TestVault {
  public:
    ReplacingVault() : TestVault(false)
    {
        password = SecureString::fromUtf8(veildb::test::kCrashPassword);
        EXPECT_TRUE(manager.createRurureruDatabaseWithPassword(password));
        category = DMCategory::create(QStringLiteral("Work"));
        category->save();
        addEntry(QStringLiteral("Before"), category, {{QStringLiteral("Username"), QStringLiteral("jane")}});
    }

    void databaseWasReplaced(VeilDBManager& replaced) override
    {
        EXPECT_EQ(&replaced, &manager);
        ++replacements;
    }
    void didEncounterRekeyError() override { ++rekeyErrors; }

    // The engine tests' child program re-keys (to its new password) or compacts the vault.
    void rewriteInAnotherProcess(const char* how)
    {
        ChildProcess rewriter({how, path().toStdString(), veildb::test::kRewriteToTheEnd});
        const int status = rewriter.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    int entries() { return manager.getScalar(QStringLiteral("SELECT count(*) FROM entries")).toInt(); }

    DMCategoryPtr category;
    int replacements = 0;
    int rekeyErrors = 0;
};

// Whatever the manager does first after the re-key elsewhere finds it; a re-key of its own
// never starts from the old file, and is no re-key failure (which ends the application).
TEST(ReplacedVault, RekeyElsewhereClosesTheManagerWhateverComesFirst)
{
    const QList<QPair<const char*, std::function<void(ReplacingVault&)>>> firstActions{
        {"read", [](ReplacingVault& v) { v.entries(); }},
        {"write", [](ReplacingVault& v) { v.addEntry(QStringLiteral("Lost?"), v.category, {}); }},
        {"transaction", [](ReplacingVault& v) { v.manager.beginTransaction(); }},
        {"re-key",
         [](ReplacingVault& v) {
             if (!v.manager.rekeyDatabaseWithPassword(SecureString::fromUtf8("mine")))
                 throw DatabaseException(QStringLiteral("re-key refused"));
         }},
    };
    for (const auto& [name, action] : firstActions) {
        SCOPED_TRACE(name);
        ReplacingVault vault;
        ASSERT_EQ(vault.entries(), 1);
        vault.rewriteInAnotherProcess("rekey");

        EXPECT_THROW(action(vault), DatabaseException);
        EXPECT_EQ(vault.replacements, 1);
        EXPECT_EQ(vault.rekeyErrors, 0);
        EXPECT_FALSE(vault.manager.isDatabaseUnlocked());
        EXPECT_FALSE(vault.manager.hasCachedPassword());
        EXPECT_FALSE(vault.manager.inTransaction());
        EXPECT_THROW(vault.entries(), DatabaseException);

        EXPECT_FALSE(vault.manager.openRurureruDatabaseWithPassword(vault.password));
        ASSERT_TRUE(vault.manager.openRurureruDatabaseWithPassword(
            SecureString::fromUtf8(veildb::test::kNewCrashPassword)));
        EXPECT_EQ(vault.entries(), 1);
    }
}

// A transaction is where an unnoticed replacement would lose a write: it begins on the new file.
TEST(ReplacedVault, CompactionElsewhereIsFollowedWithoutLockingOrLosingAWrite)
{
    ReplacingVault vault;
    vault.rewriteInAnotherProcess("compact");
    vault.addEntry(QStringLiteral("After"), vault.category, {});
    EXPECT_EQ(vault.replacements, 0);
    EXPECT_TRUE(vault.manager.isDatabaseUnlocked());

    vault.rewriteInAnotherProcess("compact");
    EXPECT_EQ(vault.entries(), 2);
    ASSERT_TRUE(vault.reopen());
    EXPECT_EQ(vault.entries(), 2);
}

} // namespace
