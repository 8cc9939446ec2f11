// The Dashlane and PasswordBoss imports against small hand-written exports, record by record,
// and against hostile ones: text the parser quoted, files too large, folder trees too deep.
#include "importexport/ImportServiceError.h"
#include "importexport/json/JSONImportError.h"
#include "importexport/json/QKDashlaneImportOperation.h"
#include "importexport/json/QKPasswordBossImportOperation.h"
#include "tests/importexport/ImportTestSupport.h"
#include "tests/importexport/TestVault.h"
#include "tests/support/HeapPeak.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Checks the fallbacks for names as well as the fields: a login without a title takes its website,
// one with neither becomes Untitled, and repeated unnamed items of a kind are numbered from the
// second on, as in Passport, Passport 2, Passport 3.
TEST(DashlaneImport, SectionsInOrderWithTheirCategoriesNamesAndFields)
{
    ImportRun run;
    QKDashlaneImportOperation operation(fixture("json/dashlane.json"));
    run.run(operation);
    // Stops here on failure and prints the import's own error, which says more than a mismatch
    // against an empty record list.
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
    // The maximum equals the 19 records listed above. The remaining events are not compared here.
    EXPECT_EQ(run.delegate.events.mid(0, 2), QStringList({"started", "maximum 19"}));
}

TEST(PasswordBossImport, FoldersBecomePathCategoriesAndIdentifiersBecomeFields)
{
    ImportRun run;
    QKPasswordBossImportOperation operation(fixture("json/passwordboss.json"));
    run.run(operation);
    ASSERT_TRUE(run.committed) << run.delegate.error.fullText().toStdString();
    // The first path is complete although its parents Finance and Finance/Banks come after it, so
    // a folder may be listed before the folders that contain it. Empty is expected as a category
    // even though no record below uses it.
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
    // The whole event list is compared: one step for each of the four records, then the
    // completion, with nothing in between or after.
    EXPECT_THAT(run.delegate.events,
                ElementsAre("started", "maximum 4", "+1", "+1", "+1", "+1", "completed"));
}

// The folder error has to take the valid item x down with it. The reason gives the ids of both the
// folder and the missing parent, so the user can find them in the export.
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
    // The sink's accessors show committed content, so both lists must stay empty even if something
    // was added before the failure.
    EXPECT_TRUE(run.sink.records().isEmpty() && run.sink.categories().isEmpty());
}

TEST(PasswordBossImport, FolderCyclesAreBrokenNotLooped)
{
    struct Case {
        const char* name;
        QByteArray content;
        QStringList categories;
    };
    // A path is expected to stop where its chain of parents would repeat a folder. From a the
    // chain goes to b, whose parent is a again, which gives B/A; starting from b it gives A/B. A
    // folder that is its own parent is just A.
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

// Returns the importer through its base class, so that a table of cases can choose between the two
// with a flag.
std::unique_ptr<QVImportOperation> jsonImport(bool dashlane, const QUrl& url)
{
    if (dashlane)
        return std::make_unique<QKDashlaneImportOperation>(url);
    return std::make_unique<QKPasswordBossImportOperation>(url);
}

// Covers text that is not JSON, reported with code 2, and valid JSON of the wrong shape, reported
// with code 3. For the second kind the reason gives the path to the offending member, with array
// indexes counted from zero.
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
    // The first case has a usable EMAIL item beside the broken login, so an import that wrote
    // records before it had decoded the whole file would change the vault. In the second, the zip
    // code is a number where a string is required.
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
        std::unique_ptr<QVImportOperation> operation =
            jsonImport(c.dashlane, writeTemporaryFile(c.content, QStringLiteral("export.json")));
        RecordingDelegate delegate;
        operation->setDelegate(&delegate);
        operation->main();
        // An assertion and not an expectation, because the error means nothing until the import
        // has ended.
        ASSERT_TRUE(delegate.waitUntilFinished()) << c.name;
        EXPECT_EQ(delegate.error.domain(), JSONDecodingErrorDomain) << c.name;
        EXPECT_EQ(delegate.error.code(), c.code) << c.name;
        // A substring is enough, since the loader may add details such as a position to the
        // reason.
        EXPECT_THAT(delegate.error.localizedFailureReason().toStdString(), HasSubstr(c.reason)) << c.name;
        EXPECT_EQ(vault.everything(), before) << c.name;
    }
}

// Runs the import of a file of that kind and answers the error it reported (null when committed).
Error importError(bool dashlane, const QUrl& url)
{
    std::unique_ptr<QVImportOperation> operation = jsonImport(dashlane, url);
    ImportRun run;
    run.run(*operation);
    // A committed run answers a null error whatever the delegate holds, so callers can compare the
    // result directly.
    return run.committed ? Error() : run.delegate.error;
}

// Everything of the error that reaches the log line, the alert and the error note.
QString everyText(const Error& error)
{
    // The line breaks between the parts keep the end of one and the start of the next from forming
    // a match that neither contains.
    return error.fullText() + u'\n' + error.localizedDescription() + u'\n' + error.localizedFailureReason();
}

TEST(JSONImports, AParseErrorNamesItsLineAndColumnAndNoneOfTheText)
{
    struct Case {
        const char* name;
        bool dashlane;
        QByteArray content;
        const char* reason;
    };
    const Case cases[] = {
        {"a password cut off", true, "{\"AUTHENTIFIANT\": [{\"password\": \"hunter2-s3cret",
         "line 1, column 48"},
        {"a card number run into a word", false,
         "{\"items\": [\n  {\"identifiers\": {\"card\": 4111111111111111x}}]}", "line 2, column 44"},
        {"a number too large for a double", true, "{\"EMAIL\": [{\"email\": 4111e4111}]}",
         "line 1, column 30"},
        {"a control character inside a string", false, "{\"items\": [{\"name\": \"pin 9876\n\"}]}",
         "line 2, column 0"},
    };
    for (const Case& c : cases) {
        const Error error =
            importError(c.dashlane, writeTemporaryFile(c.content, QStringLiteral("export.json")));
        EXPECT_EQ(error.domain(), JSONDecodingErrorDomain) << c.name;
        EXPECT_EQ(error.code(), int(json::LoadError::Kind::CorruptData)) << c.name;
        // Compares the complete reason, so any text added after the position fails the test.
        EXPECT_EQ(error.localizedFailureReason().toStdString(), std::string("not valid JSON at ") + c.reason)
            << c.name;
        // Each fragment is searched for in every case, also where the file does not contain it.
        // The words "last read" occur in none of the files, so they test the wording of the
        // message and not file content.
        for (const char* secret : {"hunter2", "s3cret", "4111", "9876", "last read"})
            EXPECT_FALSE(everyText(error).contains(QLatin1String(secret))) << c.name << ": " << secret;
    }
}

// The bound is inclusive: a file of exactly the maximum size is read and fails as bad JSON, while
// one byte more is refused with a different code. The two codes are what show on which side of the
// bound a file fell.
TEST(JSONImports, FilesOverTheDocumentBoundAreRefusedUnread)
{
    QTemporaryDir folder;
    for (const bool dashlane : {true, false}) {
        // Sparse files: nothing is written, and reading the one at the bound finds NUL bytes.
        const QString atBound = folder.filePath(QStringLiteral("at-bound.json"));
        const QString overBound = folder.filePath(QStringLiteral("over-bound.json"));
        {
            // The inner block closes both files before the imports open them. On the second pass
            // of the loop, opening for writing empties the files, and the resize sets their sizes
            // again.
            QFile at(atBound), over(overBound);
            ASSERT_TRUE(at.open(QIODevice::WriteOnly) && at.resize(json::kMaxDocumentSize));
            ASSERT_TRUE(over.open(QIODevice::WriteOnly) && over.resize(json::kMaxDocumentSize + 1));
        }
        const Error read = importError(dashlane, QUrl::fromLocalFile(atBound));
        // Corrupt data here means that the loader got as far as parsing, so the size itself was
        // accepted.
        EXPECT_EQ(read.code(), int(json::LoadError::Kind::CorruptData)) << read.fullText().toStdString();
        const Error refused = importError(dashlane, QUrl::fromLocalFile(overBound));
        EXPECT_EQ(refused.domain(), JSONDecodingErrorDomain);
        EXPECT_EQ(refused.code(), int(json::LoadError::Kind::Unreadable));
        EXPECT_EQ(refused.localizedDescription(), "The file could not be read");
        EXPECT_THAT(refused.localizedFailureReason().toStdString(), HasSubstr("larger than 64 MiB"));
    }
}

// Writes one folder as JSON text; an empty parent leaves the member out, which makes a top-level
// folder. Nothing is escaped, so the arguments must not contain quotes or backslashes. Example:
// f2, 2 and f1 give {"id": "f2", "name": "2", "parent": "f1"}.
QByteArray folder(const QByteArray& id, const QByteArray& name, const QByteArray& parent = {})
{
    return "{\"id\": \"" + id + "\", \"name\": \"" + name + "\"" +
           (parent.isEmpty() ? QByteArray() : ", \"parent\": \"" + parent + "\"") + "}";
}

// A PasswordBoss export of folders f1, f2, ..., each the parent of the next, named by their
// depth unless a name is given, then the other folders.
QByteArray nestedFolders(int depth, const QByteArray& name = {}, QByteArrayList others = {})
{
    QByteArrayList folders;
    // Level 1 has no parent, and each later level names the one before it, so folder fN lies N
    // folders deep and parents come before their children.
    for (int level = 1; level <= depth; ++level)
        folders << folder("f" + QByteArray::number(level), name.isEmpty() ? QByteArray::number(level) : name,
                          level > 1 ? "f" + QByteArray::number(level - 1) : QByteArray());
    return "{\"folders\": [" + (folders + others).join(',') + "]}";
}

TEST(PasswordBossImport, FolderPathsAreBuiltOnceAndBounded)
{
    // The ids f63 and f65 and the number 64 in the messages below are written out for a bound of
    // 64, so they have to change together with this constant.
    const int deepest = QKPasswordBossImportOperation::kMaxFolderDepth;
    QStringList levels;
    for (int level = 1; level <= deepest; ++level)
        levels << QString::number(level);

    // As deep as allowed, with a sibling under every level: each path from its parent's.
    ImportRun run;
    // The extra folder hangs under f63, which puts it at depth 64 beside f64, still within the
    // bound.
    QKPasswordBossImportOperation deep(writeTemporaryFile(
        nestedFolders(deepest, {}, {folder("side", "Side", "f63")}), QStringLiteral("boss.json")));
    run.run(deep);
    ASSERT_TRUE(run.committed) << run.delegate.error.fullText().toStdString();
    // One path for each of the 64 levels plus the sibling. Categories follow file order, so index
    // 63 holds 1/2/.../64 and index 64 holds the path down to 63 followed by Side.
    EXPECT_EQ(run.sink.categories().size(), deepest + 1);
    EXPECT_EQ(run.sink.categories().value(deepest - 1), levels.join(u'/'));
    EXPECT_EQ(run.sink.categories().value(deepest),
              QStringList(levels.mid(0, deepest - 1)).join(u'/') + "/Side");

    struct Case {
        const char* name;
        QByteArray content;
        const char* reason;
    };
    // Long names all the way down and many folders under the deepest: a small file whose paths
    // would take tens of megabytes.
    const QByteArray longName(QKPasswordBossImportOperation::kMaxFolderNameLength, 'n');
    QByteArrayList leaves;
    // Every leaf is at depth 64 with names of 1024 characters, so neither single limit is broken.
    // One such path takes 64 * 1024 + 63 = 65599 characters, and 300 of them come to 19679700,
    // more than the 16777216 allowed in total.
    for (int leaf = 0; leaf < 300; ++leaf)
        leaves << folder("leaf" + QByteArray::number(leaf), longName, "f63");
    // Each case breaks a single limit. The loop is made by giving f1, the one folder whose object
    // closes right after its name, the parent f65. Its 65 folders exceed the depth bound before
    // any repeats, so the bound is what gets reported, and for f1 because that folder comes first.
    // The long name has 1025 characters, one more than allowed.
    const Case refused[] = {
        {"one level too deep", nestedFolders(deepest + 1), "Folder f65 is nested more than 64 folders deep"},
        {"a loop longer than the bound",
         nestedFolders(deepest + 1).replace(R"("name": "1"})", R"("name": "1", "parent": "f65"})"),
         "Folder f1 is nested more than 64 folders deep"},
        {"a name too long", R"({"folders": [{"id": "long", "name": ")" + QByteArray(1025, 'n') + R"("}]})",
         "Folder long has a name longer than 1024 characters"},
        {"paths too long together", nestedFolders(deepest - 1, longName, leaves),
         "The folders' paths are longer than 16777216 characters together"},
    };
    for (const Case& c : refused) {
        const Error error = importError(false, writeTemporaryFile(c.content, QStringLiteral("boss.json")));
        EXPECT_EQ(error.domain(), ImportServiceErrorDomain) << c.name;
        EXPECT_EQ(error.localizedFailureReason(), c.reason) << c.name;
    }
}

TEST(PasswordBossImport, ADeepFolderChainCostsMemoryInProportionToTheFile)
{
    // Walking the whole parent chain of every folder would keep about 250 million names here.
    const QByteArray chain = nestedFolders(20000);
    const QUrl url = writeTemporaryFile(chain, QStringLiteral("boss.json"));
    Error error;
    // The file is built and written before the measurement starts, so the peak covers the import
    // alone. The lambda passes the error out through the capture, since the call itself returns
    // the peak.
    const std::size_t peak = peakHeapGrowth([&] { error = importError(false, url); });
    // The depth bound applies at f65 however long the chain goes on, so this is the same message
    // as for a chain of 65.
    EXPECT_EQ(error.localizedFailureReason(), "Folder f65 is nested more than 64 folders deep");
    // The file is about one megabyte, so this limit leaves ample room for the parsed document but
    // not for a list of ancestors kept for each folder.
    EXPECT_LT(peak, std::size_t(64) * 1024 * 1024)
        << "peak heap " << peak << " for a file of " << chain.size();
}

} // namespace
} // namespace rr::test
