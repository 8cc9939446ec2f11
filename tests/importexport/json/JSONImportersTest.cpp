// The Dashlane and PasswordBoss imports against small hand-written exports, record by record.
#include "importexport/ImportServiceError.h"
#include "importexport/json/JSONImportError.h"
#include "importexport/json/QKDashlaneImportOperation.h"
#include "importexport/json/QKPasswordBossImportOperation.h"
#include "tests/importexport/ImportTestSupport.h"
#include "tests/importexport/TestVault.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(DashlaneImport, SectionsInOrderWithTheirCategoriesNamesAndFields)
{
    ImportRun run;
    QKDashlaneImportOperation operation(fixture("json/dashlane.json"));
    run.run(operation);
    ASSERT_TRUE(run.committed) << run.delegate.error.fullText().toStdString();
    EXPECT_THAT(
        run.sink.records(),
        ElementsAre("entry \"Mail\" [Logins]: Email=ann@example.org; Username=ann; Password=pw1; "
                    "Website=mail.example.org; Note=first\\nsecond",
                    "entry \"shop.example.org\" [Logins]: Username=ann; Website=shop.example.org",
                    "entry \"Untitled\" [Logins]: Password=pw3",
                    "entry \"Home\" [Addresses]: Receiver=Ann; Street=1 Main St; City=Springfield; "
                    "State=IL; Country=US; Zipcode=62701",
                    "entry \"Untitled\" [Bank Accounts]: Routing Number=BIC1; Identifier=Bank; "
                    "Account Number=DE00; Account Owner=Ann; Note=joint",
                    "entry \"CA Driver's License\" [Identity]: Date of Birth=1980-01-02; Delivery Date=2001; "
                    "Expire Date=02/2031; Full Name=Ann A; License Number=D1; State=CA",
                    "entry \"Driver's License\" [Identity]: License Number=D2",
                    "entry \"Personal Email\" [Identity]: Email=a@example.org",
                    "entry \"Personal Email 2\" [Identity]: Email=b@example.org",
                    "entry \"Untitled\" [Identity]: Date of Birth=1980; Place of Birth=Paris; Pseudo=annie",
                    "entry \"Ann Mobile\" [Identity]: Phone Number=555; Phone Type=cell",
                    "entry \"Phone Number\" [Identity]: Phone Number=556",
                    "entry \"Social Security Card\" [Social Security]: Sex=F; Number=123-45",
                    "entry \"Company\" [Companies]: name=Acme; title=", "entry \"Company 2\" [Companies]",
                    "entry \"Passport\" [Passports]: number=P1",
                    "entry \"Passport 2\" [Passports]: number=P2",
                    "entry \"Passport 3\" [Passports]: number=P3",
                    "entry \"Credit Card\" [Identity]: cardNumber=4111; expire=12/30"));
    EXPECT_EQ(run.delegate.events.mid(0, 2), QStringList({"started", "maximum 19"}));
}

TEST(PasswordBossImport, FoldersBecomePathCategoriesAndIdentifiersBecomeFields)
{
    ImportRun run;
    QKPasswordBossImportOperation operation(fixture("json/passwordboss.json"));
    run.run(operation);
    ASSERT_TRUE(run.committed) << run.delegate.error.fullText().toStdString();
    EXPECT_THAT(run.sink.categories(),
                ElementsAre("Finance/Banks/Savings", "Finance", "Finance/Banks", "Empty"));
    EXPECT_THAT(
        run.sink.records(),
        ElementsAre("entry \"Bank\" [Finance/Banks/Savings] fav: note=memo; Password=pw; username=ann; "
                    "website=https://bank.example.org",
                    // a direct string wins over one from an array; the first array value wins
                    "entry \"From identifiers\" [Credit Card] unfav: phone=1; code=direct; phone=2; "
                    "pin=first; website=",
                    "entry \"\" [Untitled] unfav", "entry \"\" [Untitled] unfav"));
    EXPECT_THAT(run.delegate.events,
                ElementsAre("started", "maximum 4", "+1", "+1", "+1", "+1", "completed"));
}

TEST(PasswordBossImport, AnUnknownParentFailsTheWholeImport)
{
    ImportRun run;
    QKPasswordBossImportOperation operation(writeTemporaryFile(
        R"({"folders": [{"id": "a", "name": "A", "parent": "zz"}], "items": [{"name": "x"}]})",
        QStringLiteral("boss.json")));
    run.run(operation);
    EXPECT_FALSE(run.committed);
    EXPECT_EQ(run.delegate.error.domain(), ImportServiceErrorDomain);
    EXPECT_EQ(run.delegate.error.code(), ImportServiceUnexpectedError);
    EXPECT_EQ(run.delegate.error.localizedFailureReason(), "Folder a names an unknown parent zz");
    EXPECT_TRUE(run.sink.records().isEmpty() && run.sink.categories().isEmpty());
}

TEST(PasswordBossImport, FolderCyclesAreBrokenNotLooped)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList categories;
    };
    const Case cases[] = {
        {"two folders each other's parent",
         R"({"folders": [{"id": "r", "name": "Root"}, {"id": "a", "name": "A", "parent": "b"},
                         {"id": "b", "name": "B", "parent": "a"}]})",
         {"Root", "B/A", "A/B"}},
        {"a folder its own parent", R"({"folders": [{"id": "a", "name": "A", "parent": "a"}]})", {"A"}},
    };
    for (const Case& c : cases) {
        ImportRun run;
        QKPasswordBossImportOperation operation(writeTemporaryFile(c.content, QStringLiteral("boss.json")));
        run.run(operation);
        EXPECT_TRUE(run.committed) << c.name;
        EXPECT_EQ(run.sink.categories(), c.categories) << c.name;
    }
}

TEST(JSONImports, UndecodableFilesReportTheLoadersErrorAndLeaveTheVaultUnchanged)
{
    TestVault vault;
    const QStringList before = vault.everything();
    struct Case {
        const char* name;
        bool dashlane;
        QByteArray content;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {"Dashlane login without password", true,
         R"({"EMAIL": [{"email": "a"}], "AUTHENTIFIANT": [{"domain": "", "email": "", "login": "", "title": ""}]})",
         3, "AUTHENTIFIANT[0].password: required member is missing"},
        {"Dashlane number as zip code", true,
         R"({"ADDRESS": [{"addressFull": "", "addressName": "", "city": "", "country": "", "receiver": "",
             "state": "", "zipcode": 62701}]})",
         3, "ADDRESS[0].zipcode: expected a string, found number"},
        {"Dashlane not JSON", true, "{\"EMAIL\": [", 2, "not valid JSON"},
        {"PasswordBoss boolean identifier", false, R"({"items": [{"identifiers": {"favorite": true}}]})", 3,
         "items[0].identifiers.favorite: expected a string or an array"},
        {"PasswordBoss array holding a string", false, R"({"items": [{"identifiers": {"x": ["a"]}}]})", 3,
         "items[0].identifiers.x[0]: expected an object"},
        {"PasswordBoss top level not an object", false, "[]", 3, "top level: expected an object"},
    };
    for (const Case& c : cases) {
        const QUrl url = writeTemporaryFile(c.content, QStringLiteral("export.json"));
        std::unique_ptr<QVImportOperation> operation;
        if (c.dashlane)
            operation = std::make_unique<QKDashlaneImportOperation>(url);
        else
            operation = std::make_unique<QKPasswordBossImportOperation>(url);
        RecordingDelegate delegate;
        operation->setDelegate(&delegate);
        operation->main();
        ASSERT_TRUE(delegate.waitUntilFinished()) << c.name;
        EXPECT_EQ(delegate.error.domain(), JSONDecodingErrorDomain) << c.name;
        EXPECT_EQ(delegate.error.code(), c.code) << c.name;
        EXPECT_THAT(delegate.error.localizedFailureReason().toStdString(), HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(vault.everything(), before) << c.name;
    }
}

} // namespace
} // namespace rr::test
