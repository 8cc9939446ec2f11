// Attachments of one entry written into a folder the user picks.

#include "frameworks/RAViroDezad/DMCategory.h"
#include "frameworks/RAViroDezad/DMEntry.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/QVAttachmentImport.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "importexport/QKAttachmentExporter.h"
#include "platform/ui/PanelScript.h"
#include "tests/importexport/TestVault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace rr::test {
namespace {

using ::testing::UnorderedElementsAre;

// An entry whose attachments are stored in the vault and read back, as the editor hands them over.
QList<DMFileAttachmentPtr> storedAttachments(const QList<std::pair<QString, QByteArray>>& files)
{
    DMEntryPtr entry = DMEntry::create();
    entry->setName("Passport");
    entry->setCategory(DMCategory::categoryWithName("Travel"));
    for (const auto& [name, data] : files)
        entry->addAttachment(DMFileAttachment::create(name, data));
    entry->save();
    // The entry is fetched again by its key, so the attachments returned belong to the stored
    // record and not to the object filled above. Its associations are loaded first because
    // attachments() is read straight after.
    DMEntryPtr stored = DMEntry::entryWithKey(entry->key());
    stored->loadAssociations();
    return stored->attachments();
}

// What the result callback delivered. runExport wraps it in an optional, so a callback that never
// came differs from one that reported a failure.
struct Outcome {
    bool success = false;
    Error error;
};

// Runs the export with a challenge that answers `status`; the outcome once the result came.
std::optional<Outcome> runExport(const QList<DMFileAttachmentPtr>& attachments, int status,
                                 QStringList* prompts = nullptr)
{
    std::optional<Outcome> outcome;
    int results = 0;
    QKAttachmentExporter::exportAttachments(
        attachments, nullptr,
        [&](QWidget*, const QString& prompt, QKAttachmentExporter::ChallengeCompletion completion) {
            if (prompts)
                *prompts << prompt;
            // The challenge answers from inside its own call, so the exporter gets the status
            // before the challenge returns.
            completion(QVAuthorizationResult::resultWithStatus(status, {}));
        },
        [&](bool success, const Error& error) {
            // Counted apart from the outcome, because a second callback would just overwrite the
            // first and go unnoticed.
            ++results;
            outcome = Outcome{success, error};
        });
    if (!waitUntil([&] { return results > 0; }))
        return std::nullopt;
    // The condition is never true, so this waits out the whole interval and gives an unwanted
    // second result time to arrive before the count is checked.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(results, 1);
    return outcome;
}

QStringList filesIn(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover dot file or broken link fails the
    // comparison. Without NoDotAndDotDot an empty folder would not give an empty list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened from passing for an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Ending without a file is not an error here: a refused challenge, an empty list and a dismissed
// panel all report success with a null error.
TEST(AttachmentExporter, CancelledOrEmptyExportsNothingAndReportsNoError)
{
    TestVault vault;
    const QList<DMFileAttachmentPtr> one = storedAttachments({{"a.txt", "alpha"}});
    QTemporaryDir folder;
    // panelsShown tells the cases that must stop before the folder panel (0) from the one that
    // stops at the panel itself (1).
    struct Case {
        const char* name;
        QList<DMFileAttachmentPtr> attachments;
        int status;
        bool panelAnswered;
        int panelsShown;
    };
    const QList<Case> cases{
        {"authentication cancelled", one, QVAuthorizationResult::Cancelled, true, 0},
        {"authentication failed", one, QVAuthorizationResult::Failed, true, 0},
        {"no attachments", {}, QVAuthorizationResult::Success, true, 0},
        {"folder panel cancelled", one, QVAuthorizationResult::Success, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own script, so neither an unused answer nor the count of shown panels
        // carries over from the case before.
        PanelScript panels;
        if (c.panelAnswered)
            panels.answer({folder.path()});
        const std::optional<Outcome> outcome = runExport(c.attachments, c.status);
        ASSERT_TRUE(outcome);
        EXPECT_TRUE(outcome->success);
        EXPECT_TRUE(outcome->error.isNull());
        EXPECT_EQ(panels.shown().size(), c.panelsShown);
        // All cases share the folder, so a file left by one case would also fail the cases after
        // it.
        EXPECT_TRUE(filesIn(folder.path()).isEmpty());
    }
}

TEST(AttachmentExporter, WritesIdenticalPrivateFilesUnderSafeNamesInsideTheFolder)
{
    TestVault vault;
    // Since 7 is odd, i * 7 runs through all 256 byte values every 256 bytes. Zeros and line
    // breaks are therefore included, and a text-mode or zero-terminated write would show.
    QByteArray binary(70000, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7);
    // 304 bytes with the extension, so the name has to be shortened to fit a 255-byte limit.
    const QString longName = QString(300, u'x') + ".pdf";
    const QList<DMFileAttachmentPtr> attachments = storedAttachments({
        {"photo.png", binary},
        {"photo.png", "second"},
        {"README", "one"},
        {"README", "two"},
        {"../../escape.txt", "up"},
        {"/etc/passwd.txt", "absolute"},
        {"line\nbreak\x01.txt", "control"},
        {"..", "dots"},
        {longName, "long"},
        {"kept.txt", "new"},
    });
    QTemporaryDir parent;
    // The chosen folder sits one level below the temporary one, so a file written beside it shows
    // up when the parent is listed.
    const QString folder = parent.filePath("chosen");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // A file the user already has under the name of an attachment. It must keep its contents
        // while the attachment moves on to "kept 1.txt".
        QFile existing(folder + "/kept.txt");
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.write("already there");
    }
    PanelScript panels;
    panels.answer({folder});
    QStringList prompts;
    const std::optional<Outcome> outcome = runExport(attachments, QVAuthorizationResult::Success, &prompts);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->success) << outcome->error.localizedDescription().toStdString();
    EXPECT_EQ(prompts, QStringList{"You must authenticate to export attachments"});
    ASSERT_EQ(panels.shown().size(), 1);
    const PanelScript::Shown& shown = panels.shown().first();
    EXPECT_EQ(shown.kind, Panels::Kind::ChooseFolder);
    EXPECT_EQ(shown.options.title, "Export to File");
    EXPECT_EQ(shown.options.prompt, "Export");
    EXPECT_EQ(shown.options.message, "WARNING: This data will be saved unencrypted when exported!");
    EXPECT_EQ(shown.options.directory, QDir::homePath());
    EXPECT_TRUE(shown.options.canCreateDirectories);

    const QStringList written = filesIn(folder);
    // The exact cut is left open, so the name is found by its prefix. If none matches, the empty
    // string fails the ".pdf" check below.
    const QString cutLong = [&] {
        for (const QString& name : written)
            if (name.startsWith("xxx"))
                return name;
        return QString();
    }();
    EXPECT_LE(cutLong.toUtf8().size(), 255);
    EXPECT_TRUE(cutLong.endsWith(".pdf"));
    // Ten attachments plus the existing file make eleven names. Slashes and control characters
    // become underscores, ".." falls back to "Attachment", and a repeated name gets its number
    // before the extension, or at the end when there is none, as in "README 1".
    EXPECT_THAT(written, UnorderedElementsAre("photo.png", "photo 1.png", "README", "README 1",
                                              ".._.._escape.txt", "_etc_passwd.txt", "line_break_.txt",
                                              "Attachment", cutLong, "kept.txt", "kept 1.txt"));
    EXPECT_EQ(filesIn(parent.path()), QStringList{"chosen"}) << "written outside the chosen folder";
    EXPECT_EQ(contentsOf(folder + "/photo.png"), binary);
    EXPECT_EQ(contentsOf(folder + "/README 1"), "two");
    EXPECT_EQ(contentsOf(folder + "/kept.txt"), "already there");
    EXPECT_EQ(contentsOf(folder + "/kept 1.txt"), "new");
    for (const QString& name : written) {
        // This one was created by the test itself, so its mode says nothing about the exporter.
        if (name == "kept.txt")
            continue;
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder + u'/' + name).constData(), &info), 0)
            << name.toStdString();
        // The mask drops the file type bits from st_mode and leaves the permissions: read and
        // write for the owner, nothing for others.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name.toStdString();
    }
}

// A file over the size limit is stored compressed; the export writes what was attached.
TEST(AttachmentExporter, ACompressedAttachmentIsWrittenOutAsTheOriginalFile)
{
    TestVault vault;
    // Long runs of one letter compress well, while the bytes changed every 997 positions below
    // make a shifted or cut result differ from the original.
    QByteArray original(QVAttachmentImport::kMaxAttachmentSize + 4096, 'a');
    for (int i = 0; i < original.size(); i += 997)
        original[i] = char(i);
    QVAttachmentImport import(QStringLiteral("ledger.csv"), original);
    // These checks secure the premise: if the import were not really compressed, the test would
    // pass without any inflating.
    ASSERT_TRUE(import.isTooLarge());
    ASSERT_TRUE(import.compressAttachment());
    ASSERT_TRUE(import.isCompressed());
    DMEntryPtr entry = DMEntry::create();
    entry->setName("Ledger");
    entry->addAttachment(DMFileAttachment::createFromImport(import));
    entry->save();
    DMEntryPtr stored = DMEntry::entryWithKey(entry->key());
    stored->loadAssociations();

    QTemporaryDir folder;
    // Called directly, without challenge or folder panel. A null error means every file was
    // written.
    EXPECT_TRUE(QKAttachmentExporter::writeAttachments(stored->attachments(), folder.path()).isNull());
    EXPECT_EQ(contentsOf(folder.filePath("ledger.csv")), original);
}

TEST(AttachmentExporter, AnEmptyAttachmentIsWrittenAsAnEmptyFile)
{
    TestVault vault;
    // The empty file comes first, so the second one proves that the loop goes on after it.
    const QList<DMFileAttachmentPtr> attachments =
        storedAttachments({{"empty.txt", QByteArray()}, {"after.txt", "after"}});
    QTemporaryDir folder;
    EXPECT_TRUE(QKAttachmentExporter::writeAttachments(attachments, folder.path()).isNull());
    EXPECT_THAT(filesIn(folder.path()), UnorderedElementsAre("empty.txt", "after.txt"));
    // QFileInfo also reports size 0 for a missing file; it is the listing above that proves the
    // file exists.
    EXPECT_EQ(QFileInfo(folder.filePath("empty.txt")).size(), 0);
    EXPECT_EQ(contentsOf(folder.filePath("after.txt")), "after");
    // Contents read for the export are not kept; none were held before.
    for (const DMFileAttachmentPtr& attachment : attachments)
        EXPECT_TRUE(waitUntil([&] { return !attachment->hasLoadedBinaryData(); }))
            << attachment->name().toStdString();
}

TEST(AttachmentExporter, AFailedWriteStopsTheExportAndNamesTheFile)
{
    TestVault vault;
    // These objects are made before the row is changed below, so the failure relies on the export
    // reading the stored data when it writes.
    const QList<DMFileAttachmentPtr> attachments =
        storedAttachments({{"first.txt", "one"}, {"second.txt", "two"}, {"third.txt", "three"}});
    // Stored contents that no longer inflate: nothing can be written for the second file.
    DataModel::manager().execute(QStringLiteral("UPDATE attachments SET compressed = 1 WHERE name = ?;"),
                                 {QStringLiteral("second.txt")});
    QTemporaryDir folder;
    PanelScript panels;
    panels.answer({folder.path()});
    const std::optional<Outcome> outcome = runExport(attachments, QVAuthorizationResult::Success);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->success);
    EXPECT_EQ(outcome->error.domain(), AttachmentExporterErrorDomain);
    EXPECT_EQ(outcome->error.code(), 1);
    EXPECT_EQ(outcome->error.localizedDescription(), "Error when writing data from second.txt");
    EXPECT_EQ(outcome->error.localizedFailureReason(), "Failed to write attachment data to file");
    // The file written before the failure stays, the failing one leaves no partial file, and the
    // third is not attempted.
    EXPECT_EQ(filesIn(folder.path()), QStringList{"first.txt"});

    // A folder that went away: nothing is written anywhere, and the first file is named.
    const QString gone = folder.filePath("gone");
    // Only the first attachment is passed, whose row is intact, so the missing folder is the sole
    // cause of this error.
    EXPECT_EQ(QKAttachmentExporter::writeAttachments(attachments.mid(0, 1), gone).localizedDescription(),
              "Error when writing data from first.txt");
    EXPECT_FALSE(QFile::exists(gone));
}

} // namespace
} // namespace rr::test
