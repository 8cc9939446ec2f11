// The attachment grid and list of the entry editor: both show an entry's attachments with
// thumbnails, switch with the selection kept, open on Return and double click, and hand the
// rest to the editor.
#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentCollectionViewItem.h"
#include "editing/QKAttachmentDropDestinationView.h"
#include "editing/QKAttachmentTableView.h"
#include "editing/QKAttachmentViewController.h"
#include "editing/QKAttachmentWindowController.h"
#include "editing/QKAttachmentsArrayController.h"
#include "editing/QKAttachmentsViewController.h"
#include "editing/QKEntryViewController.h"
#include "tests/editing/AttachmentFixtures.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

using Array = QKAttachmentsArrayController;

TEST(AttachmentGridItem, ThumbnailsFitTheBoxKeepingTheirAspect)
{
    struct Case {
        QSize image;
        QSize shown;
    };
    const QList<Case> cases{
        {{360, 150}, {180, 75}},
        {{90, 50}, {180, 100}},
        {{180, 150}, {180, 150}},
        {{1, 1000}, {0, 150}},
        // A decoded image of no size keeps the box instead of an infinite ratio.
        {{0, 0}, {180, 150}},
        {{0, 40}, {180, 150}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QKAttachmentCollectionViewItem::scaledImageSize(c.image), c.shown)
            << c.image.width() << "x" << c.image.height();
}

// Files the editor would be handed by a drop.
struct RecordingEditor : QKAttachmentDelegate, QKEntryViewAttachmentDragging {
    virtual ~RecordingEditor() = default;
    void showAttachment(const DMFileAttachmentPtr&) override {}
    void showAttachments() override {}
    bool didDeleteAttachment(const DMFileAttachmentPtr&) override { return false; }
    bool copyAttachments() override { return ++copies; }
    bool attemptedToPasteOnAttachmentsTab() override { return ++pastes; }
    bool shouldAllowCopyOnAttachmentsTab() const override { return true; }
    bool shouldAllowPasteOntoAttachmentsTab() const override { return false; }
    QMenu* attachmentsContextMenu() override { return &menu; }
    void receivedDraggedFileURLs(const QList<QUrl>& urls) override { dropped += urls; }
    int copies = 0;
    int pastes = 0;
    QMenu menu;
    QList<QUrl> dropped;
};

struct AttachmentViews : ::testing::Test {
    TestVault vault;
    DMEntryPtr entry;
    QKAttachmentsViewController attachments;
    RecordingEditor editor;

    void SetUp() override
    {
        QList<DMFileAttachmentPtr> files{
            DMFileAttachment::create(QStringLiteral("wide.png"), pngOfSize(360, 150),
                                     QStringLiteral("image/png")),
            DMFileAttachment::create(QStringLiteral("ticket.pdf"), pdfOfPages(1),
                                     QStringLiteral("application/pdf")),
        };
        for (int index = 0; index < 3; ++index)
            files.append(DMFileAttachment::create(QStringLiteral("photo %1.png").arg(index),
                                                  pngOfSize(90, 50), QStringLiteral("image/png")));
        entry = savedEntryWithAttachments(files);
        attachments.setEditorDelegate(&editor);
        attachments.setDraggingDelegate(&editor);
        attachments.view()->resize(700, 500);
        attachments.setEntry(entry);
        attachments.view()->show();
    }

    Array* array() const { return attachments.arrayController(); }
    int thumbnailState(int row) const
    {
        return array()->index(row, Array::NameColumn).data(Array::ThumbnailStateRole).toInt();
    }
    bool thumbnailsLoaded() const
    {
        for (int row = 0; row < array()->rowCount(); ++row)
            if (thumbnailState(row) == Array::ThumbnailLoading)
                return false;
        return true;
    }
};

TEST_F(AttachmentViews, BothViewsListTheAttachmentsWithTheirThumbnails)
{
    EXPECT_EQ(thumbnailState(0), Array::ThumbnailLoading) << "a placeholder until the thumbnail is read";
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailsLoaded(); }, 10000));
    EXPECT_EQ(thumbnailState(0), Array::ThumbnailShown);
    EXPECT_EQ(thumbnailState(1), Array::NoThumbnail) << "a PDF has none: the document icon";
    const QImage wide = array()->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    EXPECT_EQ(wide.width(), 256);
    EXPECT_NEAR(wide.height(), 107, 1) << "the stored thumbnail keeps the picture's shape";
    EXPECT_FALSE(array()->index(1, 0).data(Qt::DecorationRole).value<QImage>().isNull());

    QKAttachmentCollectionView* grid = attachments.collectionView();
    ASSERT_TRUE(attachments.isShowingGrid());
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->model()->index(2, 0).data().toString(), QStringLiteral("photo 0.png"));
    // Packed from the left inside a 10-point inset.
    QList<int> lefts;
    for (int row = 0; row < 3; ++row)
        lefts.append(
            grid->viewport()->mapTo(grid, grid->visualRect(grid->model()->index(row, 0)).topLeft()).x());
    EXPECT_EQ(lefts,
              (QList<int>{10 + grid->frameWidth(), 213 + grid->frameWidth(), 416 + grid->frameWidth()}));

    attachments.toggleAttachmentThumbnailView(QKAttachmentsViewController::ListSegment);
    QKAttachmentTableView* list = attachments.tableView();
    ASSERT_FALSE(attachments.isShowingGrid());
    EXPECT_EQ(list->model()->rowCount(), 5);
    EXPECT_EQ(list->model()->index(1, Array::SizeColumn).data().toString(),
              QKAttachmentViewController::fileSizeDisplayString(entry->attachments().at(1)->size()));

    QDir().mkpath(artifactDirectory());
    attachments.view()->grab().save(artifactDirectory() + QStringLiteral("/attachments-list.png"));
    attachments.toggleAttachmentThumbnailView(QKAttachmentsViewController::GridSegment);
    attachments.view()->grab().save(artifactDirectory() + QStringLiteral("/attachments-grid.png"));
}

TEST_F(AttachmentViews, SwitchingCarriesTheSelectionAcross)
{
    attachments.toggleAttachmentThumbnailView(QKAttachmentsViewController::ListSegment);
    attachments.selectRows({2, 4});
    attachments.segmentButton(QKAttachmentsViewController::GridSegment)->click();
    ASSERT_TRUE(attachments.isShowingGrid());
    EXPECT_EQ(attachments.selectedRows(), (QList<int>{2, 4}));
    // The grid segment again: nothing changes.
    attachments.selectRows({1});
    attachments.segmentButton(QKAttachmentsViewController::GridSegment)->click();
    EXPECT_EQ(attachments.selectedRows(), (QList<int>{1}));
    attachments.segmentButton(QKAttachmentsViewController::ListSegment)->click();
    EXPECT_FALSE(attachments.isShowingGrid());
    EXPECT_EQ(attachments.selectedRows(), (QList<int>{1}));
}

TEST_F(AttachmentViews, ReturnAndDoubleClickOpenArrowsAndTypingDoNothing)
{
    for (const int segment :
         {QKAttachmentsViewController::GridSegment, QKAttachmentsViewController::ListSegment}) {
        attachments.toggleAttachmentThumbnailView(segment);
        // The view just shown gets its layout (the list its column widths).
        QCoreApplication::processEvents();
        QAbstractItemView* view = segment == QKAttachmentsViewController::GridSegment
                                      ? static_cast<QAbstractItemView*>(attachments.collectionView())
                                      : attachments.tableView();
        attachments.selectRows({1, 3});
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_P);
        EXPECT_EQ(attachments.selectedRows(), (QList<int>{1, 3})) << segment;
        EXPECT_TRUE(attachments.openWindows().isEmpty());

        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_EQ(attachments.openWindows().size(), 2) << segment;
        EXPECT_EQ(attachments.openWindows().at(0)->attachment(), entry->attachments().at(1));
        EXPECT_EQ(attachments.openWindows().at(1)->attachment(), entry->attachments().at(3));

        // Copy goes to the editor; paste is refused by it.
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);

        const QRect first = view->visualRect(view->model()->index(0, 0));
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
        ASSERT_EQ(attachments.openWindows().size(), 3) << segment;
        EXPECT_EQ(attachments.openWindows().at(2)->attachment(), entry->attachments().at(0));
        // A copy: each close takes its window out of the list.
        const QList<QKAttachmentWindowController*> open = attachments.openWindows();
        for (QKAttachmentWindowController* controller : open)
            controller->close();
        EXPECT_TRUE(attachments.openWindows().isEmpty());
    }
    EXPECT_EQ(editor.copies, 2);
    EXPECT_EQ(editor.pastes, 0);
}

TEST_F(AttachmentViews, TheMenuBordersAClickedItemOnlyWhenItIsNotSelected)
{
    QKAttachmentCollectionView* grid = attachments.collectionView();
    attachments.selectRows({0});
    struct Click {
        int row;
        Qt::KeyboardModifiers modifiers;
        Qt::MouseButton button;
        bool bordered;
    };
    for (const Click& click :
         {Click{1, Qt::NoModifier, Qt::RightButton, true}, Click{0, Qt::NoModifier, Qt::RightButton, false},
          Click{2, Qt::ControlModifier, Qt::LeftButton, true}}) {
        bool borderedWhileOpen = false;
        bool opened = false;
        QTimer::singleShot(0, &editor.menu, [&] {
            opened = true;
            borderedWhileOpen = grid->isBorderedIndex(click.row);
            editor.menu.close();
        });
        const QPoint at = grid->visualRect(grid->model()->index(click.row, 0)).center();
        if (click.button == Qt::RightButton) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(grid->viewport(), &event);
        } else {
            QTest::mouseClick(grid->viewport(), click.button, click.modifiers, at);
        }
        EXPECT_TRUE(opened) << click.row;
        EXPECT_EQ(grid->clickedIndex(), click.row);
        EXPECT_EQ(borderedWhileOpen, click.bordered) << click.row;
        EXPECT_FALSE(grid->isBorderedIndex(click.row)) << "no border once the menu closed";
    }
    EXPECT_EQ(attachments.selectedRows(), (QList<int>{0})) << "Ctrl+click selects nothing";
}

TEST_F(AttachmentViews, OnlyFilesThatCanBeAttachedAreTaken)
{
    QTemporaryDir folder;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    const QUrl png = write(QStringLiteral("a.png"), pngOfSize(4, 4));
    const QUrl pdf = write(QStringLiteral("b.pdf"), pdfOfPages(1));
    const QUrl text = write(QStringLiteral("c.txt"), "text");
    const QUrl directory = QUrl::fromLocalFile(folder.path());
    struct Case {
        QList<QUrl> urls;
        bool taken;
    };
    for (const Case& c :
         {Case{{png, pdf}, true}, Case{{png, text}, false}, Case{{directory}, false},
          Case{{QUrl(QStringLiteral("https://example.com/a.png"))}, false}, Case{{}, false}}) {
        QMimeData data;
        data.setUrls(c.urls);
        EXPECT_EQ(QKAttachmentDropDestinationView::acceptableFileURLs(&data).isEmpty(), !c.taken)
            << c.urls.size();
    }
}

TEST_F(AttachmentViews, TheEntryEditorShowsThemOnlyForAnEntryWithAttachments)
{
    QKEntryViewController editorView;
    editorView.view()->resize(700, 700);
    editorView.view()->show();
    editorView.setEntry(entry);
    QKAttachmentsViewController* shown = editorView.attachmentsViewController();
    EXPECT_TRUE(shown->view()->isVisible());
    EXPECT_EQ(shown->arrayController()->rowCount(), 5);
    DMEntryPtr plain = DMEntry::create();
    plain->save();
    editorView.setEntry(plain);
    EXPECT_FALSE(shown->view()->isVisible());
}

} // namespace
} // namespace rr::test
