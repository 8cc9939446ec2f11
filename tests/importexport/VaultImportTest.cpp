// Imports into a real encrypted vault: the data model's labels, notes, and nothing left of a
// failed import.
#include "importexport/ImportOperation.h"
#include "importexport/QV1PasswordImportOperation.h"
#include "importexport/QVEnpassImportOperation.h"
#include "importexport/QVKeepassImportOperation.h"
#include "importexport/QVKeeperImportOperation.h"
#include "importexport/QVLastPassImportOperation.h"
#include "importexport/QVRoboformImportOperation.h"
#include "tests/importexport/ImportTestSupport.h"
#include "tests/importexport/TestVault.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Runs the operation as the queue would, into the data model's vault.
Error importIntoVault(QVImportOperation& operation)
{
    RecordingDelegate delegate;
    operation.setDelegate(&delegate);
    // Calling main directly runs the import on the test's own thread, without a queue. The wait
    // afterwards lets the delegate's callbacks arrive, so the error is final when it is returned.
    operation.main();
    EXPECT_TRUE(delegate.waitUntilFinished());
    return delegate.error;
}

// Gives every operation class the same signature, URL in and error out, so that an instance can be
// stored as a function in a table of cases.
template <class Operation> Error importIntoVault(const QUrl& url)
{
    Operation operation(url);
    return importIntoVault(operation);
}

TEST(VaultImport, RecordsTakeTheVaultsLabelsAndNotesItsNoteLabel)
{
    TestVault vault;
    // Taken before the first import, so the comparison at the end covers all three files together.
    const QStringList labelsBefore = vault.labels();
    EXPECT_FALSE(importIntoVault<QVKeepassImportOperation>(fixture("keepass.csv")));
    EXPECT_FALSE(importIntoVault<QVEnpassImportOperation>(fixture("enpass.csv")));
    EXPECT_FALSE(importIntoVault<QVRoboformImportOperation>(fixture("roboform.csv")));
    // The three imports add up in one vault, and the lines follow category and then name, not the
    // order of import. That is why /Home comes first and the entry with the empty name leads the
    // KeePass group.
    EXPECT_THAT(
        vault.entries(),
        ElementsAre("entry \"Home router\" [/Home]: Website{url}=http://192.168.1.1; Username{field}=admin; "
                    "Password{password,masked}=secret",
                    "entry \"Mail\" [Enpass Import]: Username{field}=ann; Password{password,masked}=pw1; "
                    "Website{url}=https://mail.example.org",
                    "entry \"Only name\" [Enpass Import]",
                    "note \"Milk and eggs\" [Enpass Notes Import]: Note{note}=Milk and eggs",
                    "entry \"Seven\" [Folder]: Website{url}=https://seven.example.org; Username{field}=dan; "
                    "Password{password,masked}=pw7",
                    "entry \"\" [KeePass]: Email{email}=bob",
                    "entry \"Bank, Main\" [KeePass]: Email{email}=carl; Password{password,masked}=p\"w",
                    "entry \"Mail\" [KeePass]: Email{email}=ann@example.org; Password{password,masked}=pw1; "
                    "Website{url}=https://mail.example.org; Note{note}=first line\\nsecond line",
                    "note \"Milk\" [Roboform Notes]: Note{note}=Milk\\nEggs; Note{note}=Milk\\nEggs",
                    "entry \"Bare\" [Roboform Unfiled]: Password{password,masked}=pw",
                    "entry \"Mail\" [Work]: Website{url}=https://mail.example.org; Username{field}=ann; "
                    "Password{password,masked}=pw1"));
    EXPECT_EQ(vault.labels(), labelsBefore) << "stock labels are found, not made again";
}

TEST(VaultImport, LabelsTheVaultLacksAreMadeOnceWithTheirModes)
{
    TestVault vault;
    EXPECT_FALSE(importIntoVault<QVLastPassImportOperation>(fixture("lastpass.csv")));
    EXPECT_FALSE(importIntoVault<QVLastPassImportOperation>(fixture("lastpass_reordered.csv")));
    EXPECT_FALSE(importIntoVault<QV1PasswordImportOperation>(fixture("onepassword_variant.csv")));
    // The lowercase username is expected as a label of its own: the stock Username label does not
    // stand in for it.
    EXPECT_THAT(vault.labels(),
                IsSupersetOf({"label Account Number{field}", "label Bank Name{field}", "label Extra{field}",
                              "label Member ID{field}", "label Notes{note}", "label Untitled{field}",
                              "label username{field}"}));
    // A superset match would also pass with a duplicate label, so the count is checked separately.
    // The filter matches part of a line and would catch a second Bank Name of a different mode as
    // well.
    EXPECT_EQ(vault.labels().filter("Bank Name").size(), 1);
    EXPECT_THAT(vault.entries(),
                IsSupersetOf({"entry \"Club\" [Membership]: Website{url}=https://club.example.org; "
                              "username{field}=dave; Untitled{field}=extra value; "
                              "Member ID{field}=M-42"}));
}

TEST(VaultImport, AFailedImportLeavesTheVaultAsItWas)
{
    TestVault vault;
    ASSERT_FALSE(importIntoVault<QVKeepassImportOperation>(fixture("keepass.csv")));
    // The vault already holds committed entries here, so the comparison would also show a rollback
    // that removed too much.
    const QStringList before = vault.everything();

    struct Case {
        const char* name;
        std::function<Error(const QUrl&)> import;
        QByteArray content;
    };
    // Each file starts with a good record, so there is something to undo. The first has four
    // columns and a second row of three values. In the second, byte c3 opens a two-byte UTF-8
    // sequence that 28 cannot continue. The third ends inside a quoted value. The last has three
    // columns and a row of four values.
    const Case cases[] = {
        {"own CSV with new labels and a row of the wrong length", importIntoVault<ImportOperation>,
         "Category,Entry,Shoe size,Password\nNew,one,42,x\nNew,two,43\n"},
        {"own CSV with bad bytes after the first records", importIntoVault<ImportOperation>,
         "Category,Entry\nNew," + QByteArray(600, 'x') + "\nNew,\xc3\x28\n"},
        {"Keeper with a quote left open in the last record", importIntoVault<QVKeeperImportOperation>,
         "Team,Wiki,bob,,,,,Custom label,42\nTeam,\"open\n"},
        {"1Password with a record longer than the header", importIntoVault<QV1PasswordImportOperation>,
         "Title,Type,Lucky number\nA,Fresh,7\nB,Fresh,8,9\n"},
    };
    // The cases share one vault and one expected state, so anything left behind by one case makes
    // the later ones fail too.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.import(writeTemporaryFile(c.content))) << c.name;
        EXPECT_EQ(vault.everything(), before) << c.name;
    }
}

} // namespace
} // namespace rr::test
