// Each importer against a small hand-written file, record by record.
#include "importexport/ImportOperation.h"
#include "importexport/QV1PasswordImportOperation.h"
#include "importexport/QVBitwardenImportOperation.h"
#include "importexport/QVEnpassImportOperation.h"
#include "importexport/QVKeepassImportOperation.h"
#include "importexport/QVKeeperImportOperation.h"
#include "importexport/QVLastPassImportOperation.h"
#include "importexport/QVRoboformImportOperation.h"
#include "importexport/QVmSecureImportOperation.h"
#include "tests/importexport/ImportTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using ::testing::ElementsAre;

// Runs one importer over a fixture and returns what it left in the sink, each record written out
// as text. The caller owns the ImportRun, so a test can go on to check the sink's categories and
// labels or the delegate's events. A failed commit is reported with EXPECT, so the records are
// still compared, and the message carries the fixture name and the full error text.
template <class Operation> QStringList importRecords(const char* fixtureName, ImportRun& run)
{
    Operation operation(fixture(fixtureName));
    run.run(operation);
    EXPECT_TRUE(run.committed) << fixtureName << ": " << run.delegate.error.fullText().toStdString();
    return run.sink.records();
}

// A KeePass row must have as many cells as its five-column header, so a value missing below was a
// cell that made no field: bob's record has an empty title and yields the email field alone.
TEST(CSVImporters, KeePass)
{
    ImportRun run;
    // A line break inside a value is compared in visible form, as a backslash and an n. The comma
    // in "Bank, Main" and the quote in p"w must come through as ordinary characters.
    EXPECT_THAT(importRecords<QVKeepassImportOperation>("keepass.csv", run),
                ElementsAre("entry \"Mail\" [KeePass]: Email{email}=ann@example.org; Password=pw1; "
                            "Website=https://mail.example.org; Note=first line\\nsecond line",
                            "entry \"\" [KeePass]: Email{email}=bob",
                            "entry \"Bank, Main\" [KeePass]: Email{email}=carl; Password=p\"w"));
    // Three records share one category, which is listed once.
    EXPECT_THAT(run.sink.categories(), ElementsAre("KeePass"));
    // Labels are shared too: all three records have an Email field, but the sink holds a single
    // Email label.
    EXPECT_THAT(run.sink.labels(), ElementsAre("Email{email}", "Password", "Website", "Note"));
}

// Here an empty cell does make a field, unlike in the KeePass import. "Wiki" ends at its note and
// gets one field, while "Empty category" reaches all four value cells and gets four empty fields.
TEST(CSVImporters, MSecureMakesFieldsForEveryCellTheRecordReaches)
{
    ImportRun run;
    EXPECT_THAT(importRecords<QVmSecureImportOperation>("msecure.csv", run),
                ElementsAre("entry \"Mail\" [Personal]: Note=; Website=https://mail.example.org; "
                            "Email{email}=ann; Password=pw1",
                            "entry \"Wiki\" [Work]: Note=note text",
                            "entry \"Empty category\" []: Note=; Website=; Email{email}=; Password="));
    // The records show Personal, Work and an empty name in brackets, yet mSecure is the one
    // category listed. An importer that began to create a category for each name in the file would
    // be caught here.
    EXPECT_THAT(run.sink.categories(), ElementsAre("mSecure"));
}

// Covers the choice of category: a folder name is kept as given, even with a leading slash as in
// /Home, a login without a folder goes to Roboform Unfiled, and a note goes to Roboform Notes. The
// note's text is expected twice, as a Note field and as the note body. A row may have seven cells
// although the header needs eight.
TEST(CSVImporters, RoboForm)
{
    ImportRun run;
    EXPECT_THAT(
        importRecords<QVRoboformImportOperation>("roboform.csv", run),
        ElementsAre("entry \"Mail\" [Work]: Website=https://mail.example.org; Username=ann; Password=pw1",
                    "note (title) [Roboform Notes]: Note=Milk\\nEggs; <note>=Milk\\nEggs",
                    "entry \"Home router\" [/Home]: Website=http://192.168.1.1; Username=admin; "
                    "Password=secret",
                    "entry \"Bare\" [Roboform Unfiled]: Password=pw",
                    "entry \"Seven\" [Folder]: Website=https://seven.example.org; Username=dan; "
                    "Password=pw7"));
}

// A label may occur twice in one record: "Shopping" has one Note with its title and one with its
// text. Fields therefore have to be compared as an ordered list, not looked up by label. The extra
// fields PIN and Hidden Field are expected between the note and the website.
TEST(CSVImporters, Bitwarden)
{
    ImportRun run;
    EXPECT_THAT(importRecords<QVBitwardenImportOperation>("bitwarden.csv", run),
                ElementsAre("entry \"Mail\" [Work] fav: Note=note text; PIN=1234; Hidden Field=hidden; "
                            "Website=https://mail.example.org; Username=ann; Password=pw1; "
                            "2-Step Code=otpauth://totp/mail?secret=ABC",
                            "entry \"Shopping\" [Bitwarden Unfiled] unfav: Note=Shopping; Note=buy milk",
                            // any integer but 0 marks a favourite
                            "entry \"Big\" [Bitwarden Unfiled] fav"));
}

// A record with only a title and note text becomes a note, and one without a folder falls back to
// Keeper Import. Extra name and value pairs follow the fixed fields, as PIN=1234 and Color=blue do
// in "Mail".
TEST(CSVImporters, KeeperWithoutHeader)
{
    ImportRun run;
    EXPECT_THAT(importRecords<QVKeeperImportOperation>("keeper.csv", run),
                ElementsAre("entry \"Mail\" [Work]: Login{email}=ann@example.org; Password=pw1; "
                            "Website=https://mail.example.org; Note=note text; PIN=1234; Color=blue",
                            "note (title) [Keeper Import]: <note>=Secret note text",
                            "note (title) [Personal]: <note>=Diary",
                            "entry \"Wiki\" [Shared]: Login{email}=bob; Account no=42",
                            "entry \"No folder\" [Keeper Import]: Login{email}=carl"));
    // PIN, Color and Account no are fields of the records above but are absent here: the list
    // holds just the four fixed labels.
    EXPECT_THAT(run.sink.labels(), ElementsAre("Login{email}", "Password", "Website", "Note"));
    // Every record counts: the first line is data, not a header.
    EXPECT_EQ(run.delegate.events.value(1), "maximum 5");
}

// Logins and notes go to separate categories. A record that has nothing but a name still becomes
// an entry, with no fields.
TEST(CSVImporters, EnpassWithoutHeader)
{
    ImportRun run;
    EXPECT_THAT(importRecords<QVEnpassImportOperation>("enpass.csv", run),
                ElementsAre("entry \"Mail\" [Enpass Import]: Username{unmasked}=ann; Password{masked}=pw1; "
                            "Website{unmasked}=https://mail.example.org",
                            "note (title) [Enpass Notes Import]: <note>=Milk and eggs",
                            "entry \"Only name\" [Enpass Import]"));
    EXPECT_THAT(run.sink.categories(), ElementsAre("Enpass Import", "Enpass Notes Import"));
}

const char* const kLastPassRecords[] = {
    "entry \"Mail\" [Work] fav: Website=https://mail.example.org; Username{email}=ann; Password=pw1; "
    "2-Step Code=JBSWY3DPEHPK3PXP; Note=plain note; Extra=custom",
    "entry \"Bank\" [Finance]: Bank Name=First Bank; Account Number=12:34; Address=Main Street "
    "1\\nSpringfield; "
    "Notes{note}=Call them\\nLine two\\nLine three",
    "entry \"Other\" [Untitled]: Website=http://sn.example.org; Username{email}=bob",
};

TEST(CSVImporters, LastPassWithStructuredNotes)
{
    ImportRun run;
    const QStringList records = importRecords<QVLastPassImportOperation>("lastpass.csv", run);
    // Stops the test on a wrong count, because indexing a shorter list below would be out of
    // range.
    ASSERT_EQ(records.size(), 3);
    // Comparing record by record makes a failure show the one that differs.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(records[i], kLastPassRecords[i]);
}

// Columns must be found by their header names here, since their positions differ from the other
// LastPass fixture. The CRLF line ends must leave no trace in the values.
TEST(CSVImporters, LastPassColumnsInAnyOrderWithCRLF)
{
    ImportRun run;
    const QStringList records = importRecords<QVLastPassImportOperation>("lastpass_reordered.csv", run);
    ASSERT_EQ(records.size(), 3);
    // Fields follow the column order; the same fields, only the order differs.
    EXPECT_EQ(records[1],
              "entry \"Bank\" [Finance]: Bank Name=First Bank; Account Number=12:34; "
              "Address=Main Street 1\\nSpringfield; Notes{note}=Call them\\nLine two\\nLine three");
    // Unchanged from the first fixture, as Website still comes before Username.
    EXPECT_EQ(records[2], "entry \"Other\" [Untitled]: Website=http://sn.example.org; Username{email}=bob");
    // All six fields of "Mail" come from columns, so they move with them: Note goes from fifth
    // place to first, and Username from second to last. "Bank" keeps its order because that comes
    // from the lines inside its note.
    EXPECT_EQ(records[0], "entry \"Mail\" [Work] fav: Note=plain note; Website=https://mail.example.org; "
                          "Extra=custom; 2-Step Code=JBSWY3DPEHPK3PXP; Password=pw1; Username{email}=ann");
}

TEST(CSVImporters, LastPassNoteParse)
{
    // An empty URL is enough: the operation is never run, and fieldsOfNote works on the text
    // passed to it.
    const QVLastPassImportOperation operation{QUrl()};
    // Joins label and value without rewriting the value, so the expected strings below contain
    // real line breaks, not the visible backslash and n of the sink's records.
    auto fields = [&](const char* text) {
        QStringList lines;
        for (const ImportField& field : operation.fieldsOfNote(QString::fromUtf8(text)))
            lines << describe(*field.label) + '=' + field.value;
        return lines;
    };
    // Text that does not start with a NoteType line stays whole, as a single Note field, even if a
    // later line has a colon.
    EXPECT_THAT(fields("no type\nsecond: line"), ElementsAre("Note=no type\nsecond: line"));
    // The key has to match exactly: NoteTypes is not NoteType, so this is plain text as well.
    EXPECT_THAT(fields("NoteTypes:x\nA:b"), ElementsAre("Note=NoteTypes:x\nA:b"));
    // The type line, the line without a value and the Language line make no field. No carriage
    // return stays in a value, and the address keeps its later colons because the split is at the
    // first one.
    EXPECT_THAT(fields("NoteType:Server\r\nHost:db1\r\nEmpty:\r\nLanguage:de\r\nUrl:https://x:8080/a"),
                ElementsAre("Host=db1", "Url=https://x:8080/a"));
    // An empty Notes value makes no field either, so a note can yield an empty list.
    EXPECT_THAT(fields("NoteType:Memo\nNotes:"), ElementsAre());
}

// A record with a title alone becomes an entry without fields. The braces show the type given to
// each label, and one label can carry two, as Password does with password and masked.
TEST(CSVImporters, OnePassword)
{
    ImportRun run;
    EXPECT_THAT(importRecords<QV1PasswordImportOperation>("onepassword.csv", run),
                ElementsAre("entry \"Mail\" [1Password Import]: Website{url}=https://mail.example.org; "
                            "Username{plain}=ann; Password{password,masked}=pw1; "
                            "2-Step Code{totp}=otpauth://totp/mail?secret=ABC; Tags{plain}=work; "
                            "Note{note}=two\\nlines",
                            "entry \"Wiki\" [1Password Import]"));
}

// An empty type cell leaves the category name empty; it is not replaced by 1Password Import.
TEST(CSVImporters, OnePasswordHeaderVariants)
{
    ImportRun run;
    // "title" and "type" in any case; "username" is not "Username"; an empty header is "Untitled".
    EXPECT_THAT(importRecords<QV1PasswordImportOperation>("onepassword_variant.csv", run),
                ElementsAre("entry \"Club\" [Membership]: Website{url}=https://club.example.org; "
                            "username{plain}=dave; Untitled{plain}=extra value; Member ID{plain}=M-42",
                            "entry \"Short\" [Login]", "entry \"Empty type\" []"));
    // Labels keep the spelling of the header, so username stays in lower case and gets the type
    // plain.
    EXPECT_THAT(run.sink.labels(),
                ElementsAre("Website{url}", "username{plain}", "Untitled{plain}", "Member ID{plain}"));
}

// Reads the same fixture as the plain CSV test, which shows the raw cells. A bar separates values,
// so ann|bob becomes two User Name fields, and a backslash before a bar makes it text, so a\|b
// becomes a|b. Values are taken up to the first empty one: a||b yields just a, and |x yields no
// field.
TEST(OwnCSV, ReadsTheOwnLayout)
{
    ImportRun run;
    ImportOperation operation(fixture("own_full.csv"));
    // Has to come before the run. Both icons of "Library" are in this list, so both are set.
    operation.setIcons({"icon_book.png", "icon_folder.png"});
    run.run(operation);
    ASSERT_TRUE(run.committed);
    EXPECT_THAT(
        run.sink.records(),
        ElementsAre("entry \"Library\" [Personal] icon=icon_book.png categoryIcon=icon_folder.png fav: "
                    "User Name=ann; User Name=bob",
                    "entry \"Escapes\" [Personal] fav: Password=a|b; Website=a",
                    "entry \"Trailing\" [Work] fav: Password=x\\; User Name=a\\b; Website=a",
                    "note (title) [Notes] unfav: <note>=Milk|Eggs\\nBread",
                    "entry \"Plain\" [Work] unfav: Password=say \"hi\"", "entry \"\" [] unfav"));
    // The order is not that of first use: "Library" comes first and has only User Name, yet
    // Password leads.
    EXPECT_THAT(run.sink.labels(), ElementsAre("Password", "User Name", "Website"));
    // The number depends on the mode: 78 for the own layout, 81 after setUseRurureruCSV(false).
    EXPECT_EQ(operation.statisticsAction(), 78);
}

TEST(OwnCSV, PlainCSVKeepsEachCellOneValue)
{
    ImportRun run;
    ImportOperation operation(fixture("own_full.csv"));
    // Turns off the splitting at bars and the removal of backslashes, and has to be called before
    // the run.
    operation.setUseRurureruCSV(false);
    run.run(operation); // the shipped icon list: a listed icon is set, an unlisted one is not
    ASSERT_TRUE(run.committed);
    const QStringList records = run.sink.records();
    ASSERT_EQ(records.size(), 6);
    // Two user names in the own layout are one value here. The book icon is missing because the
    // shipped list does not have it.
    EXPECT_EQ(records[0], "entry \"Library\" [Personal] categoryIcon=icon_folder.png fav: User Name=ann|bob");
    EXPECT_EQ(records[1], "entry \"Escapes\" [Personal] fav: Password=a\\|b; User Name=|x; Website=a||b");
    EXPECT_EQ(operation.statisticsAction(), 81);
}

TEST(OwnCSV, HeaderColumnsInAnyOrderAndNamesLikeFixedColumns)
{
    // Each file gets its own ImportRun, so records from the first import cannot show up in the
    // second comparison.
    ImportRun minimal;
    EXPECT_THAT(importRecords<ImportOperation>("own_minimal.csv", minimal),
                ElementsAre("entry \"Library\" [Personal]"));

    // A label named like a fixed column keeps its own column; the last "Note Entry" is the notes.
    ImportRun duplicates;
    // Router's category is still Network: the label column named Category becomes an ordinary
    // field and does not replace it.
    EXPECT_THAT(importRecords<ImportOperation>("own_dup_names.csv", duplicates),
                ElementsAre("entry \"Router\" [Network] unfav: Category=label value; Note Entry=label note",
                            "note (title) [Network] unfav: <note>=memo text"));
}

// Both files with a byte order mark must give the same record. The key symbol in the title lies
// above U+FFFF, so it takes a surrogate pair in UTF-16 and a single unit in UTF-32.
TEST(OwnCSV, ReadsOtherEncodings)
{
    for (const char* name : {"own_utf16le_bom.csv", "own_utf32be_bom.csv"}) {
        ImportRun run;
        EXPECT_THAT(importRecords<ImportOperation>(name, run),
                    ElementsAre(QString::fromUtf8("entry \"Cr\xc3\xa8me \xf0\x9f\x94\x91\" [Caf\xc3\xa9]: "
                                                  "Password=p\xc3\xa4ss")))
            << name;
    }
    ImportRun macRoman;
    EXPECT_THAT(importRecords<ImportOperation>("own_macroman.csv", macRoman),
                ElementsAre(QString::fromUtf8("entry \"M\xc3\xa1s\" [Caf\xc3\xa9]")));
}

} // namespace
} // namespace rr::test
