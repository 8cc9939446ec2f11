#include "frameworks/RAViroDezad/QVAutoFillStore.h"

#include "frameworks/RAViroDezad/DMType.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

using Type = CredentialIdentity::ServiceType;

CredentialIdentity identity(const QString& service, Type type, const QString& user, const DMEntryPtr& entry)
{
    return CredentialIdentity{service, type, user, entry->key()};
}

QSet<CredentialIdentity> stored()
{
    const QList<CredentialIdentity> list = CredentialIdentityStore().credentialIdentities();
    return QSet<CredentialIdentity>(list.cbegin(), list.cend());
}

struct FillResult {
    qsizetype count = -1;
    bool success = false;
    Error error;
};

TEST(QVAutoFillStoreServiceTest, WebsiteValuesNameAServiceWithoutSecrets)
{
    struct Case {
        QString website;
        QString service; // empty: no service
        Type type;
    };
    const QList<Case> cases = {
        {QStringLiteral("https://mail.example/login"), QStringLiteral("https://mail.example/login"),
         Type::URL},
        {QStringLiteral("https://jane:hunter2@mail.example/?session=abc#top"),
         QStringLiteral("https://mail.example/"), Type::URL},
        {QStringLiteral("http://intranet:8080/wiki"), QStringLiteral("http://intranet:8080/wiki"), Type::URL},
        {QStringLiteral("  Bank.Example/accounts "), QStringLiteral("bank.example"), Type::Domain},
        {QStringLiteral("shop.example:8443"), QStringLiteral("shop.example"), Type::Domain},
        {QStringLiteral("javascript:alert(1)"), {}, Type::URL},
        {QStringLiteral("mailto:jane@mail.example"), {}, Type::URL},
        {QStringLiteral("ftp://files.example"), {}, Type::URL},
        {QStringLiteral("my bank"), {}, Type::URL},
        {QStringLiteral("   "), {}, Type::URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.website.toStdString());
        const std::optional<CredentialIdentity> service = QVAutoFillStore::serviceForWebsite(c.website);
        if (c.service.isEmpty()) {
            EXPECT_FALSE(service.has_value());
            continue;
        }
        ASSERT_TRUE(service.has_value());
        EXPECT_EQ(service->serviceIdentifier, c.service);
        EXPECT_EQ(service->serviceType, c.type);
    }
}

// A small vault: an entry with an e-mail login and two sites, one with a user name and a
// repeated site, one without a user name, and a note.
class QVAutoFillStoreTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        QVAutoFillStore::setupSharedStoreWithCompletion([this](QVAutoFillStore* shared) { store = shared; });
        ASSERT_NE(store, nullptr);
        ASSERT_TRUE(CredentialIdentityStore().setEnabled(true));
        mail = vault.addEntry(
            QStringLiteral("Mail"), nullptr,
            {{QStringLiteral("Email"), QStringLiteral("jane@mail.example")},
             {QStringLiteral("Password"), QStringLiteral("hunter2")},
             {QStringLiteral("Website"), QStringLiteral("https://jane:hunter2@mail.example/inbox")},
             {QStringLiteral("Website"), QStringLiteral("webmail.example")}});
        bank = vault.addEntry(QStringLiteral("Bank"), nullptr,
                              {{QStringLiteral("Username"), QStringLiteral("jdoe")},
                               {QStringLiteral("Website"), QStringLiteral("bank.example")},
                               {QStringLiteral("Website"), QStringLiteral("bank.example")},
                               {QStringLiteral("Website"), QStringLiteral("javascript:alert(1)")}});
        vault.addEntry(QStringLiteral("Forum"), nullptr,
                       {{QStringLiteral("Website"), QStringLiteral("forum.example")}});
        auto note = DMEntry::entryWithNote(QStringLiteral("bank.example\njdoe"));
        note->save();
    }

    FillResult fill()
    {
        FillResult result;
        store->fillStoreWithCurrentDataWithCompletion(
            [&result](qsizetype count, bool success, const Error& error) {
                result = FillResult{count, success, error};
            });
        store->waitUntilIdle();
        return result;
    }

    bool save(const QList<DMEntryPtr>& entries)
    {
        bool saved = false;
        store->saveRecordsForEntries(entries, [&saved](bool success) { saved = success; });
        store->waitUntilIdle();
        return saved;
    }

    TestVault vault;
    QVAutoFillStore* store = nullptr;
    DMEntryPtr mail, bank;
};

TEST_F(QVAutoFillStoreTest, FillsTheStoreFromTheVaultsEntries)
{
    const FillResult result = fill();
    EXPECT_TRUE(result.success);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(stored(),
              (QSet<CredentialIdentity>{
                  identity(QStringLiteral("https://mail.example/inbox"), Type::URL,
                           QStringLiteral("jane@mail.example"), mail),
                  identity(QStringLiteral("webmail.example"), Type::Domain,
                           QStringLiteral("jane@mail.example"), mail),
                  identity(QStringLiteral("bank.example"), Type::Domain, QStringLiteral("jdoe"), bank),
              }));
}

TEST_F(QVAutoFillStoreTest, ChangedEntriesReplaceOnlyTheirOwnIdentities)
{
    ASSERT_TRUE(fill().success);
    bank->fields()[1]->setValue(QStringLiteral("https://bank.example/new"));
    bank->removeFieldAtIndex(2);
    bank->save();
    ASSERT_TRUE(save({bank}));
    const CredentialIdentity newBank =
        identity(QStringLiteral("https://bank.example/new"), Type::URL, QStringLiteral("jdoe"), bank);
    EXPECT_TRUE(stored().contains(newBank));
    EXPECT_FALSE(stored().contains(
        identity(QStringLiteral("bank.example"), Type::Domain, QStringLiteral("jdoe"), bank)));
    EXPECT_EQ(stored().size(), 3);

    // A record read without its fields is read again, not taken for an entry without sites.
    const DMEntryPtr baseOnly = DMEntry::entryWithKey(mail->key());
    ASSERT_FALSE(baseOnly->loadedAssociations());
    ASSERT_TRUE(save({baseOnly}));
    EXPECT_EQ(stored().size(), 3);

    bool removed = false;
    store->removeRecordsForEntries({mail}, [&removed](bool success) { removed = success; });
    store->waitUntilIdle();
    EXPECT_TRUE(removed);
    for (const CredentialIdentity& left : stored())
        EXPECT_EQ(left.recordIdentifier, bank->key());
}

TEST_F(QVAutoFillStoreTest, FailuresAreReportedAndLeaveTheStoreAlone)
{
    ASSERT_TRUE(fill().success);
    const QSet<CredentialIdentity> filled = stored();

    vault.manager.closeDatabase();
    FillResult locked = fill();
    EXPECT_FALSE(locked.success);
    EXPECT_FALSE(locked.error.localizedDescription().isEmpty());
    EXPECT_EQ(stored(), filled);
    ASSERT_TRUE(vault.reopen());

    ASSERT_TRUE(CredentialIdentityStore().setEnabled(false));
    const FillResult disabled = fill();
    EXPECT_FALSE(disabled.success);
    EXPECT_EQ(disabled.error.code(), CredentialIdentityStoreErrorStoreDisabled);
    EXPECT_FALSE(save({mail}));
    EXPECT_TRUE(stored().isEmpty());
}

} // namespace
