/*
 * Tests a store that keeps credential identities in one JSON file together with an enabled flag.
 * The fixture switches the store on first, because a disabled store refuses additions. The tests
 * then save, remove and replace identities and compare the resulting list, look at the file itself
 * for permissions, leftovers and damage, and finally let two writers and a reader work on it at
 * once.
 */
#include "platform/linux/CredentialIdentityStore.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <atomic>
#include <sys/stat.h>
#include <thread>

#include <gtest/gtest.h>

using namespace rr;

namespace {

using Type = CredentialIdentity::ServiceType;

CredentialIdentity identity(const QString& service, const QString& user, const QString& record,
                            Type type = Type::URL)
{
    return CredentialIdentity{service, type, user, record};
}

class CredentialIdentityStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(store.setEnabled(true)); }

    // Must stay above store: members are built in order, and the store takes its path from the
    // temporary home.
    test::TemporaryHome home;
    CredentialIdentityStore store;
    CredentialIdentity mail =
        identity(QStringLiteral("https://mail.example"), QStringLiteral("jane"), QStringLiteral("E1"));
    // Same user and record as mail but another service and type, so the two are separate
    // identities that share the record E1.
    CredentialIdentity mailDomain =
        identity(QStringLiteral("mail.example"), QStringLiteral("jane"), QStringLiteral("E1"), Type::Domain);
    CredentialIdentity bank =
        identity(QStringLiteral("https://bank.example/login"), QStringLiteral("jdoe"), QStringLiteral("E2"));
};

TEST_F(CredentialIdentityStoreTest, LivesInTheGroupContainer)
{
    EXPECT_TRUE(store.path().startsWith(home.path()));
    EXPECT_TRUE(store.path().contains(QStringLiteral("/Group/")));
}

TEST_F(CredentialIdentityStoreTest, SavesRemovesAndReplacesIdentities)
{
    ASSERT_TRUE(store.saveCredentialIdentities({mail, mailDomain, bank}));
    // Saving an identity again replaces it instead of listing it twice.
    ASSERT_TRUE(store.saveCredentialIdentities({mail}));
    // The identity saved again keeps its first place and does not move to the end.
    EXPECT_EQ(store.credentialIdentities(), (QList<CredentialIdentity>{mail, mailDomain, bank}));

    ASSERT_TRUE(store.removeCredentialIdentities({mailDomain}));
    EXPECT_EQ(store.credentialIdentities(), (QList<CredentialIdentity>{mail, bank}));

    ASSERT_TRUE(store.saveCredentialIdentities({mailDomain}));
    // Removal by record takes out both identities of E1, mail and mailDomain, and leaves bank,
    // which belongs to E2.
    ASSERT_TRUE(store.removeCredentialIdentitiesForRecordIdentifiers({QStringLiteral("E1")}));
    EXPECT_EQ(store.credentialIdentities(), (QList<CredentialIdentity>{bank}));

    // Replacing drops bank, which is not in the new list, and the repeated mail is stored once.
    ASSERT_TRUE(store.replaceCredentialIdentities({mail, mail, mailDomain}));
    EXPECT_EQ(store.credentialIdentities(), (QList<CredentialIdentity>{mail, mailDomain}));

    ASSERT_TRUE(store.removeAllCredentialIdentities());
    EXPECT_TRUE(store.credentialIdentities().isEmpty());
    // Emptying the store does not switch it off, although switching it off empties it.
    EXPECT_TRUE(store.state().isEnabled);
}

TEST_F(CredentialIdentityStoreTest, DisabledStoreRefusesAdditionsAndDisablingEmptiesIt)
{
    ASSERT_TRUE(store.saveCredentialIdentities({mail}));
    ASSERT_TRUE(store.setEnabled(false));
    EXPECT_FALSE(store.state().isEnabled);
    EXPECT_TRUE(store.credentialIdentities().isEmpty());

    // Runs once for saving and once for replacing, as both add identities and must fail with the
    // same error.
    for (const bool replaced : {false, true}) {
        Error error;
        const bool saved = replaced ? store.replaceCredentialIdentities({bank}, &error)
                                    : store.saveCredentialIdentities({bank}, &error);
        EXPECT_FALSE(saved);
        EXPECT_EQ(error.domain(), CredentialIdentityStoreErrorDomain);
        EXPECT_EQ(error.code(), CredentialIdentityStoreErrorStoreDisabled);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_TRUE(store.credentialIdentities().isEmpty());
    // Nothing stored yet counts as a disabled, empty store.
    EXPECT_FALSE(CredentialIdentityStore(home.path() + QStringLiteral("/none.json")).state().isEnabled);
}

TEST_F(CredentialIdentityStoreTest, FileIsPrivateAndReplacedWhole)
{
    ASSERT_TRUE(store.saveCredentialIdentities({mail, bank}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(store.path()).constData(), &info), 0);
    // The mask leaves only the permission bits; 0600 lets the owner read and write and gives group
    // and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QFileInfo file(store.path());
    // Only the store and its lock file: no temporary file is left behind.
    EXPECT_EQ(file.dir().entryList(QDir::Files | QDir::Hidden),
              (QStringList{file.fileName(), file.fileName() + QStringLiteral(".lock")}));
}

TEST_F(CredentialIdentityStoreTest, DamagedFileCountsAsEmptyAndIsRewritten)
{
    ASSERT_TRUE(store.saveCredentialIdentities({mail}));
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The JSON breaks off inside the array, as after an interrupted write.
    file.write("{\"enabled\": true, \"identities\": [");
    file.close();

    EXPECT_TRUE(store.credentialIdentities().isEmpty());
    // The enabled flag was in the damaged file as well, so the store is switched on again before
    // it is given an identity.
    ASSERT_TRUE(store.setEnabled(true));
    ASSERT_TRUE(store.saveCredentialIdentities({bank}));
    EXPECT_EQ(store.credentialIdentities(), (QList<CredentialIdentity>{bank}));
}

// The application and the AutoFill host write at the same time; each writer here opens the
// file (and its lock) on its own descriptors, as a second process would.
TEST_F(CredentialIdentityStoreTest, ConcurrentWritersNeverLoseEachOthersIdentities)
{
    // Being constexpr, it can be used in the writer lambda without a capture.
    constexpr int kPerWriter = 60;
    std::atomic<bool> writing{true};
    std::atomic<int> damagedReads{0};
    auto writer = [](const QString& prefix) {
        CredentialIdentityStore own;
        // Prefix and counter make each identity unique, from app0 to app59 and host0 to host59.
        // None replaces another, so a total below 120 means that a writer overwrote the other's
        // work.
        for (int i = 0; i < kPerWriter; ++i)
            own.saveCredentialIdentities({identity(QStringLiteral("https://%1%2.example").arg(prefix).arg(i),
                                                   QStringLiteral("user"), prefix + QString::number(i))});
    };
    std::thread reader([&] {
        while (writing) {
            QFile file(store.path());
            // Reads the file directly, without going through the store, so a half-written state
            // would show up as JSON that does not parse. Failing to open the file is not counted.
            if (file.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(file.readAll()).isNull())
                ++damagedReads;
        }
    });
    std::thread application(writer, QStringLiteral("app"));
    std::thread host(writer, QStringLiteral("host"));
    application.join();
    host.join();
    // Cleared only after both writers have finished, so the reader is active until the last write.
    writing = false;
    reader.join();

    EXPECT_EQ(store.credentialIdentities().size(), 2 * kPerWriter);
    EXPECT_EQ(damagedReads, 0);
}

} // namespace
