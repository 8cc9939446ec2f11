// The attachment windows: a viewer per kind of file, sized to the screen, closed by Ctrl+W,
// Escape and the lock, and holding nothing of the file once closed.
#include "editing/QKAttachmentViewController.h"
#include "editing/QKAttachmentWindowController.h"
#include "editing/QKAttachmentWindowsController.h"
#include "editing/QKImageViewController.h"
#include "editing/QKPDFAttachmentViewController.h"
#include "editing/QKUnknownAttachmentViewController.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UndoManager.h"
#include "tests/editing/AttachmentFixtures.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QFile>
#include <QLabel>
#include <QPdfDocument>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The expected sizes leave 40 of the visible 1440 x 875 free each way, a limit of 1400 x 835. For
// 1000 x 2000 the height becomes 835 and the width 1000 * 835 / 2000 = 417.5. For 5000 x 2000 the
// first step gives 2087.5 x 835, still too wide, so the width becomes 1400 and the height 2000 *
// 1400 / 5000 = 560. The empty size guards against a division by zero.
TEST(AttachmentWindowFrame, FitsTallContentToTheVisibleScreenKeepingItsAspect)
{
    struct Case {
        QSizeF content;
        QSizeF expected;
    };
    const QRectF visible(0, 25, 1440, 875);
    const QList<Case> cases{
        {{400, 300}, {400, 300}},
        {{1000, 2000}, {417.5, 835}},
        // Only a height that does not fit limits the width.
        {{3000, 500}, {3000, 500}},
        // Too tall and then too wide: the width limits in turn.
        {{5000, 2000}, {1400, 560}},
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        const QRectF frame =
            QKAttachmentViewController::windowFrameForContentSize(c.content, QSizeF(0, 0), visible, 0, 0);
        EXPECT_DOUBLE_EQ(frame.width(), c.expected.width()) << c.content.width() << "x" << c.content.height();
        EXPECT_DOUBLE_EQ(frame.height(), c.expected.height())
            << c.content.width() << "x" << c.content.height();
    }
    // The top-left corner of the visible area, moved by the offset, with the padding added.
    const QRectF padded =
        QKAttachmentViewController::windowFrameForContentSize({400, 300}, {60, 90}, visible, 28, 20);
    // Left 0 + 20 and top 25 + 20 from the offset; width 400 + 60 and height 300 + 90 + 28.
    EXPECT_EQ(padded, QRectF(20, 45, 460, 418));
}

// Exact multiples of 1024 make the texts come out round. The page text drops the position when
// there is only one page to be on.
TEST(AttachmentWindowFrame, SizesAreWrittenInBinaryUnits)
{
    EXPECT_EQ(QKAttachmentViewController::fileSizeDisplayString(2048), QStringLiteral("2 KB"));
    EXPECT_EQ(QKAttachmentViewController::fileSizeDisplayString(3 * 1024 * 1024), QStringLiteral("3 MB"));
    EXPECT_EQ(QKPDFAttachmentViewController::pageText(1, 1), QStringLiteral("1 page"));
    EXPECT_EQ(QKPDFAttachmentViewController::pageText(2, 5), QStringLiteral("page 2 of 5"));
}

// One saved entry with a file of each kind, which the tests pick by index: 0 the image, 1 the PDF,
// 2 the text. The vault is declared before the entry, so it exists first and is destroyed last.
struct AttachmentViewers : ::testing::Test {
    TestVault vault;
    DMEntryPtr entry;

    void SetUp() override
    {
        entry = savedEntryWithAttachments({
            DMFileAttachment::create(QStringLiteral("boarding.png"), pngOfSize(400, 300),
                                     QStringLiteral("image/png")),
            DMFileAttachment::create(QStringLiteral("ticket.pdf"), pdfOfPages(2),
                                     QStringLiteral("application/pdf")),
            DMFileAttachment::create(QStringLiteral("readme.txt"), QByteArray(2048, 'a'),
                                     QStringLiteral("text/plain")),
        });
    }

    // The same objects that the tests hand to the windows, so what a viewer loads into a file or
    // drops from it can be seen through this.
    DMFileAttachmentPtr attachment(int index) const { return entry->attachments().at(index); }

    // The database queue has run everything handed to it so far.
    void drainDatabaseQueue()
    {
        // The empty job queues up behind the pending ones. This helper counts on the jobs running
        // in order and on inQueue coming back after its own has run.
        vault.manager.inQueue([] {});
    }
};

// The kind of viewer is checked through the cast, before anything is read from it. Image and PDF
// arrive later than showWindow() returns, so the test runs the event loop until they are there;
// the text file's viewer shows size and date at once.
TEST_F(AttachmentViewers, EachKindOpensItsViewerWithTheFileShown)
{
    QKAttachmentWindowController image(attachment(0), 0);
    image.showWindow();
    auto* imageViewer = qobject_cast<QKImageViewController*>(image.viewer());
    ASSERT_NE(imageViewer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !imageViewer->image().isNull(); }, 10000));
    EXPECT_EQ(imageViewer->image().size(), QSize(400, 300));
    // Asked relative to the viewer's own view, so the answer does not depend on whether the window
    // is really on screen.
    EXPECT_FALSE(imageViewer->invalidImageFormatView()->isVisibleTo(imageViewer->view()));
    EXPECT_EQ(image.window()->windowTitle(),
              QStringLiteral("boarding.png (%1)").arg(imageViewer->fileSizeDisplayString()));

    QKAttachmentWindowController pdf(attachment(1), 20);
    pdf.showWindow();
    auto* pdfViewer = qobject_cast<QKPDFAttachmentViewController*>(pdf.viewer());
    ASSERT_NE(pdfViewer, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdfViewer->pageCount() == 2; }, 10000));
    EXPECT_EQ(pdfViewer->document()->status(), QPdfDocument::Status::Ready);
    EXPECT_EQ(pdf.window()->windowTitle(), QStringLiteral("ticket.pdf (page 1 of 2)"));

    QKAttachmentWindowController text(attachment(2), 40);
    text.showWindow();
    auto* textViewer = qobject_cast<QKUnknownAttachmentViewController*>(text.viewer());
    ASSERT_NE(textViewer, nullptr);
    EXPECT_EQ(textViewer->sizeLabel()->text(), QStringLiteral("2 KB"));
    EXPECT_FALSE(textViewer->updatedLabel()->text().isEmpty());
    EXPECT_EQ(text.window()->windowTitle(), QStringLiteral("readme.txt"));
}

// With the contents in memory beforehand the viewer has nothing to wait for from the database, and
// the window must still get its size and title. The size equals the picture's own, which holds
// only on a screen with room for it.
TEST_F(AttachmentViewers, ContentsAlreadyReadAreShownSizedInTheirWindow)
{
    // The thumbnail's making reads the contents before any viewer does.
    attachment(0)->loadThumbnailData();
    ASSERT_TRUE(attachment(0)->hasLoadedBinaryData());
    QKAttachmentWindowController controller(attachment(0), 0);
    controller.showWindow();
    auto* viewer = qobject_cast<QKImageViewController*>(controller.viewer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->image().isNull(); }, 10000));
    EXPECT_EQ(controller.window()->size(), QSize(400, 300));
    EXPECT_TRUE(controller.window()->windowTitle().startsWith(QStringLiteral("boarding.png (")));
}

TEST_F(AttachmentViewers, ContentsThatAreNoImageOrNoDocumentShowNothingBroken)
{
    // Names and MIME types are proper ones, so the usual viewers are chosen and the failure comes
    // at decoding. The PDF even begins with the right signature.
    const DMEntryPtr broken = savedEntryWithAttachments({
        DMFileAttachment::create(QStringLiteral("photo.png"), QByteArray("not an image"),
                                 QStringLiteral("image/png")),
        DMFileAttachment::create(QStringLiteral("scan.pdf"), QByteArray("%PDF-garbage"),
                                 QStringLiteral("application/pdf")),
    });
    QKAttachmentWindowController image(broken->attachments().at(0), 0);
    image.showWindow();
    auto* imageViewer = qobject_cast<QKImageViewController*>(image.viewer());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !imageViewer->isLoading(); }, 10000));
    EXPECT_TRUE(imageViewer->invalidImageFormatView()->isVisibleTo(imageViewer->view()));
    EXPECT_FALSE(imageViewer->image().isNull()) << "the document icon stands in";

    QKAttachmentWindowController pdf(broken->attachments().at(1), 0);
    pdf.showWindow();
    auto* pdfViewer = qobject_cast<QKPDFAttachmentViewController*>(pdf.viewer());
    // A failed document changes nothing one could wait for. The queue is run empty first, then the
    // events it posted to this thread; in the other order the checks below could pass before the
    // load was over.
    drainDatabaseQueue();
    QCoreApplication::processEvents();
    EXPECT_EQ(pdfViewer->pageCount(), 0);
    EXPECT_EQ(pdfViewer->document(), nullptr);
}

TEST_F(AttachmentViewers, TheLockClosesEveryWindowAndNothingOfTheFilesStays)
{
    QKAttachmentWindowsController attachments;
    attachments.showAttachments({attachment(0), attachment(1), attachment(2)});
    ASSERT_EQ(attachments.openWindows().size(), 3);
    // These pointers turn null when their objects are destroyed. They must be gathered before the
    // lock, since afterwards the controller lists no windows to ask.
    QList<QPointer<QKAttachmentViewController>> viewers;
    QList<QPointer<QWidget>> windows;
    for (QKAttachmentWindowController* controller : attachments.openWindows()) {
        viewers.append(controller->viewer());
        windows.append(controller->window());
    }
    // Cascaded from the top-left corner.
    EXPECT_EQ(attachments.openWindows().at(1)->windowOriginOffset(),
              QKAttachmentWindowsController::kCascadeOffset);
    auto* pdfViewer = qobject_cast<QKPDFAttachmentViewController*>(viewers.at(1).data());
    // The lock should meet a document that is open and contents that are loaded; otherwise the
    // checks at the end would hold without anything having been released.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pdfViewer->pageCount() == 2; }, 10000));
    EXPECT_TRUE(attachment(0)->hasLoadedBinaryData());

    NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);

    EXPECT_TRUE(attachments.openWindows().isEmpty());
    // The list is empty as soon as the notification has been posted, but the widgets and viewers
    // may be deleted later from the event loop, so their end is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(windows.begin(), windows.end(), [](const QPointer<QWidget>& w) { return !w; }) &&
               std::all_of(viewers.begin(), viewers.end(),
                           [](const QPointer<QKAttachmentViewController>& v) { return !v; });
    }));
    // A read still in the queue could put contents back after the windows closed; the files are
    // looked at once no such job is left.
    drainDatabaseQueue();
    for (int index = 0; index < 3; ++index) {
        EXPECT_FALSE(attachment(index)->hasLoadedBinaryData()) << index;
        EXPECT_TRUE(attachment(index)->data().isEmpty()) << index;
    }
}

// The exporter counts for windows opened after it was set: the first window has no button, the
// second does. The first stays open, so the new one is at index 1.
TEST_F(AttachmentViewers, ExportIsOfferedWithAnExporterAndHandsItTheAttachment)
{
    QKAttachmentWindowsController windows;
    windows.showAttachments({attachment(2)});
    EXPECT_EQ(windows.openWindows().at(0)->exportButton(), nullptr) << "nothing to export with";

    QList<QPair<DMFileAttachmentPtr, QWidget*>> exported;
    windows.setExporter([&](const DMFileAttachmentPtr& file, QWidget* window) {
        exported.append({file, window});
    });
    windows.showAttachments({attachment(1)});
    QKAttachmentWindowController* shown = windows.openWindows().at(1);
    ASSERT_NE(shown->exportButton(), nullptr);
    shown->exportButton()->click();
    ASSERT_EQ(exported.size(), 1);
    EXPECT_EQ(exported.at(0).first, attachment(1));
    // The exporter must get the window whose button was clicked, not the other open one.
    EXPECT_EQ(exported.at(0).second, shown->window());
}

// Ctrl+Q shows that Ctrl with just any letter does not close. Each round has its own controller,
// because closing takes the viewer away; window() can still be asked after that. Nothing is waited
// for, so closing must be done when the key click returns.
TEST_F(AttachmentViewers, CtrlWAndEscapeCloseTheWindowOtherKeysDoNot)
{
    for (const auto& [key, modifiers, closes] :
         {std::tuple{Qt::Key_W, Qt::ControlModifier, true}, std::tuple{Qt::Key_Escape, Qt::NoModifier, true},
          std::tuple{Qt::Key_Q, Qt::ControlModifier, false}}) {
        QKAttachmentWindowController controller(attachment(2), 0);
        controller.showWindow();
        QTest::keyClick(controller.window(), key, modifiers);
        EXPECT_EQ(controller.window()->isVisible(), !closes) << key;
        EXPECT_EQ(controller.viewer() == nullptr, closes) << key;
    }
}

TEST(ImageRecordViewer, InEditModeAFileReplacesThePictureUndoablyAndLeavingEditModeStoresIt)
{
    TestVault vault;
    DMEntryPtr record = savedEntryWithAttachments({DMFileAttachment::create(
        QStringLiteral("scan.png"), pngOfSize(400, 300), QStringLiteral("image/png"))});
    // The helper saves an entry without setting a type, so the record gets its image type here and
    // is saved again.
    record->setType(DMEntryTypeImage);
    record->save();
    QTemporaryDir folder;
    const QString replacement = folder.filePath(QStringLiteral("Passport page.png"));
    {
        // The scope closes the file, which writes out its buffered bytes before the viewer opens
        // it.
        QFile file(replacement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngOfSize(120, 80, Qt::red));
    }
    // Its name says PNG, so only a look at the contents can turn it down.
    const QString notAnImage = folder.filePath(QStringLiteral("notes.png"));
    {
        QFile file(notAnImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    QKImageViewController viewer;
    viewer.view()->resize(400, 300);
    viewer.setEntry(record);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.image().size() == QSize(400, 300); }));

    viewer.startEditing();
    EXPECT_FALSE(viewer.updateImageUsingFile(notAnImage)) << "a file that is no image changes nothing";
    ASSERT_TRUE(viewer.updateImageUsingFile(replacement));
    // The same object is kept through undo and redo, so the name checks below show that the
    // attachment is changed in place and not swapped for another.
    const DMFileAttachmentPtr picture = record->attachments().first();
    EXPECT_EQ(viewer.image().size(), QSize(120, 80));
    // The name comes from the file without its suffix, and the PNG is converted: the type says
    // JPEG and the data begins with ff d8, the marker that opens a JPEG.
    EXPECT_EQ(picture->name(), QStringLiteral("Passport page"));
    EXPECT_EQ(picture->mimeType(), QStringLiteral("image/jpeg"));
    EXPECT_TRUE(picture->data().startsWith("\xff\xd8")) << "kept as a JPEG";
    EXPECT_EQ(viewer.undoManager()->undoActionName(), QStringLiteral("Change Image"));

    // One undo brings back name and picture together, so the replacement is a single step.
    viewer.performCommand(QStringLiteral("undo"), nullptr);
    EXPECT_EQ(picture->name(), QStringLiteral("scan.png"));
    EXPECT_EQ(viewer.image().size(), QSize(400, 300));
    EXPECT_EQ(viewer.undoManager()->redoActionName(), QStringLiteral("Change Image"));
    viewer.performCommand(QStringLiteral("redo"), nullptr);
    EXPECT_EQ(picture->name(), QStringLiteral("Passport page"));

    // Leaving edit mode also empties the undo stack; after it the replacement can no longer be
    // taken back.
    viewer.stopEditing();
    EXPECT_FALSE(viewer.undoManager()->canUndo());
    // Read anew by key, so the checks see what was stored and not the object edited above. The
    // contents are loaded by a call of their own, and sizes are compared because JPEG does not
    // keep exact pixels.
    DMEntryPtr stored = DMEntry::entryWithKey(record->key());
    stored->loadAssociations();
    ASSERT_EQ(stored->attachments().size(), 1);
    EXPECT_EQ(stored->attachments().first()->name(), QStringLiteral("Passport page"));
    stored->attachments().first()->loadBinaryData();
    EXPECT_EQ(DMFileAttachment::readImage(stored->attachments().first()->data()).size(), QSize(120, 80));
}

} // namespace
} // namespace rr::test
