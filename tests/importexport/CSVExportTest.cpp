// The own-layout and plain CSV export, and the round trip back through the importer.
#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "importexport/IconManifest.h"
#include "importexport/ImportOperation.h"
#include "importexport/QKCSVExportOperation.h"
#include "tests/importexport/ImportTestSupport.h"
#include "tests/importexport/TestVault.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

namespace rr::test {
namespace {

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
        events << "failed: " + exception.reason();
        finished = true;
    }
    QStringList events;
    bool finished = false;
};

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
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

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

struct SmallVault {
    TestVault vault{TestVault::Labels::None};
    DMTypePtr password = addLabel("Password", DMModePasswordMode, true);
    DMTypePtr userName = addLabel("User Name");
    DMTypePtr website = addLabel("website", DMModeURLMode); // sorted without regard to case
    DMEntryPtr library = addEntry("Library", "Personal", {{userName, "reader"}});
    DMEntryPtr quote =
        addEntry("quote", "Work", {{password, "a|b"}, {userName, "say \"hi\""}, {password, "c"}}, true);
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
    EXPECT_EQ(readText(small.vault.path("own.csv")), QString(kHeader) +
                                                         "Library,,Personal,,0,,,reader,,\n"
                                                         "Memo,,Work,,0,,,,,\"x|y\nsecond line\"\n"
                                                         "quote,,Work,,1,,a\\|b|c,\"say \"\"hi\"\"\",,\n");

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
    QKCSVExportOperation selection(QUrl::fromLocalFile(path), {small.quote, small.library});
    selection.setType(QKExportOperation::ExportSelectedEntries);
    EXPECT_EQ(selection.operationName(), "Export Selected Entries");
    runExport(selection);
    EXPECT_EQ(readText(path), QString(kHeader) + "quote,,Work,,1,,\"a|b\nc\",\"say \"\"hi\"\"\",,\n"
                                                 "Library,,Personal,,0,,,reader,,\n")
        << "plain CSV by default";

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
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old contents") > 0);
    old.close();
    QKCSVExportOperation replacing(QUrl::fromLocalFile(path));
    runExport(replacing);
    EXPECT_TRUE(readText(path).startsWith(kHeader));
    EXPECT_EQ(QFileInfo(path).permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const QString nowhere = small.vault.path("missing-folder/export.csv");
    QKCSVExportOperation failing(QUrl::fromLocalFile(nowhere));
    EXPECT_EQ(runExport(failing).last(), "failed: The export file export.csv could not be written");
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_EQ(QDir(small.vault.path("")).entryList(QDir::Files | QDir::Hidden).filter("export.csv").size(), 1)
        << "no temporary file is left beside the export";
}

TEST(CSVExport, TheBaseOperationFailsAtOnce)
{
    QKExportOperation base(QUrl::fromLocalFile("/nowhere.csv"));
    ExportRecorder recorder;
    base.setDelegate(&recorder);
    base.main();
    EXPECT_THAT(recorder.events, ::testing::ElementsAre("failed: Unknown Export Operation Attempted"));
}

// Each record as kind, name, category, icon, favourite and its values by label in field order.
std::map<QString, QStringList> contents()
{
    std::map<QString, QStringList> records;
    const QList<DMEntryPtr> all = DMEntry::getEntries();
    DMEntry::loadAssociations(all);
    for (const DMEntryPtr& entry : all) {
        const QString key = QStringLiteral("%1 \"%2\" [%3] icon=%4 %5")
                                .arg(entry->isNote() ? "note" : "entry", entry->name(),
                                     entry->category() ? entry->category()->name() : "-", entry->image(),
                                     entry->is_favorite() ? "fav" : "");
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
    ASSERT_TRUE(delegate.waitUntilFinished());
    ASSERT_FALSE(delegate.error) << delegate.error.fullText().toStdString();
}

TEST(CSVExport, TheOwnLayoutKeepsEveryValueOnTheWayBack)
{
    QString exported;
    std::map<QString, QStringList> original;
    const QStringList icons{"icon_book.png", "icon_folder.png"};
    {
        TestVault vault;
        const DMTypePtr userName = addLabel("User Name");
        const DMTypePtr password = DMType::typeWithName("Password");
        const DMTypePtr note = DMType::typeWithName("Note");
        const DMTypePtr noteEntry = addLabel("Note Entry");
        const DMTypePtr category = addLabel("Category");
        DMEntryPtr library = addEntry("Library", "Personal", {{userName, "ann"}, {userName, "bob|by"}}, true);
        library->setImage("icon_book.png");
        library->save();
        DMCategory::categoryWithName("Personal")->updateAttribute("image", "icon_folder.png", false);
        addEntry(
            "Quotes, commas", "Work",
            {{note, "say \"hi\", then\nleave"}, {password, " p\\w \t"}, {userName, "   "}, {userName, "b"}});
        addEntry("Named like columns", "Work", {{noteEntry, "not a note"}, {category, "not the category"}});
        addEntry("", "", {{password, "=cmd|' /C calc'!A0"}});
        DMEntryPtr shopping = DMEntry::entryWithNote("Milk|Eggs\nBread");
        shopping->setCategory(DMCategory::categoryWithName("Notes"));
        shopping->save();
        original = contents();

        exported = exportOwnLayout(vault);
    }
    TestVault fresh;
    ASSERT_NO_FATAL_FAILURE(importInto(exported, icons));
    EXPECT_EQ(contents(), original);
    EXPECT_THAT(fresh.categories(), ::testing::Contains("category Personal icon=icon_folder.png"));
}

TEST(CSVExport, ShippedIconsSurviveAnOwnLayoutRoundTrip)
{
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
    EXPECT_EQ(DMEntry::getEntries().value(0)->image(), "icon_computer_wifirouter.png");
    EXPECT_THAT(fresh.categories(), ::testing::Contains("category Home icon=icon_shield.png"));
}

} // namespace
} // namespace rr::test
