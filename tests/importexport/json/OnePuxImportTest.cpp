// 1PUX archives built here with libzip from JSON text: the mapping record by record, documents
// from the archive's own members, and hostile archives refused with the vault unchanged.
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "importexport/archive/ZipArchiveReader.h"
#include "importexport/json/JSONImportError.h"
#include "importexport/json/QKOnePuxImportOperation.h"
#include "tests/importexport/ImportTestSupport.h"
#include "tests/importexport/TestVault.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zip.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// The constructor lets a test write a member as a name and its contents, and add a mode only where
// the file type matters.
struct Member {
    Member(std::string memberName, QByteArray contents, std::optional<uint32_t> mode = std::nullopt)
        : name(std::move(memberName)), data(std::move(contents)), unixMode(mode)
    {
    }
    std::string name;
    QByteArray data;
    // Unix file type and permissions. When unset, the attributes are left as libzip sets them.
    std::optional<uint32_t> unixMode;
};

// Writes a zip archive of the members into a temporary folder and returns its path.
QString writeArchive(const std::vector<Member>& members)
{
    // A QTemporaryDir deletes its folder when destroyed. Keeping them in a static list leaves
    // every returned path valid for the rest of the test program, and lets one test build several
    // archives that all have the same file name.
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    folders.push_back(std::make_unique<QTemporaryDir>());
    const QString path = folders.back()->filePath(QStringLiteral("export.1pux"));
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        qFatal("cannot create a test archive");
    for (const Member& member : members) {
        // The last argument 0 means that libzip does not take ownership of the buffer. It reads
        // the bytes in zip_close, so the members must stay alive and unchanged until then; the
        // caller's vector guarantees that.
        zip_source_t* source =
            zip_source_buffer(archive, member.data.constData(), zip_uint64_t(member.data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, member.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0)
            qFatal("cannot add a test archive member");
        // For Unix entries the mode sits in the upper 16 bits of the external attributes, hence
        // the shift. The octal 0120777 used below is the symlink type 0120000 with permissions
        // 0777.
        if (member.unixMode)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             *member.unixMode << 16);
    }
    // The sources are read, compressed and written to disk here, so a failure to write shows up at
    // this point and not while members are added.
    if (zip_close(archive) != 0)
        qFatal("cannot write a test archive");
    return path;
}

// Json is the ordered variant, so members are written in the order in which a test lists them.
QByteArray text(const Json& document)
{
    return QByteArray::fromStdString(document.dump());
}

// Builds an item with the members the decoder requires. The uuid is derived from the title, so two
// items with the same title also share a uuid.
Json item(const char* category, const char* title, Json details, Json overviewExtras = Json::object())
{
    Json overview = {{"subtitle", ""}, {"title", title}};
    // Extras are merged over the defaults: a key given by the caller replaces the default of the
    // same name, and other keys are added.
    overview.update(overviewExtras);
    return {{"uuid", std::string("uuid-") + title},
            {"createdAt", 1},
            {"updatedAt", 2},
            {"state", "active"},
            {"categoryUuid", category},
            {"overview", overview},
            {"details", details}};
}

// The three flags are required members. Without them the whole document would be refused before
// any mapping took place.
Json field(const char* title, const char* id, Json value)
{
    return {{"title", title},   {"id", id},           {"value", value},
            {"guarded", false}, {"multiline", false}, {"dontGenerate", false}};
}

// Each inner list becomes one account with a single vault, so the outer braces of a call separate
// accounts and the inner ones separate items.
Json exportData(std::vector<std::vector<Json>> accounts)
{
    // Starts as an explicit array, because a default Json value is null and would stay null if
    // there were no accounts.
    Json list = Json::array();
    for (auto& items : accounts)
        list.push_back({{"attrs", {{"name", "Ann"}}},
                        {"vaults", Json::array({{{"attrs", {{"name", "Private"}}}, {"items", items}}})}});
    return {{"accounts", list}};
}

std::vector<Member> archiveOf(const Json& data, std::vector<Member> more = {})
{
    // The two required members go in front of the extra ones, so export.attributes is at index 0
    // and export.data at index 1. A test below relies on this to replace the attributes.
    more.insert(more.begin(), {{"export.attributes", text({{"version", 3}})}, {"export.data", text(data)}});
    return more;
}

// A collecting sink that also keeps the attachments of each committed record.
struct AttachmentSink : CollectingSink {
    // Calls the base first so that records() keeps working, then flattens each attachment into one
    // line of text. The record must have a name, since it is dereferenced unchecked.
    void addRecord(const ImportRecord& record) override
    {
        CollectingSink::addRecord(record);
        for (const ImportAttachment& attachment : record.attachments)
            attachments << *record.name + " <- " + attachment.name + ": " +
                               QString::fromUtf8(attachment.data);
    }
    QStringList attachments;
};

TEST(OnePuxImport, EveryItemOfEveryAccountWithItsFieldsInOrder)
{
    // The login fields cover the ways a label is chosen. The username designation gives "Username"
    // for type T and "Email" for type E. A non-empty name is used as it is, an undesignated TEL
    // becomes "Telephone Number", and the unknown type ZZ with an empty name falls back to the
    // code itself. "old password hint" is masked while "Password hint" is not. The overview's
    // single url does not appear in the result, because the urls list is there.
    Json login =
        item("001", "Mail",
             {{"loginFields",
               {{{"value", "ann"}, {"fieldType", "T"}, {"designation", "username"}},
                {{"value", "ann@example.org"}, {"fieldType", "E"}, {"designation", "username"}},
                {{"value", "pw"}, {"fieldType", "T"}, {"designation", "password"}},
                {{"value", "k1"}, {"name", "account-key"}, {"fieldType", "T"}},
                {{"value", "h"}, {"name", "old password hint"}, {"fieldType", "T"}},
                {{"value", "H"}, {"name", "Password hint"}, {"fieldType", "T"}},
                {{"value", "z"}, {"name", ""}, {"fieldType", "ZZ"}},
                {{"value", "555"}, {"fieldType", "TEL"}}}},
              {"notesPlain", "first\nsecond"}},
             {{"urls",
               {{{"url", "https://mail.example.org"}}, {{"label", "Admin"}, {"url", "https://a.example"}}}},
              {"tags", {"work", "two words"}},
              {"url", "https://ignored.example"}});
    login["favIndex"] = 1;
    // Kinds are refined by title and id. The concealed field titled "PIN" becomes a pin and the
    // other concealed one a password, while the id "remindera" makes a plain string masked. The
    // SSH key is taken from its metadata, so "PRIV" appears and "outer" does not. An untitled url
    // is labelled "Website", and a field without a value still gives an empty plain field. Card
    // and Code each hold two kinds, to show that date beats the card number and string beats totp.
    Json sections = item(
        "114", "Server",
        {{"sections",
          {{{"title", "ignored"},
            {"fields",
             {field("Key", "k",
                    {{"sshKey",
                      {{"privateKey", "outer"},
                       {"metadata",
                        {{"privateKey", "PRIV"},
                         {"publicKey", "PUB"},
                         {"fingerprint", "SHA256:x"},
                         {"keyType", "ed25519"}}}}}}),
              field("PIN", "pin", {{"concealed", "1234"}}), field("Secret", "other", {{"concealed", "s3"}}),
              field("Reminder", "remindera", {{"string", "r"}}),
              field("", "u", {{"url", "https://s.example"}}), field("Nothing", "n", Json::object()),
              field("Home", "a",
                    {{"address",
                      {{"street", "1 Main St"}, {"city", ""}, {"state", ""}, {"zip", ""}, {"country", ""}}}}),
              field("Office", "b",
                    {{"address",
                      {{"street", "2 High St"},
                       {"city", "Springfield"},
                       {"state", "IL"},
                       {"zip", "62701"},
                       {"country", "us"}}}}),
              field("Expiry", "e", {{"monthYear", 202412}}),
              field("Card", "c", {{"creditCardNumber", "4111"}, {"date", 0}}),
              field("Mail", "m", {{"email", {{"email_address", "root@example.org"}}}}),
              field("Code", "t", {{"totp", "otpauth://x"}, {"string", "wins"}})}}}}}});
    // An unknown category code must not stop the import. Both "abc" and "101" end in the untitled
    // category, and the favIndex of 0 here leaves the entry unmarked.
    Json bare = item("abc", "Bare", Json::object());
    bare["favIndex"] = 0;

    ImportRun run;
    AttachmentSink sink;
    // Two accounts with two items each, which gives the maximum of 4 and the four steps expected
    // at the end.
    QKOnePuxImportOperation operation(QUrl::fromLocalFile(writeArchive(
        archiveOf(exportData({{login, sections}, {bare, item("101", "Bare", Json::object())}})))));
    operation.setDelegate(&run.delegate);
    ASSERT_TRUE(operation.run(sink)) << run.delegate.error.fullText().toStdString();
    // The event list is compared only after this wait, as its last event is the completion.
    run.delegate.waitUntilFinished();

    // The records come as text, with a line break shown as a backslash and n. The "Home" address
    // has only a street, so its second line shrinks to the comma between city and state, and the
    // empty country adds no line. In "Office" the code "us" is written out as "United States".
    EXPECT_THAT(
        sink.records(),
        ElementsAre("entry \"Mail\" [Login Items] categoryIcon=icon_shield.png fav: Username{plain}=ann; "
                    "Email{plain}=ann@example.org; Password{password,masked}=pw; "
                    "account-key{plain,masked}=k1; old password hint{plain,masked}=h; "
                    "Password hint{plain}=H; ZZ{plain}=z; Telephone Number{phone}=555; "
                    "Note{note}=first\\nsecond; Website{url}=https://mail.example.org; "
                    "Admin{url}=https://a.example; Tags{plain}=work two words",
                    "entry \"Server\" [SSH Keys] categoryIcon=icon_computer_gpg.png unfav: "
                    "privateKey{password,masked}=PRIV; publicKey{plain}=PUB; fingerprint{plain}=SHA256:x; "
                    "keyType{plain}=ed25519; PIN{pin,masked}=1234; Secret{password,masked}=s3; "
                    "Reminder{plain,masked}=r; Website{url}=https://s.example; Nothing{plain}=; "
                    "Home{note}=1 Main St\\n,; "
                    "Office{note}=2 High St\\nSpringfield, IL 62701\\nUnited States; "
                    "Expiry{plain}=202412; Card{date}=" +
                        DataModel::timestamp(QDateTime::fromSecsSinceEpoch(0, Qt::UTC)) +
                        "; Mail{email}=root@example.org; Code{plain}=wins",
                    "entry \"Bare\" [Untitled Category] categoryIcon=icon_folder.png unfav",
                    "entry \"Bare\" [Untitled Category] categoryIcon=icon_folder.png unfav"));
    // One maximum for both accounts, so that the bar ends full.
    EXPECT_THAT(run.delegate.events,
                ElementsAre("started", "maximum 4", "+1", "+1", "+1", "+1", "completed"));
}

TEST(OnePuxImport, DocumentsComeOnlyFromTheArchivesOwnMembers)
{
    // Builds a document item. The id and the file name together make up the member that is looked
    // up: "d1" and "scan.pdf" lead to files/d1__scan.pdf.
    auto document = [](const char* title, const char* id, const char* fileName) {
        return item("006", title, {{"documentAttributes", {{"fileName", fileName}, {"documentId", id}}}});
    };
    // The archive does contain export.data, so "Escape" and "Up" would find something to attach if
    // their ids and names were resolved like paths. "Gone" names a document for which no member
    // exists.
    const Json data =
        exportData({{document("Scan", "d1", "scan.pdf"), document("Gone", "d2", "gone.pdf"),
                     document("Escape", "..", "/export.data"), document("Up", "x", "../../export.data"),
                     document("Big", "d3", "big.bin")}});
    ImportRun run;
    AttachmentSink sink;
    // The large member has 64 * 1024 + 1 = 65537 bytes, one more than the member bound set below.
    QKOnePuxImportOperation operation(QUrl::fromLocalFile(
        writeArchive(archiveOf(data, {{"files/d1__scan.pdf", "PDF bytes"},
                                      {"files/d3__big.bin", QByteArray(64 * 1024 + 1, 'b')}}))));
    // The first bound is per member and the second for the sum. The total is left at 1 MiB so that
    // big.bin fails for its own size only. The limits have to be set before the run.
    operation.setArchiveLimits({64 * 1024, 1024 * 1024, 100});
    operation.setDelegate(&run.delegate);
    ASSERT_TRUE(operation.run(sink)) << run.delegate.error.fullText().toStdString();
    // A document that cannot be read costs the entry its file, not the entry itself, so all five
    // records arrive.
    EXPECT_EQ(sink.records().size(), 5);
    // Missing, escaping and oversized documents leave their entries without a file, and the
    // user is told which, once the import has committed.
    EXPECT_THAT(sink.attachments, ElementsAre("Scan <- scan.pdf: PDF bytes"));
    ASSERT_TRUE(run.delegate.waitUntilFinished());
    // The report comes directly before the completion and counts four files, one for each document
    // except "Scan".
    EXPECT_THAT(run.delegate.events.mid(run.delegate.events.size() - 2),
                ElementsAre("left out 4", "completed"));
    // The file name is shown exactly as the export gives it, path characters included, followed by
    // the entry's name and the reason.
    EXPECT_THAT(run.delegate.leftOutAttachments,
                ElementsAre("gone.pdf of Gone: not in the archive",
                            "/export.data of Escape: not in the archive",
                            "../../export.data of Up: not in the archive", "big.bin of Big: too large"));
}

TEST(OnePuxImport, AttachedDocumentIsStoredWithTheEntry)
{
    TestVault vault;
    RecordingDelegate delegate;
    const Json data = exportData(
        {{item("006", "Scan", {{"documentAttributes", {{"fileName", "scan.pdf"}, {"documentId", "d1"}}}})}});
    QKOnePuxImportOperation operation(
        QUrl::fromLocalFile(writeArchive(archiveOf(data, {{"files/d1__scan.pdf", "%PDF-1.4 test"}}))));
    operation.setDelegate(&delegate);
    // main() is called without a sink here, so the records go into the open test vault and can be
    // read back from it below.
    operation.main();
    ASSERT_TRUE(delegate.waitUntilFinished());
    ASSERT_FALSE(delegate.error) << delegate.error.fullText().toStdString();

    const QList<DMEntryPtr> entries = DMEntry::getEntries();
    ASSERT_EQ(entries.size(), 1);
    // Attachments are loaded in two steps: the associations first, then the bytes of the single
    // attachment. Both are done before comparing, so that the test looks at stored data.
    entries.first()->loadAssociations();
    ASSERT_EQ(entries.first()->attachments().size(), 1);
    const DMFileAttachmentPtr attachment = entries.first()->attachments().first();
    attachment->loadBinaryData();
    EXPECT_EQ(attachment->name(), "scan.pdf");
    EXPECT_EQ(attachment->data(), "%PDF-1.4 test");
}

TEST(OnePuxImport, HostileOrBrokenArchivesAreRefusedAndTheVaultIsUnchanged)
{
    TestVault vault;
    // A snapshot of the vault's content. All cases share this vault, so a change made by one
    // failed import would also show in the cases after it.
    const QStringList before = vault.everything();
    const Json good = exportData({{item("001", "Mail", Json::object())}});
    // Assigning Json copies the whole document, so removing the state here leaves good intact for
    // the other cases.
    Json stateless = good;
    stateless["accounts"][0]["vaults"][0]["items"][0].erase("state");
    const QByteArray notZip = "this is not a zip archive";

    struct Case {
        const char* name;
        QString path;
        QString domain;
        int code;
        const char* reason;
    };
    // The archives differ from a valid one in a single respect. For the total bound each member is
    // padded with 40 KiB of spaces, which are valid after JSON: either one stays below 64 KiB, but
    // together they exceed it. The last document ends inside a password, to see what a syntax
    // error reveals about the text around it.
    const Case cases[] = {
        {"a member climbing out with ..", writeArchive(archiveOf(good, {{"files/../../evil", "x"}})),
         ZipArchiveErrorDomain, ZipArchiveUnsafeMemberName, "files/../../evil"},
        {"an absolute member name", writeArchive(archiveOf(good, {{"/etc/evil", "x"}})),
         ZipArchiveErrorDomain, ZipArchiveUnsafeMemberName, "/etc/evil"},
        {"a symlink member", writeArchive(archiveOf(good, {{"files/d1__link", "/etc/passwd", 0120777}})),
         ZipArchiveErrorDomain, ZipArchiveLinkMember, "files/d1__link"},
        {"export.data inflating past the member bound", writeArchive(archiveOf(good, {})),
         ZipArchiveErrorDomain, ZipArchiveMemberTooLarge, "export.data"},
        {"members inflating past the total bound",
         writeArchive({{"export.attributes", text({{"version", 3}}) + QByteArray(40 * 1024, ' ')},
                       {"export.data", text(good) + QByteArray(40 * 1024, ' ')}}),
         ZipArchiveErrorDomain, ZipArchiveTooLarge, "inflates"},
        {"no export.data", writeArchive({{"export.attributes", text({{"version", 3}})}}),
         ZipArchiveErrorDomain, ZipArchiveMissingMember, "export.data"},
        {"not a zip file", writeTemporaryFile(notZip, QStringLiteral("x.1pux")).toLocalFile(),
         ZipArchiveErrorDomain, ZipArchiveUnreadable, "x.1pux"},
        {"an item without state", writeArchive(archiveOf(stateless)), JSONDecodingErrorDomain,
         int(rr::json::LoadError::Kind::WrongShape),
         "accounts[0].vaults[0].items[0].state: required member is missing"},
        {"export.data cut off in a password",
         writeArchive({{"export.attributes", text({{"version", 3}})},
                       {"export.data", R"({"accounts": [{"password": "hunter2)"}}),
         JSONDecodingErrorDomain, int(rr::json::LoadError::Kind::CorruptData),
         "not valid JSON at line 1, column "},
    };
    for (const Case& c : cases) {
        RecordingDelegate delegate;
        QKOnePuxImportOperation operation(QUrl::fromLocalFile(c.path));
        // Small bounds so that the bomb cases stay small; the good archive fits them.
        const bool tightMember = std::string(c.name).find("member bound") != std::string::npos;
        // With a member bound of 64 bytes the 13 bytes of export.attributes still fit, so
        // export.data is the member that is refused. The other cases get 64 KiB per member and in
        // total.
        operation.setArchiveLimits({tightMember ? 64 : 64 * 1024, 64 * 1024, 100});
        operation.setDelegate(&delegate);
        operation.main();
        ASSERT_TRUE(delegate.waitUntilFinished()) << c.name;
        // Domain and code are both compared, because codes of different domains may have the same
        // number. The reason then has to name the member or the JSON path concerned.
        EXPECT_EQ(delegate.error.domain(), c.domain) << c.name;
        EXPECT_EQ(delegate.error.code(), c.code) << c.name;
        EXPECT_THAT(delegate.error.localizedFailureReason().toStdString(), HasSubstr(c.reason)) << c.name;
        // Error text may be shown or logged, so it must give the position of the fault without
        // quoting the password next to it.
        EXPECT_FALSE(delegate.error.fullText().contains(QLatin1String("hunter2"))) << c.name;
        EXPECT_FALSE(delegate.events.contains("completed")) << c.name;
        // Checked after each case, so a partial import is blamed on the archive that caused it.
        EXPECT_EQ(vault.everything(), before) << c.name;
    }
}

TEST(OnePuxImport, OtherArchiveVersionsImportTheSame)
{
    ImportRun run;
    std::vector<Member> members = archiveOf(exportData({{item("003", "Memo", {{"notesPlain", "text"}})}}));
    // Index 0 is export.attributes, as archiveOf puts it first. The version is required to be
    // present but its number is not compared, so 2 imports just as 3 does.
    members[0].data = text({{"version", 2}, {"description", "older"}});
    QKOnePuxImportOperation operation(QUrl::fromLocalFile(writeArchive(members)));
    run.run(operation);
    EXPECT_TRUE(run.committed);
    EXPECT_THAT(
        run.sink.records(),
        ElementsAre("entry \"Memo\" [Secure Notes] categoryIcon=icon_notepad.png unfav: Note{note}=text"));
}

TEST(ZipArchiveReader, AMemberInflatesOnlyToABoundedMultipleOfItsCompressedSize)
{
    // 2 MiB of one letter compresses to a few kilobytes: far beyond any real export's ratio.
    const QByteArray bomb(2 * 1024 * 1024, 'a');
    QByteArray varied;
    // Multiplying by a large constant and taking the remainder scatters the numbers, so the text,
    // which begins 0,427799,855598, has little repetition to compress. The multiplication is done
    // in 64 bits because the running index alone would soon overflow 32. The result is about as
    // long as the bomb.
    for (int i = 0; varied.size() < 2 * 1024 * 1024; ++i)
        varied += QByteArray::number(qint64(i) * 2654435761u % 1000003) + ',';
    const QString path = writeArchive({{"bomb", bomb}, {"varied", varied}, {"small", QByteArray(4096, 'b')}});
    Error error;
    // The default limits are used. As "varied" has nearly the same size and is read whole, the
    // refusal of "bomb" must come from its ratio and not from its size.
    std::unique_ptr<ZipArchiveReader> reader = ZipArchiveReader::open(path, ZipArchiveLimits{}, &error);
    ASSERT_TRUE(reader) << error.fullText().toStdString();
    // A refusal leaves the reader usable: the same one goes on to read the other two members.
    EXPECT_FALSE(reader->read(QStringLiteral("bomb"), &error));
    EXPECT_EQ(error.code(), ZipArchiveMemberTooLarge);
    // Ordinary text and anything within the allowance inflate whole.
    EXPECT_EQ(reader->read(QStringLiteral("varied"), &error).value_or(QByteArray()), varied);
    // 4096 equal bytes also compress very well, but so small a member stays within the allowance.
    // The fallback to an empty array turns a failed read into a failed comparison instead of a
    // crash.
    EXPECT_EQ(reader->read(QStringLiteral("small"), &error).value_or(QByteArray()).size(), 4096);
}

TEST(ZipArchiveReader, MemberNamesThatCouldLeaveTheFolderAreUnsafe)
{
    // Any component that is exactly ".." is refused, even in "a/..", which would not leave the
    // folder. Backslashes and drive letters are refused as well, since they have a meaning on
    // Windows, and so is the empty name.
    for (const char* name : {"..", "../x", "a/../../x", "a/..", "/abs", "a\\b", "C:x", ""})
        EXPECT_FALSE(ZipArchiveReader::isSafeMemberName(QString::fromUtf8(name))) << name;
    // Dots inside a longer component are ordinary characters, as in "a..b.pdf", "..x" or "...". A
    // trailing slash is accepted too.
    for (const char* name : {"export.data", "files/d1__a..b.pdf", "files/", "..x", "a/.../b"})
        EXPECT_TRUE(ZipArchiveReader::isSafeMemberName(QString::fromUtf8(name))) << name;
}

} // namespace
} // namespace rr::test
