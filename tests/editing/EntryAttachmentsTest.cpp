// Attachments of the entry editor in a real vault: adding by panel, paste and drop, the size
// limit, removing and renaming with undo, copying and the command targets.
#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentTableView.h"
#include "editing/QKAttachmentsViewController.h"
#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/PanelScript.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/UndoManager.h"
#include "tests/editing/AttachmentFixtures.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Test sizes are derived from the importer's own limit, so they stay just above it if it changes.
constexpr qint64 kLimit = QVAttachmentImport::kMaxAttachmentSize;

QByteArray encoded(const QColor& color, const char* format = "PNG")
{
    // One plain colour at a fixed size, so encoding the same colour again gives the same bytes.
    // The tests rely on this when they compare stored data with a second call of encoded().
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

QByteArray randomBytes(qint64 size)
{
    // The bytes may start uninitialized because the loop below writes each of them.
    QByteArray data(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so whether they can be compressed does not
    // vary between runs.
    QRandomGenerator random(11);
    for (qint64 i = 0; i < size; ++i)
        data[i] = static_cast<char>(random.generate());
    return data;
}

const QByteArray kPDF = QByteArrayLiteral("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n");

// A view whose selection and clicked position the test sets.
struct FakeView : QKAttachmentsView {
    QList<int> selectedAttachmentIndexes() const override { return selection; }
    // Stored as given, so a test can read back which rows the controller selected after a removal.
    void selectAttachmentIndexes(const QList<int>& indexes) override { selection = indexes; }
    // -1 means that no item was clicked; any other value is a row that can take precedence over
    // the selection.
    int clickedAttachmentIndex() const override { return clicked; }
    void resetClickedAttachmentIndex() override { clicked = -1; }
    void scrollToAttachmentIndex(int index) override { scrolledTo = index; }
    QList<int> selection;
    int clicked = -1;
    int scrolledTo = -1;
};

// One editor shows one entry at a time, and stored() reads the record that the member entry names.
// A test that gives the editor another entry must therefore update entry as well before it calls
// storedNames(), or it would read the former record.
class EntryAttachmentsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        entry = vault.addEntry(QStringLiteral("Bank"), nullptr,
                               {{QStringLiteral("Username"), QStringLiteral("me")}});
        editor.view();
        editor.setEntry(entry);
        // Export, open and error calls end in the recorder's lists, and beeps are counted, so the
        // tests can check them without a window or a sound.
        editor.setAttachmentServices(&services);
        attachments()->setBeep([this] { ++beeps; });
    }

    QKEntryAttachmentsController* attachments() const { return editor.attachments(); }

    QString write(const QString& name, const QByteArray& data)
    {
        // Files go into the test vault's home folder. Writing a name again replaces the earlier
        // content, which the tests with several cases rely on for a.png and b.pdf.
        const QString path = vault.home.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        // The QFile closes as it leaves scope, so the data is on disk before a caller uses the
        // path.
        return path;
    }

    void addFiles(const QList<QPair<QString, QByteArray>>& files)
    {
        QList<QUrl> urls;
        for (const auto& [name, data] : files)
            urls.append(QUrl::fromLocalFile(write(name, data)));
        // Calls the handler for dragged files directly, with no drag events and no panel. The
        // order of the list is the order in which the files are offered.
        attachments()->receivedDraggedFileURLs(urls);
    }

    QStringList shownNames() const
    {
        // Reads the controller's model row by row. Compared with storedNames(), it shows whether
        // the list on screen and the vault agree, in content and in order.
        QStringList names;
        for (int row = 0; row < attachments()->model()->rowCount(); ++row)
            names.append(attachments()->model()->attachmentAt(row)->name());
        return names;
    }

    // The entry as the vault has it now.
    DMEntryPtr stored() const
    {
        // Built from the key alone and loaded anew, so nothing unsaved in the editor's object can
        // show up in the result. File contents are not relied on here: callers run
        // loadBinaryData() on an attachment before they read data().
        auto fresh = std::make_shared<DMEntry>(DMEntryTypeEntry, entry->key());
        fresh->load();
        return fresh;
    }

    QStringList storedNames() const
    {
        QStringList names;
        // Held in a local so that the entry outlives the loop over its attachments.
        const DMEntryPtr fresh = stored();
        for (const DMFileAttachmentPtr& attachment : fresh->attachments())
            names.append(attachment->name());
        return names;
    }

    // Declared first and so destroyed last, after the editor and the entry that work on it.
    TestVault vault;
    DMEntryPtr entry;
    QKEntryViewController editor;
    RecordingServices services;
    int beeps = 0;
};

TEST_F(EntryAttachmentsTest, FilesFromThePanelAreStoredAtOnceAndUndoneAsOneAction)
{
    PanelScript panels;
    const QString photo = write("photo.png", encoded(Qt::red));
    const QString statement = write("statement.pdf", kPDF);
    // One answer that holds both files, queued before the panel is asked for.
    panels.answer({photo, statement});
    editor.startEditing();
    ASSERT_TRUE(editor.paperClip()->isHidden());
    EXPECT_EQ(editor.paperClip()->maximumWidth(), 0) << "no attachment takes no room";

    ASSERT_TRUE(editor.addAttachmentsOnAttachmentsTab() == false) << "the Fields tab adds fields";
    editor.selectTab(QKEntryViewController::AttachmentsTab);
    ASSERT_TRUE(editor.addAttachmentsOnAttachmentsTab());

    // A single panel in all: the refused call on the Fields tab neither opened one nor used up the
    // queued answer.
    ASSERT_EQ(panels.shown().size(), 1);
    EXPECT_TRUE(panels.shown().first().options.allowsMultipleSelection);
    EXPECT_EQ(shownNames(), (QStringList{"photo.png", "statement.pdf"}));
    // The files are in the vault although editing has not ended, so adding does not wait for the
    // entry's own save.
    EXPECT_EQ(storedNames(), (QStringList{"photo.png", "statement.pdf"}));
    const DMFileAttachmentPtr first = stored()->attachments().first();
    first->loadBinaryData();
    EXPECT_EQ(first->data(), encoded(Qt::red));
    EXPECT_EQ(editor.undoManager()->undoActionName(), "Add Images");
    // At least one change for each of the two files, even though a single undo takes both back.
    EXPECT_GE(editor.numberOfChangesMade(), 2u);
    EXPECT_FALSE(editor.paperClip()->isHidden());
    EXPECT_EQ(editor.paperClip()->maximumWidth(), 24);

    // Undone at once: no save queued behind the undo brings a record back.
    editor.undoManager()->undo();
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_TRUE(editor.paperClip()->isHidden());
    editor.undoManager()->redo();
    EXPECT_EQ(storedNames(), (QStringList{"photo.png", "statement.pdf"}));

    editor.stopEditing();
    EXPECT_EQ(storedNames(), (QStringList{"photo.png", "statement.pdf"})) << "the entry's save keeps them";
    editor.setEntry(vault.addEntry("Other", nullptr, {}));
    EXPECT_EQ(editor.tabViewSegmentedControl()->currentIndex(), 0) << "another entry opens on Fields";
}

TEST_F(EntryAttachmentsTest, FilesOverTheLimitAreCompressedExcludedOrNotAddedAsAnswered)
{
    // Zeros compress far below the limit; random bytes of no picture cannot be brought under it.
    const QByteArray compressible(kLimit + 1024, '\0');
    const QByteArray incompressible = randomBytes(kLimit + 1024);
    // Each case names its entry, the button pressed in the alert, whether the progress sheet is
    // then canceled, and the names expected in both model and vault. The order of added matters:
    // large.bin is offered second but expected last, because the files under the limit are added
    // before the compressed one.
    struct Case {
        const char* name;
        QByteArray large;
        QList<int> answers;
        bool cancelSheet;
        QStringList added;
    };
    const QList<Case> cases{
        {"Cancel", compressible, {ModalResponse::FirstButton}, false, {}},
        {"Exclude", compressible, {ModalResponse::ThirdButton}, false, {"a.png", "b.pdf"}},
        {"Compress, then Cancel in the sheet", compressible, {ModalResponse::SecondButton}, true, {}},
        {"Compress", compressible, {ModalResponse::SecondButton}, false, {"a.png", "b.pdf", "large.bin"}},
        {"Compress, which fails", incompressible, {ModalResponse::SecondButton}, false, {"a.png", "b.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entry for each case, so the expected names start from an empty list.
        editor.setEntry(vault.addEntry(c.name, nullptr, {}));
        entry = editor.entry();
        AlertScript alerts(std::initializer_list<int>{c.answers.first()});
        addFiles({{"a.png", encoded(Qt::blue)}, {"large.bin", c.large}, {"b.pdf", kPDF}});
        // One alert for the whole batch of three files, not one for each file.
        ASSERT_EQ(alerts.shown().size(), 1);
        EXPECT_EQ(alerts.shown().first().messageText, "Compress Images?");
        EXPECT_EQ(alerts.shown().first().buttonTitles, (QStringList{"Cancel", "Compress", "Exclude"}));
        EXPECT_TRUE(alerts.shown().first().informativeText.contains(
            QVAttachmentImport::maxAttachmentSizeFormatted()));

        if (c.answers.first() == ModalResponse::SecondButton) {
            // Held by a QPointer because pressing the sheet's button may end its life.
            QPointer<QKCompressionProgressViewController> sheet = attachments()->compressionSheet();
            ASSERT_TRUE(sheet);
            // Only the file over the limit is counted; the two small ones are not part of the 1.
            EXPECT_EQ(sheet->totalProgressLabel()->text(), "0/1 images processed");
            if (c.cancelSheet) {
                sheet->actionButton()->click();
                EXPECT_TRUE(sheet->canceledCompression());
            } else {
                // The button turns to Done after a failure too, so the same wait serves both
                // outcomes.
                ASSERT_TRUE(waitUntil([&] { return sheet->actionButton()->text() == "Done"; }, 60000));
                EXPECT_EQ(sheet->totalProgressLabel()->text(), "1/1 images processed");
                // A file that could not be compressed still counts as processed; only the error
                // label tells the outcomes apart.
                EXPECT_EQ(sheet->totalProgressBar()->value(), 1);
                // Cancellation was handled above, so two names here mean that only a.png and b.pdf
                // got in, and three that large.bin did as well.
                const bool failed = c.added.size() == 2;
                EXPECT_EQ(sheet->totalErrorsLabel()->text(), failed ? "(1 errors)" : "");
                // isVisibleTo() asks whether the label is hidden within the sheet, so the answer
                // does not depend on the sheet itself being on screen.
                EXPECT_EQ(sheet->cellAt(0)->errorMsg()->isVisibleTo(sheet), failed);
                sheet->actionButton()->click();
            }
        }
        EXPECT_EQ(shownNames(), c.added);
        EXPECT_EQ(storedNames(), c.added);
    }
    // The compressed one reads back as it was.
    editor.setEntry(vault.addEntry("Compressed again", nullptr, {}));
    entry = editor.entry();
    AlertScript alerts{ModalResponse::SecondButton};
    addFiles({{"large.bin", compressible}});
    QPointer<QKCompressionProgressViewController> sheet = attachments()->compressionSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(waitUntil([&] { return sheet->actionButton()->text() == "Done"; }, 60000));
    sheet->actionButton()->click();
    // value(0) gives a null pointer for an empty list, so a missing attachment fails at the check
    // below instead of reading out of range.
    const DMFileAttachmentPtr large = stored()->attachments().value(0);
    ASSERT_TRUE(large);
    large->loadBinaryData();
    EXPECT_EQ(large->data(), compressible);
}

TEST_F(EntryAttachmentsTest, PastedPicturesAndDocumentsAreNamedInTurn)
{
    // Each kind is numbered on its own: the first picture and the first PDF get no number, the
    // second picture gets 1. The last item cannot be decoded and is left out, so four items give
    // three imports.
    const QList<QVAttachmentImportPtr> imports = QKEntryAttachmentsController::importsFromPastedItems({
        {QKEntryAttachmentsController::PastedItem::Kind::Image, encoded(Qt::red, "BMP")},
        {QKEntryAttachmentsController::PastedItem::Kind::PDF, kPDF},
        {QKEntryAttachmentsController::PastedItem::Kind::Image, encoded(Qt::green)},
        {QKEntryAttachmentsController::PastedItem::Kind::Image, QByteArray("no picture")},
    });
    QStringList names;
    for (const QVAttachmentImportPtr& import : imports)
        names.append(import->name());
    EXPECT_EQ(names, (QStringList{"Pasted Image.jpg", "Pasted PDF.pdf", "Pasted Image 1.jpg"}));
    // The first picture went in as BMP; name, type and content all have to follow the conversion.
    EXPECT_EQ(imports.at(0)->mimeType(), "image/jpeg");
    // FF D8 are the bytes that open a JPEG file.
    EXPECT_TRUE(imports.at(0)->contents().startsWith("\xFF\xD8")) << "a pasted picture is stored as JPEG";
    // Unlike pictures, a PDF is passed on byte for byte.
    EXPECT_EQ(imports.at(1)->contents(), kPDF);
}

TEST_F(EntryAttachmentsTest, PasteTakesPicturesDocumentsAndImageFilesAndBeepsAtText)
{
    // The pasteboard is shared by the whole process, so each case puts its own data on it before
    // it pastes.
    Pasteboard& pasteboard = QVEraseboard::sharedEraseboard().pasteboard();
    const QString file = write("scan.png", encoded(Qt::yellow));
    struct Case {
        const char* name;
        // A function and not a ready object: the data is made when the case's turn comes and
        // handed to the pasteboard as a raw pointer that is not freed here.
        std::function<QMimeData*()> data;
        QStringList added;
    };
    const QList<Case> cases{
        {"a picture",
         [] {
             auto* data = new QMimeData;
             data->setData("image/png", encoded(Qt::red));
             return data;
         },
         {"Pasted Image.jpg"}},
        {"a document",
         [] {
             auto* data = new QMimeData;
             data->setData("application/pdf", kPDF);
             return data;
         },
         {"Pasted PDF.pdf"}},
        {"an image file",
         [file] {
             auto* data = new QMimeData;
             data->setUrls({QUrl::fromLocalFile(file)});
             return data;
         },
         {"scan.png"}},
        {"text",
         [] {
             auto* data = new QMimeData;
             data->setText("just words");
             return data;
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.setEntry(vault.addEntry(c.name, nullptr, {}));
        entry = editor.entry();
        pasteboard.setMimeData(c.data());
        // The counter runs on over the cases, so the difference is checked and not the total.
        const int beepsBefore = beeps;
        // Asked before the paste, the answer must agree with what the paste then does: false for
        // text, true for the other three.
        EXPECT_EQ(attachments()->shouldAllowPasteOntoAttachmentsTab(), !c.added.isEmpty());
        attachments()->attemptedToPasteOnAttachmentsTab();
        EXPECT_EQ(shownNames(), c.added);
        EXPECT_EQ(storedNames(), c.added) << "paste works outside edit mode too";
        EXPECT_EQ(beeps - beepsBefore, c.added.isEmpty() ? 1 : 0);
    }
}

TEST_F(EntryAttachmentsTest, CopyPutsTheTargetsUnderTheirOwnTypesAndPastesBackWithTheirNames)
{
    FakeView view;
    // From here on the controller takes its targets from the fake, so rows can be selected and
    // clicked without real mouse events.
    attachments()->setVisibleView(&view);
    addFiles({{"red.png", encoded(Qt::red)}, {"notes.txt", "plain"}, {"doc.pdf", kPDF}});
    ASSERT_EQ(shownNames().size(), 3);
    Pasteboard& pasteboard = QVEraseboard::sharedEraseboard().pasteboard();

    view.selection = {};
    attachments()->copyAttachments();
    EXPECT_EQ(beeps, 1) << "nothing to copy";
    view.selection = {1};
    attachments()->copyAttachments();
    EXPECT_EQ(beeps, 2) << "a text file is neither picture nor document";

    // A right click outside the selection acts on the clicked one alone.
    view.selection = {1, 2};
    // Row 0 is outside the selection of 1 and 2, so only red.png is copied. The PDF in row 2 is
    // selected but must not appear on the pasteboard.
    view.clicked = 0;
    attachments()->copyAttachments();
    // The click is used up by the command; left in place, it would override the selection of the
    // next copy.
    EXPECT_EQ(view.clicked, -1);
    ASSERT_TRUE(pasteboard.mimeData());
    EXPECT_EQ(pasteboard.mimeData()->data("image/png"), encoded(Qt::red)) << "the stored bytes, truly typed";
    EXPECT_FALSE(pasteboard.mimeData()->hasFormat("image/tiff"));
    EXPECT_FALSE(pasteboard.mimeData()->hasFormat("application/pdf"));
    EXPECT_TRUE(pasteboard.holdsSecret());

    // All three rows are selected, but only the picture and the document are carried over, as the
    // paste below shows: notes.txt is skipped when other targets can be copied.
    view.selection = {0, 1, 2};
    attachments()->copyAttachments();
    EXPECT_EQ(pasteboard.mimeData()->data("application/pdf"), kPDF);

    editor.setEntry(vault.addEntry("Copy", nullptr, {}));
    entry = editor.entry();
    attachments()->attemptedToPasteOnAttachmentsTab();
    // Names travel with the copied files, so the generic Pasted Image and Pasted PDF names are not
    // used here.
    EXPECT_EQ(storedNames(), (QStringList{"red.png", "doc.pdf"}));
    const DMFileAttachmentPtr pasted = stored()->attachments().value(1);
    ASSERT_TRUE(pasted);
    pasted->loadBinaryData();
    EXPECT_EQ(pasted->data(), kPDF);

    EXPECT_TRUE(QVEraseboard::sharedEraseboard().clearIfStillHolding());
    // After clearing there may be no data object at all, so the pointer is tested before its
    // formats.
    EXPECT_FALSE(pasteboard.mimeData() && pasteboard.mimeData()->hasFormat("application/pdf"));
}

TEST_F(EntryAttachmentsTest, RemovalKeepsTheSelectionAndItsUndoStoresTheFileAgainUnderANewKey)
{
    FakeView view;
    attachments()->setVisibleView(&view);
    editor.startEditing();
    addFiles({{"one.png", encoded(Qt::red)}, {"two.pdf", kPDF}, {"three.png", encoded(Qt::blue)}});
    // Noted before the removal, to compare with the key after the undo.
    const QString oldKey = attachments()->model()->attachmentAt(0)->key();

    view.selection = {2};
    // The clicked row 0 lies outside the selection, so one.png goes and three.png is kept. With
    // the row above it gone, three.png moves from 2 to 1, and the selection has to move with it.
    view.clicked = 0;
    attachments()->removeAttachments();
    EXPECT_EQ(shownNames(), (QStringList{"two.pdf", "three.png"}));
    EXPECT_EQ(view.selection, QList<int>{1}) << "the former third stays selected";
    EXPECT_EQ(storedNames(), (QStringList{"two.pdf", "three.png"}));
    // One target gives the singular; removing two rows below gives Remove Images.
    EXPECT_EQ(editor.undoManager()->undoActionName(), "Remove Image");

    editor.undoManager()->undo();
    EXPECT_EQ(shownNames(), (QStringList{"one.png", "two.pdf", "three.png"}));
    const DMEntryPtr back = stored();
    // Stops the test before first() is called on a list that might be empty.
    ASSERT_EQ(back->attachments().size(), 3);
    EXPECT_EQ(back->attachments().first()->name(), "one.png") << "back in its place";
    EXPECT_NE(back->attachments().first()->key(), oldKey);
    back->attachments().first()->loadBinaryData();
    EXPECT_EQ(back->attachments().first()->data(), encoded(Qt::red));

    // The removal's undo belongs to this entry: another entry's history does not have it.
    view.selection = {0, 1};
    attachments()->removeAttachments();
    EXPECT_EQ(editor.undoManager()->undoActionName(), "Remove Images");
    editor.setEntry(vault.addEntry("Elsewhere", nullptr, {}));
    EXPECT_FALSE(editor.undoManager()->canUndo());
    EXPECT_TRUE(editor.entry()->attachments().isEmpty());
}

TEST_F(EntryAttachmentsTest, DeletingFromTheGridItemUpdatesTheVaultAndThePaperclip)
{
    addFiles({{"only.png", encoded(Qt::red)}});
    ASSERT_FALSE(editor.paperClip()->isHidden());
    // Takes the attachment itself and not a row, so neither a selection nor a click plays a part.
    // Editing was not started, yet the vault changes at once.
    attachments()->didDeleteAttachment(attachments()->model()->attachmentAt(0));
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_TRUE(editor.paperClip()->isHidden());
}

TEST_F(EntryAttachmentsTest, RenameIsStoredRefusesAnEmptyNameAndUndoesWithItsTimeStamp)
{
    addFiles({{"scan.png", encoded(Qt::red)}});
    QKAttachmentsModel* model = attachments()->model();
    const QModelIndex index = model->index(0, QKAttachmentsModel::NameColumn);
    EXPECT_FALSE(model->setData(index, "renamed.png")) << "outside edit mode";

    editor.startEditing();
    const DMFileAttachmentPtr attachment = model->attachmentAt(0);
    // An old stamp that a rename cannot produce by chance, so both the change and its return can
    // be told.
    attachment->setUpdated_at("2020-01-01 00:00:00");
    // A name of blanks alone counts as empty and is refused.
    EXPECT_FALSE(model->setData(index, "  "));
    EXPECT_EQ(attachment->name(), "scan.png");
    // Adding the file may have left an undo step of its own, so the check only rules out a rename
    // on top and does not ask for an empty history.
    EXPECT_FALSE(editor.undoManager()->canUndo() &&
                 editor.undoManager()->undoActionName() == "Change Image Name");

    // The slash is replaced by an underscore and the rest of the name is kept.
    ASSERT_TRUE(model->setData(index, "passport/scan.png"));
    EXPECT_EQ(attachment->name(), "passport_scan.png") << "a name never names a folder";
    EXPECT_NE(attachment->updated_at(), "2020-01-01 00:00:00");
    EXPECT_EQ(storedNames(), QStringList{"passport_scan.png"}) << "stored when the rename ends";
    EXPECT_EQ(editor.undoManager()->undoActionName(), "Change Image Name");

    editor.undoManager()->undo();
    EXPECT_EQ(attachment->name(), "scan.png");
    EXPECT_EQ(attachment->updated_at(), "2020-01-01 00:00:00");
    EXPECT_EQ(storedNames(), QStringList{"scan.png"});
    // The undo stores the old stamp together with the old name; it does not mark the record as
    // changed now.
    EXPECT_EQ(stored()->attachments().first()->updated_at(), "2020-01-01 00:00:00");
}

TEST_F(EntryAttachmentsTest, ExportAndOpenGoToTheWindowWithTheTargets)
{
    FakeView view;
    attachments()->setVisibleView(&view);
    addFiles({{"a.png", encoded(Qt::red)}, {"b.pdf", kPDF}});

    view.selection = {};
    attachments()->exportAttachments();
    attachments()->showAttachments();
    // One beep for each of the two commands, since neither a selection nor a click gives a target.
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(services.exported.isEmpty());

    view.selection = {0, 1};
    attachments()->exportAttachments();
    EXPECT_EQ(services.exported.size(), 2);
    EXPECT_TRUE(services.errors.isEmpty());
    // The same two targets again, now with the recorder reporting failure, which must lead to
    // exactly one error.
    services.exportSucceeds = false;
    attachments()->exportAttachments();
    ASSERT_EQ(services.errors.size(), 1) << "a failed export is shown";

    // A double click on a selected one opens the selection, on another that one alone.
    attachments()->showAttachment(attachments()->model()->attachmentAt(1));
    view.selection = {0};
    attachments()->showAttachment(attachments()->model()->attachmentAt(1));
    ASSERT_EQ(services.shown.size(), 2);
    EXPECT_EQ(services.shown.at(0).size(), 2);
    EXPECT_EQ(services.shown.at(1), QList<DMFileAttachmentPtr>{attachments()->model()->attachmentAt(1)});
}

TEST_F(EntryAttachmentsTest, TheTabTakesDroppedFilesOnlyWhenAllCanBeAttached)
{
    editor.selectTab(QKEntryViewController::AttachmentsTab);
    // The grid and the list take no drops themselves: a drag over either reaches the tab's area.
    QWidget* area = editor.attachmentsViewController()->view();
    // Sends the drag's entry and the drop one after the other. The drop is sent even if the entry
    // was refused, so a refusal has to hold for the drop as well. Both events are handled before
    // sendEvent returns, so the mime data may live on the stack.
    auto drop = [&](const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &enter);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(area, &event);
        return enter.isAccepted();
    };
    const QUrl picture = QUrl::fromLocalFile(write("picture.png", encoded(Qt::red)));
    const QUrl text = QUrl::fromLocalFile(write("notes.txt", "plain"));
    // One unsuitable file turns the whole drop away, the picture included. The copy test adds a
    // notes.txt through receivedDraggedFileURLs(), so the refusal belongs to the tab's drop
    // handling and not to that handler.
    EXPECT_FALSE(drop({picture, text}));
    EXPECT_TRUE(shownNames().isEmpty());
    EXPECT_TRUE(drop({picture}));
    EXPECT_EQ(storedNames(), QStringList{"picture.png"}) << "a drop adds outside edit mode too";
}

TEST_F(EntryAttachmentsTest, DeleteInEitherViewRemovesTheSelectedAttachmentOnlyInEditMode)
{
    editor.selectTab(QKEntryViewController::AttachmentsTab);
    QKAttachmentsViewController* tab = editor.attachmentsViewController();
    CommandRouter& router = CommandRouter::shared();
    for (const int segment :
         {QKAttachmentsViewController::GridSegment, QKAttachmentsViewController::ListSegment}) {
        SCOPED_TRACE(segment);
        editor.setEntry(vault.addEntry(QStringLiteral("Delete %1").arg(segment), nullptr, {}));
        entry = editor.entry();
        // Another entry opens on the Fields tab, so the attachments tab has to be chosen again in
        // each round.
        editor.selectTab(QKEntryViewController::AttachmentsTab);
        tab->toggleAttachmentThumbnailView(segment);
        addFiles({{"keep.png", encoded(Qt::red)}, {"drop.pdf", kPDF}});
        // Fetched after the switch, because grid and list are different widgets and the keys must
        // go to the one now shown.
        QAbstractItemView* view = tab->visibleView();
        tab->selectAttachmentIndexes({1});
        // The command and the key are tried separately, as they reach the removal by different
        // ways; in view mode both must leave the two files alone.
        EXPECT_FALSE(router.perform("delete", nullptr, view)) << "view mode";
        QTest::keyClick(view, Qt::Key_Delete);
        EXPECT_EQ(storedNames(), (QStringList{"keep.png", "drop.pdf"}));
        EXPECT_TRUE(entry->exists()) << "Delete in the attachments never reaches the entry";

        editor.startEditing();
        tab->selectAttachmentIndexes({1});
        EXPECT_TRUE(router.perform("delete", nullptr, view));
        EXPECT_EQ(storedNames(), QStringList{"keep.png"});
        // The singular title is the same for a PDF as for a picture.
        EXPECT_EQ(editor.undoManager()->undoActionName(), "Remove Image");
        // keep.png is the only one left and now the target of the key press, so the vault must end
        // up empty.
        tab->selectAttachmentIndexes({0});
        QTest::keyClick(view, Qt::Key_Delete);
        EXPECT_TRUE(storedNames().isEmpty());
        // Puts the editor back in view mode, which the first half of the next round depends on.
        editor.stopEditing();
    }
}

} // namespace
} // namespace rr::test
