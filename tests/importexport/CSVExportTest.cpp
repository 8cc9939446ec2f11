// The record exports (own layout, plain CSV, plain text), the round trip back through the
// importer, and the attachment archive.
#include "frameworks/CoreRurureru/IconManifest.h"
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "importexport/ExportNames.h"
#include "importexport/ImportOperation.h"
#include "importexport/QKCSVExportOperation.h"
#include "importexport/QKImageExportOperation.h"
#include "importexport/QKPlainTextExportOperation.h"
#include "tests/importexport/ImportTestSupport.h"
#include "tests/importexport/TestVault.h"
#include "tests/support/HeapPeak.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <map>
#include <sys/stat.h>
#include <zip.h>

namespace rr::test {
namespace {

// Keeps the delegate calls in the order they come. Completion and failure both set finished, so a
// wait on it ends either way.
class ExportRecorder : public QObject, public ExportOperationDelegate {
  public:
    void exportStarted() override { events << "started"; }
    void exportCompleted() override
    {
        events << "completed";
        finished = true;
    }
    void exportFailed(const NamedException& exception) override
    {
        // The reason becomes part of the event text, so comparing one list checks the order, the
        // kind of ending and the message together.
        events << "failed: " + exception.reason();
        finished = true;
    }
    QStringList events;
    bool finished = false;
};

// Runs the operation on the calling thread and returns its events once an ending was reported. The
// wait also covers an ending that arrives after main() has returned.
QStringList runExport(QKExportOperation& operation)
{
    ExportRecorder recorder;
    operation.setDelegate(&recorder);
    operation.main();
    EXPECT_TRUE(waitUntil([&] { return recorder.finished; }));
    return recorder.events;
}

QString readText(const QString& path)
{
    QFile file(path);
    // A missing file reads as a marker, so it cannot be confused with an export that is empty,
    // which the plain text export can produce.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// The fields are a vector of pairs and not a map, because an entry may use one label several times
// and the order of its fields matters to the exports.
DMEntryPtr addEntry(const QString& name, const QString& category,
                    std::vector<std::pair<DMTypePtr, QString>> fields, bool favorite = false)
{
    DMEntryPtr entry = DMEntry::create();
    entry->setName(name);
    entry->setCategory(DMCategory::categoryWithName(category));
    entry->setIs_favorite(favorite);
    for (const auto& [type, value] : fields)
        entry->addFieldObject(DMField::create(type, value));
    entry->save();
    return entry;
}

DMTypePtr addLabel(const QString& name, const QString& mode = DMModePlainText, bool masked = false)
{
    DMTypePtr type = DMType::create(name, mode, masked);
    type->save();
    return type;
}

// The members are initialised in the order they stand, and that order is needed: the vault must be
// open before labels are saved, and the labels must exist before the entries that use them.
// Starting without labels keeps the expected columns down to those created here.
struct SmallVault {
    TestVault vault{TestVault::Labels::None};
    DMTypePtr password = addLabel("Password", DMModePasswordMode, true);
    DMTypePtr userName = addLabel("User Name");
    DMTypePtr website = addLabel("website", DMModeURLMode); // sorted without regard to case
    DMEntryPtr library = addEntry("Library", "Personal", {{userName, "reader"}});
    // One label twice with another between them, and values holding a pipe and quotation marks:
    // this record exercises the joining, escaping and quoting of the CSV layouts. It is also the
    // only favourite.
    DMEntryPtr quote =
        addEntry("quote", "Work", {{password, "a|b"}, {userName, "say \"hi\""}, {password, "c"}}, true);
    // A note given a name of its own, so the name differs from the first line of its text. The
    // pipe and the line break test how a note is written.
    DMEntryPtr memo = [] {
        DMEntryPtr note = DMEntry::entryWithNote("x|y\nsecond line");
        note->setName("Memo");
        note->setCategory(DMCategory::categoryWithName("Work"));
        note->save();
        return note;
    }();
};

// The note label comes with the note.
const char* const kHeader =
    "Entry,\"Entry Icon\",Category,\"Category Icon\",Favorite,Note,Password,\"User Name\","
    "website,Note Entry\n";

TEST(CSVExport, WritesTheOwnLayoutAndPlainCSV)
{
    SmallVault small;
    QKCSVExportOperation own(QUrl::fromLocalFile(small.vault.path("own.csv")));
    own.setSkeinCSV(true);
    EXPECT_THAT(runExport(own), ::testing::ElementsAre("started", "completed"));
    // In this layout repeated values share a cell, joined by a pipe, and a pipe inside a value
    // gets a backslash: "a|b" and "c" become a\|b|c. The text in the Note Entry column keeps its
    // pipe as it is and is quoted for the line break.
    EXPECT_EQ(readText(small.vault.path("own.csv")), QString(kHeader) +
                                                         "Library,,Personal,,0,,,reader,,\n"
                                                         "Memo,,Work,,0,,,,,\"x|y\nsecond line\"\n"
                                                         "quote,,Work,,1,,a\\|b|c,\"say \"\"hi\"\"\",,\n");

    // Without setSkeinCSV the repeated values are joined by a line break and pipes stay unescaped,
    // so "a|b" and "c" become a quoted cell of two lines.
    QKCSVExportOperation plain(QUrl::fromLocalFile(small.vault.path("plain.csv")));
    runExport(plain);
    EXPECT_EQ(readText(small.vault.path("plain.csv")),
              QString(kHeader) + "Library,,Personal,,0,,,reader,,\n"
                                 "Memo,,Work,,0,,,,,\"x|y\nsecond line\"\n"
                                 "quote,,Work,,1,,\"a|b\nc\",\"say \"\"hi\"\"\",,\n");
}

TEST(CSVExport, FavouritesAndSelectionsExportExactlyTheRecordsGiven)
{
    SmallVault small;
    const QString path = small.vault.path("selection.csv");
    // Passed in the reverse of the order a full export gives, to show that a selection keeps the
    // order of the list.
    QKCSVExportOperation selection(QUrl::fromLocalFile(path), {small.quote, small.library});
    selection.setType(QKExportOperation::ExportSelectedEntries);
    EXPECT_EQ(selection.operationName(), "Export Selected Entries");
    runExport(selection);
    EXPECT_EQ(readText(path), QString(kHeader) + "quote,,Work,,1,,\"a|b\nc\",\"say \"\"hi\"\"\",,\n"
                                                 "Library,,Personal,,0,,,reader,,\n")
        << "plain CSV by default";

    // The vault does hold a favourite, yet this export fails: the operation takes its records from
    // the constructor, and none were given.
    QKCSVExportOperation noFavourites(QUrl::fromLocalFile(small.vault.path("none.csv")));
    noFavourites.setType(QKExportOperation::ExportFavorites);
    EXPECT_THAT(runExport(noFavourites),
                ::testing::ElementsAre("started", "failed: There are no entries to export."));
    EXPECT_FALSE(QFileInfo::exists(small.vault.path("none.csv")));
}

TEST(CSVExport, TheFileIsPrivateWhole)
{
    SmallVault small;
    const QString path = small.vault.path("export.csv");
    // The existing file is made with default permissions, so the check below shows that replacing
    // it also narrows the mode instead of keeping the old one.
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old contents") > 0);
    old.close();
    QKCSVExportOperation replacing(QUrl::fromLocalFile(path));
    runExport(replacing);
    EXPECT_TRUE(readText(path).startsWith(kHeader));
    // Qt reports the rights of the owner and those of the current user separately. For a file the
    // user owns, mode 0600 therefore appears as these four flags.
    EXPECT_EQ(QFileInfo(path).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const QString nowhere = small.vault.path("missing-folder/export.csv");
    QKCSVExportOperation failing(QUrl::fromLocalFile(nowhere));
    // The message names the file alone, without the folder that could not be found.
    EXPECT_EQ(runExport(failing).last(), "failed: The export file export.csv could not be written");
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    // The filter matches any name containing "export.csv", hidden ones included, so a temporary
    // file with a prefix or suffix would be counted. The single match is the export that succeeded
    // above.
    EXPECT_EQ(QDir(small.vault.path("")).entryList(QDir::Files | QDir::Hidden).filter("export.csv").size(), 1)
        << "no temporary file is left beside the export";
}

TEST(CSVExport, TheBaseOperationFailsAtOnce)
{
    QKExportOperation base(QUrl::fromLocalFile("/nowhere.csv"));
    ExportRecorder recorder;
    base.setDelegate(&recorder);
    // Called without the waiting helper, because the failure has to be reported before main()
    // returns, and with no "started" ahead of it.
    base.main();
    EXPECT_THAT(recorder.events, ::testing::ElementsAre("failed: Unknown Export Operation Attempted"));
}

// Each record as kind, name, category, icon, favourite and its values by label in field order.
std::map<QString, QStringList> contents()
{
    // Keyed by the description and not by the database key, so the contents of two vaults can be
    // compared. Records with the same description add their values to one list.
    std::map<QString, QStringList> records;
    const QList<DMEntryPtr> all = DMEntry::getEntries();
    // Loads the fields of all entries in one call; the loop below reads them from the entries.
    DMEntry::loadAssociations(all);
    for (const DMEntryPtr& entry : all) {
        const QString key = QStringLiteral("%1 \"%2\" [%3] icon=%4 %5")
                                .arg(entry->isNote() ? "note" : "entry", entry->name(),
                                     entry->category() ? entry->category()->name() : "-", entry->image(),
                                     entry->is_favorite() ? "fav" : "");
        // Sorting by label drops the order between different labels, which a table with one column
        // per label cannot carry. The order of values under one label is kept and compared.
        std::map<QString, QStringList> byLabel;
        for (const DMFieldPtr& field : entry->fields())
            byLabel[field->type()->name()] << field->value();
        QStringList& values = records[key];
        for (const auto& [label, labelValues] : byLabel)
            values << label + '=' + labelValues.join(QStringLiteral(" / "));
    }
    return records;
}

QString exportOwnLayout(TestVault& vault)
{
    QKCSVExportOperation operation(QUrl::fromLocalFile(vault.path("export.csv")));
    operation.setSkeinCSV(true);
    runExport(operation);
    // Returned as text, so it outlives the vault whose folder holds the file.
    return readText(vault.path("export.csv"));
}

// Into the open vault; without icons given, those of the shipped list may be set.
void importInto(const QString& exported, const std::optional<QStringList>& icons)
{
    ImportOperation import(writeTemporaryFile(exported.toUtf8()));
    if (icons)
        import.setIcons(*icons);
    RecordingDelegate delegate;
    import.setDelegate(&delegate);
    import.main();
    // A fatal assertion leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(delegate.waitUntilFinished());
    ASSERT_FALSE(delegate.error) << delegate.error.fullText().toStdString();
}

TEST(CSVExport, TheOwnLayoutKeepsEveryValueOnTheWayBack)
{
    // Declared outside the block, because the first vault is closed at its end and the import must
    // go into a new one.
    QString exported;
    std::map<QString, QStringList> original;
    const QStringList icons{"icon_book.png", "icon_folder.png"};
    {
        TestVault vault;
        const DMTypePtr userName = addLabel("User Name");
        const DMTypePtr password = DMType::typeWithName("Password");
        const DMTypePtr note = DMType::typeWithName("Note");
        // This label and "Category" below share their names with columns of the layout itself, so
        // the importer has to tell the fixed column from the label.
        const DMTypePtr noteEntry = addLabel("Note Entry");
        const DMTypePtr category = addLabel("Category");
        // Two values under one label, one with a pipe in it: written as ann|bob\|by, they must
        // come back as two values and not three.
        DMEntryPtr library = addEntry("Library", "Personal", {{userName, "ann"}, {userName, "bob|by"}}, true);
        library->setImage("icon_book.png");
        // addEntry has already saved the entry, so the icon set afterwards needs a save of its
        // own.
        library->save();
        DMCategory::categoryWithName("Personal")->updateAttribute("image", "icon_folder.png", false);
        // The name has a comma, and the values have quotation marks, a line break, a backslash and
        // blanks at both ends. One consists of blanks alone and shares its cell with "b", so
        // trimming anywhere on the way would change the result.
        addEntry(
            "Quotes, commas", "Work",
            {{note, "say \"hi\", then\nleave"}, {password, " p\\w \t"}, {userName, "   "}, {userName, "b"}});
        addEntry("Named like columns", "Work", {{noteEntry, "not a note"}, {category, "not the category"}});
        // Neither name nor category, and a value starting with an equals sign that must return
        // character for character.
        addEntry("", "", {{password, "=cmd|' /C calc'!A0"}});
        DMEntryPtr shopping = DMEntry::entryWithNote("Milk|Eggs\nBread");
        shopping->setCategory(DMCategory::categoryWithName("Notes"));
        shopping->save();
        // Taken while the first vault is still open, as contents() reads whichever entries the
        // open vault holds.
        original = contents();

        exported = exportOwnLayout(vault);
    }
    TestVault fresh;
    ASSERT_NO_FATAL_FAILURE(importInto(exported, icons));
    EXPECT_EQ(contents(), original);
    // contents() covers entry icons but not those of categories, so the category icon is checked
    // on its own.
    EXPECT_THAT(fresh.categories(), ::testing::Contains("category Personal icon=icon_folder.png"));
}

TEST(CSVExport, ShippedIconsSurviveAnOwnLayoutRoundTrip)
{
    // Ensures that the list was really loaded and is plausible, so a failure further down points
    // to the import and not to a missing list.
    const std::optional<QStringList> shipped = loadIconManifest();
    ASSERT_TRUE(shipped && shipped->contains("icon_folder.png") &&
                shipped->contains("icon_computer_jenkins.png"));
    QString exported;
    {
        TestVault vault;
        DMEntryPtr entry = addEntry("Router", "Home", {{DMType::typeWithName("Password"), "pw"}});
        entry->setImage("icon_computer_wifirouter.png");
        entry->save();
        DMCategory::categoryWithName("Home")->updateAttribute("image", "icon_shield.png", false);
        exported = exportOwnLayout(vault);
    }
    TestVault fresh;
    // The icons the import may set come from the shipped list.
    ASSERT_NO_FATAL_FAILURE(importInto(exported, std::nullopt));
    // An icon missing from the allowed list would not be set, so finding it here shows that the
    // default list was in use.
    EXPECT_EQ(DMEntry::getEntries().value(0)->image(), "icon_computer_wifirouter.png");
    EXPECT_THAT(fresh.categories(), ::testing::Contains("category Home icon=icon_shield.png"));
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    // A file that cannot be examined gives 0, which never equals the expected 0600.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(PlainTextExport, WritesOneBlockPerEntryInCategoryAndNameOrder)
{
    SmallVault small;
    // A label without a name, used below to bring out the placeholders: "Unnamed Field" for the
    // label, "Blank Field" for an empty value and "Unnamed Entry" for an empty name.
    const DMTypePtr unnamed = addLabel("");
    addEntry("", "Work", {{unnamed, "free"}, {small.password, ""}});
    DMEntryPtr note = DMEntry::entryWithNote("line one\nline two");
    // The note's field gets the nameless label, yet the export must still write "Note:", so a
    // note's heading does not come from its label.
    note->fields().first()->setType(unnamed);
    note->setCategory(DMCategory::categoryWithName("Work"));
    note->save();

    QKPlainTextExportOperation operation(QUrl::fromLocalFile(small.vault.path("export.txt")));
    EXPECT_THAT(runExport(operation), ::testing::ElementsAre("started", "completed"));
    const QString separator(40, u'-');
    // Personal comes before Work, and names sort without regard to case: "line one" stands before
    // "Memo". Unlike in the CSV, repeated labels are not joined; "quote" keeps Password, User
    // Name, Password in field order. A blank line closes each block.
    EXPECT_EQ(readText(small.vault.path("export.txt")),
              separator + "\nEntry: Library\nCategory: Personal\nUser Name: reader\n\n" + separator +
                  "\nEntry: Unnamed Entry\nCategory: Work\nUnnamed Field: free\nPassword: Blank Field\n\n" +
                  separator + "\nEntry: line one\nCategory: Work\nNote: line one\nline two\n\n" + separator +
                  "\nEntry: Memo\nCategory: Work\nNote: x|y\nsecond line\n\n" + separator +
                  "\nEntry: quote\nCategory: Work\nPassword: a|b\nUser Name: say \"hi\"\nPassword: c\n\n");
    EXPECT_EQ(modeOf(small.vault.path("export.txt")), 0600u);
}

TEST(PlainTextExport, PagesThroughTheWholeVaultWithoutSkippingEqualNames)
{
    TestVault vault(TestVault::Labels::None);
    QStringList expected;
    // With i % 3 for the name and i % 2 for the category, the 25 entries fall into six
    // combinations, each shared by four or five entries.
    for (int i = 0; i < 25; ++i) {
        // Equal names across page boundaries: the key keeps the order stable.
        addEntry(QStringLiteral("entry %1").arg(i % 3), QStringLiteral("c%1").arg(i % 2), {});
    }
    QKPlainTextExportOperation operation(QUrl::fromLocalFile(vault.path("all.txt")));
    runExport(operation);
    const QString text = readText(vault.path("all.txt"));
    EXPECT_EQ(text.count(QString(40, u'-')), 25);
    // Even numbers from 0 to 24 give 13 entries in c0, which leaves 12 for c1.
    EXPECT_EQ(text.count("Category: c0"), 13);
    // The last c0 block stands before the first c1 block, so the category order holds over the
    // whole file and not just within a page.
    EXPECT_LT(text.lastIndexOf("Category: c0"), text.indexOf("Category: c1"));

    // An empty vault is not a failure for the text export: it completes and leaves an empty file,
    // whereas an empty selection is refused.
    TestVault empty(TestVault::Labels::None);
    QKPlainTextExportOperation none(QUrl::fromLocalFile(empty.path("none.txt")));
    EXPECT_THAT(runExport(none), ::testing::ElementsAre("started", "completed"));
    EXPECT_EQ(readText(empty.path("none.txt")), "");
}

TEST(Exports, AnEmptySelectionOrAnUnwritableTargetExportsNothing)
{
    SmallVault small;
    // No records are passed for either type, although the vault has entries and a favourite, so
    // nothing may be taken from the vault instead.
    for (uint64_t type : {QKExportOperation::ExportFavorites, QKExportOperation::ExportSelectedEntries}) {
        QKPlainTextExportOperation text(QUrl::fromLocalFile(small.vault.path("empty.txt")));
        text.setType(type);
        EXPECT_THAT(runExport(text),
                    ::testing::ElementsAre("started", "failed: There are no entries to export."));
        QKImageExportOperation images(QUrl::fromLocalFile(small.vault.path("empty.zip")));
        images.setType(type);
        // The archive export reports this failure without a "started" before it, unlike the text
        // export above.
        EXPECT_THAT(runExport(images), ::testing::ElementsAre("failed: There are no entries to export."));
    }
    QKPlainTextExportOperation missingFolder(QUrl::fromLocalFile(small.vault.path("no/such/folder.txt")));
    // value(1) gives an empty string if there is no second event, so a missing failure fails the
    // comparison instead of reading past the list. Only the kind of event is checked, not the
    // wording.
    EXPECT_EQ(runExport(missingFolder).value(1).left(7), "failed:");
    EXPECT_FALSE(QFile::exists(small.vault.path("empty.txt")));
    EXPECT_FALSE(QFile::exists(small.vault.path("empty.zip")));
    // The last pattern matches hidden names ending in a dot and six characters, the usual shape of
    // a temporary file, so an abandoned partial export would be found.
    EXPECT_EQ(
        QDir(small.vault.path("")).entryList({"*.txt", "*.zip", ".*.??????"}, QDir::Files | QDir::Hidden),
        QStringList());
}

QStringList membersOf(const QString& path)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return {"<not a zip>"};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
        names << QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), 0));
    // Closes the archive without writing anything. The names were copied into strings before,
    // since libzip's pointers do not outlive the archive.
    zip_discard(archive);
    return names;
}

// Gives each attachment data made from its own name, then saves the entry, so callers need no save
// of their own.
void attach(const DMEntryPtr& entry, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        entry->addAttachment(
            DMFileAttachment::create(QString::fromUtf8(name), QByteArray("data of ") + name));
    entry->save();
}

TEST(ImageExport, ArchivesEveryAttachmentUnderSafeNumberedNames)
{
    SmallVault small;
    attach(small.library, {"a.png", "a.png", "README", "README"});
    // A second record with the name and category of the first, so the two compete for one folder
    // inside the archive.
    attach(addEntry("Library", "Personal", {}), {"../../escape.png"});
    // Both names would lead out of the archive's folder if used as they are. They become "_etc"
    // and "Untitled Entry".
    attach(addEntry("..", "/etc", {}), {"x.png"});

    // A temporary folder of this test's own, to see that nothing stays behind in it.
    QTemporaryDir temporary;
    const QByteArray previousTemporary = qgetenv("TMPDIR");
    // Must be set before the operation runs, so that its temporary files land in the watched
    // folder. The checks up to the line that restores the variable are non-fatal, so a failed one
    // does not skip it.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    QKImageExportOperation operation(QUrl::fromLocalFile(small.vault.path("images.zip")));
    EXPECT_THAT(runExport(operation), ::testing::ElementsAre("completed"));
    // Which of the two records named alike gets the number is not fixed.
    const QStringList members = membersOf(small.vault.path("images.zip"));
    // The folder holding a.png shows which name the first record received; the other record must
    // then have the remaining one.
    const QString files =
        members.contains("Rurureru Images/Personal/Library/a.png") ? "Library" : "Library 1";
    const QString escape = files == "Library" ? "Library 1" : "Library";
    const QString personal = "Rurureru Images/Personal/";
    // Folders are members of their own, ending in a slash. No "Work" folder is expected, because
    // the entries in that category have no attachments.
    EXPECT_THAT(members,
                ::testing::UnorderedElementsAre(
                    "Rurureru Images/", personal, personal + "Library/", personal + "Library 1/",
                    personal + files + "/a.png", personal + files + "/a 1.png", personal + files + "/README",
                    personal + files + "/README 1", personal + escape + "/.._.._escape.png",
                    "Rurureru Images/_etc/", "Rurureru Images/_etc/Untitled Entry/",
                    "Rurureru Images/_etc/Untitled Entry/x.png"));
    EXPECT_EQ(modeOf(small.vault.path("images.zip")), 0600u);
    EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    qputenv("TMPDIR", previousTemporary);

    // Entries exist here but have no attachments, which gives a different message from an empty
    // selection.
    TestVault bare(TestVault::Labels::None);
    addEntry("No files", "Personal", {});
    QKImageExportOperation nothing(QUrl::fromLocalFile(bare.path("none.zip")));
    EXPECT_THAT(runExport(nothing),
                ::testing::ElementsAre("failed: Rurureru found no images associated with the entries"));
    EXPECT_FALSE(QFile::exists(bare.path("none.zip")));
}

// Returns one of three markers when the archive, the member or its data cannot be read, so each
// failure is told apart from an empty member, which gives an empty array.
QByteArray memberContents(const QString& path, const QString& member)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return "<not a zip>";
    QByteArray contents("<missing>");
    zip_stat_t status;
    if (zip_stat(archive, member.toUtf8().constData(), 0, &status) == 0) {
        contents = QByteArray(qsizetype(status.size), '\0');
        zip_file_t* file = zip_fopen(archive, member.toUtf8().constData(), 0);
        // A short read counts as unreadable. The size is converted to a signed type because
        // zip_fread returns -1 on error. For an empty member, 0 bytes read equals size 0, so it
        // passes.
        if (!file || zip_fread(file, contents.data(), status.size) != zip_int64_t(status.size))
            contents = "<unreadable>";
        if (file)
            zip_fclose(file);
    }
    zip_discard(archive);
    return contents;
}

TEST(ImageExport, AnEmptyAttachmentIsArchivedAsAnEmptyFile)
{
    TestVault vault(TestVault::Labels::None);
    DMEntryPtr entry = addEntry("Scans", "Personal", {});
    entry->addAttachment(DMFileAttachment::create("blank.txt", QByteArray()));
    entry->addAttachment(DMFileAttachment::create("page.txt", "page"));
    entry->save();
    QKImageExportOperation operation(QUrl::fromLocalFile(vault.path("images.zip")));
    EXPECT_THAT(runExport(operation), ::testing::ElementsAre("completed"));
    const QString folder = "Rurureru Images/Personal/Scans/";
    // An absent member would give "<missing>", so this equality also proves that the empty file is
    // in the archive.
    EXPECT_EQ(memberContents(vault.path("images.zip"), folder + "blank.txt"), QByteArray());
    EXPECT_EQ(memberContents(vault.path("images.zip"), folder + "page.txt"), "page");
}

TEST(ImageExport, TheWholeVaultIsArchivedHoldingOneAttachmentAtATime)
{
    constexpr int kAttachments = 12;
    constexpr qsizetype kSize = 2 * 1024 * 1024;
    TestVault vault(TestVault::Labels::None);
    for (int i = 0; i < kAttachments; ++i) {
        DMEntryPtr entry = addEntry(QStringLiteral("Scan %1").arg(i), "Personal", {});
        // Each attachment repeats a letter of its own, from 'a' up to 'l' for number 11, so
        // contents stored under the wrong name would be noticed.
        QByteArray contents(kSize, char('a' + i));
        entry->addAttachment(DMFileAttachment::create(QStringLiteral("page%1.bin").arg(i), contents));
        entry->save();
    }
    QKImageExportOperation operation(QUrl::fromLocalFile(vault.path("images.zip")));
    QStringList events;
    // Only the export is measured; filling the vault before and reading the archive afterwards do
    // not count.
    const std::size_t peak = peakHeapGrowth([&] { events = runExport(operation); });
    EXPECT_THAT(events, ::testing::ElementsAre("completed"));
    EXPECT_EQ(memberContents(vault.path("images.zip"), "Rurureru Images/Personal/Scan 11/page11.bin"),
              QByteArray(kSize, char('a' + 11)));
    // All of them at once would be 24 MiB.
    EXPECT_LT(peak, std::size_t(4 * kSize)) << "peak heap " << peak;
}

TEST(ExportNames, ComponentsStayInsideTheirFolder)
{
    EXPECT_EQ(safePathComponent("a/b", "F"), "a_b");
    // The names "." and ".." and the empty name cannot be used for a file, so the fallback given
    // as second argument takes their place.
    EXPECT_EQ(safePathComponent("..", "F"), "F");
    EXPECT_EQ(safePathComponent(".", "F"), "F");
    EXPECT_EQ(safePathComponent("", "F"), "F");
    // The line break and the zero character are each replaced by one underscore, so the length
    // stays the same.
    EXPECT_EQ(safePathComponent(QString("x\ny") + QChar(0) + "z", "F"), "x_y_z");
    // The letter takes two bytes in UTF-8, so this name has 604 bytes. Cutting at 255 characters
    // would still be far too long; the limit has to count bytes.
    const QString longName = QString(300, u'é') + ".png";
    const QString cut = safePathComponent(longName, "F");
    EXPECT_LE(cut.toUtf8().size(), 255);
    EXPECT_TRUE(cut.endsWith(".png"));
    // The set carries over from call to call: every name handed out is remembered, which is why
    // the same request gives a different answer the second time.
    QSet<QString> taken;
    EXPECT_EQ(uniqueName(taken, "a.png", true), "a.png");
    EXPECT_EQ(uniqueName(taken, "a.png", true), "a 1.png");
    EXPECT_EQ(uniqueName(taken, ".hidden", true), ".hidden");
    // A leading dot does not begin an extension, so the number goes to the end and not in front of
    // "hidden".
    EXPECT_EQ(uniqueName(taken, ".hidden", true), ".hidden 1");
    // With false the dot has no meaning and the number follows the whole name, as suits a folder.
    // "a.png" is already taken by the first call.
    EXPECT_EQ(uniqueName(taken, "a.png", false), "a.png 1");
}

} // namespace
} // namespace rr::test
