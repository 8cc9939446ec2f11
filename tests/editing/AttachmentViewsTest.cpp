// The Attachments tab's grid and list: both show an entry's attachments with thumbnails,
// switch with the selection kept, open on Return and double click, take the context menu,
// copy and rename in place, and hand every command to the entry's attachments.
#include "editing/QKAttachmentCollectionView.h"
#include "editing/QKAttachmentCollectionViewItem.h"
#include "editing/QKAttachmentDropDestinationView.h"
#include "editing/QKAttachmentNameTextField.h"
#include "editing/QKAttachmentTableView.h"
#include "editing/QKAttachmentViewController.h"
#include "editing/QKAttachmentsModel.h"
#include "editing/QKAttachmentsViewController.h"
#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "platform/ui/Pasteboard.h"
#include "tests/editing/AttachmentFixtures.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QApplication>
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

using Model = QKAttachmentsModel;

// The static size helper is checked alone, without a view, so a failure here points at the
// arithmetic and not at the layout or the thumbnail loading.
TEST(AttachmentGridItem, ThumbnailsFitTheBoxKeepingTheirAspect)
{
    struct Case {
        QSize image;
        QSize shown;
    };
    // The box is 180 by 150 and the smaller of the two ratios wins. For 360x150 they are 0.5 and
    // 1, giving 180x75. For 90x50 they are 2 and 3, giving 180x100, so small pictures are enlarged
    // too. For 1x1000 the ratio is 0.15, and the width of 0.15 ends as 0 with the height filling
    // the box.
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

// The length counts the characters before the last dot, and 0 is the answer when there is no name
// or no extension to tell apart. "archive.tar.gz" gives 11, so the first dot does not end the
// name. ".hidden" has nothing before its dot and "trailing." nothing after it, so both give 0.
TEST(AttachmentNameField, EditingSelectsTheNameWithoutItsExtension)
{
    struct Case {
        const char* name;
        int length;
    };
    // "jpg.jpg" and "my jpg photo.jpg" repeat the extension's letters inside the name. Their
    // lengths of 3 and 12 hold only if the extension is found from the end and not by a search for
    // its text.
    for (const Case& c :
         {Case{"photo.jpg", 5}, Case{"notes", 0}, Case{"jpg.jpg", 3}, Case{"my jpg photo.jpg", 12},
          Case{"archive.tar.gz", 11}, Case{".hidden", 0}, Case{"trailing.", 0}})
        EXPECT_EQ(QKAttachmentNameTextField::baseNameLength(QString::fromUtf8(c.name)), c.length) << c.name;
}

// The fixture puts one saved entry of five attachments behind a real controller and a visible tab.
// Members are built in the order declared, so the vault exists before the entry and the controller
// before the tab that points to it. Both tab and controller are torn down before the vault.
struct AttachmentViews : ::testing::Test {
    TestVault vault;
    DMEntryPtr entry;
    bool editing = false;
    // The lambda reads the member each time it is called, so a test that changes editing later is
    // seen by the controller without setting it up again. The other callbacks stay empty.
    QKEntryAttachmentsController attachments{nullptr, {{}, {}, [this] { return editing; }, {}}};
    QKAttachmentsViewController tab{&attachments};
    RecordingServices services;
    int beeps = 0;

    // Tests address the attachments by row: 0 is wide.png, 1 is ticket.pdf, 2 to 4 are photo 0.png
    // to photo 2.png. Adding or reordering files here shifts the numbers in nearly every test
    // below. The view is given a size and shown because the tests click at item positions and
    // follow the keyboard focus.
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
        attachments.setServices(&services);
        attachments.setBeep([this] { ++beeps; });
        attachments.setEntry(entry);
        tab.view()->resize(700, 500);
        tab.view()->show();
    }

    // The controller asks the member through its callback while the tab is told directly. Both are
    // changed together, since setting just one would leave the two disagreeing about the mode.
    void setEditing(bool on)
    {
        editing = on;
        tab.setEditing(on);
    }
    Model* model() const { return attachments.model(); }
    int thumbnailState(int row) const
    {
        return model()->index(row, Model::NameColumn).data(Model::ThumbnailStateRole).toInt();
    }
    // Waits for rows to leave the loading state, not for them to have a picture. The PDF ends as
    // NoThumbnail and so counts as finished.
    bool thumbnailsLoaded() const
    {
        for (int row = 0; row < model()->rowCount(); ++row)
            if (thumbnailState(row) == Model::ThumbnailLoading)
                return false;
        return true;
    }
    // The body once with the grid shown, once with the list.
    void inBothViews(const std::function<void(int segment, QAbstractItemView* view)>& body)
    {
        // Both passes run on the same fixture, the grid first, so whatever the first leaves behind
        // is there for the second. A body has to reset or restore the mode, names and recorded
        // calls it relies on. A failed ASSERT inside a body leaves that pass alone, and the next
        // one still runs.
        for (const int segment :
             {QKAttachmentsViewController::GridSegment, QKAttachmentsViewController::ListSegment}) {
            SCOPED_TRACE(segment);
            tab.toggleAttachmentThumbnailView(segment);
            // The view just shown gets its layout (the list its column widths).
            QCoreApplication::processEvents();
            // The visible view is asked for after the switch, so the body gets the one just shown.
            body(segment, tab.visibleView());
        }
    }
    // The names of the attachments on the clipboard, as a paste would add them.
    QStringList copiedNames() const
    {
        // The clipboard is read through the same import code that turns mime data into
        // attachments, so a copy that could not be pasted back shows up as a missing name. An
        // empty clipboard gives an empty list.
        const QMimeData* data = QVEraseboard::sharedEraseboard().pasteboard().mimeData();
        QStringList names;
        if (data)
            for (const QVAttachmentImportPtr& import :
                 QKEntryAttachmentsController::importsFromMimeData(*data))
                names.append(import->name());
        return names;
    }
    // Opens the context menu on the row of the view, runs while it is open, then closes it.
    void withContextMenuOn(QAbstractItemView* view, int row, const std::function<void(QMenu*)>& whileOpen,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Nothing here processes events after the click, so opened can be true only if the timer
        // fired while the click was still being handled, inside the event loop of the open menu.
        // The timer therefore has to be set before the click. Closing the menu at the end lets the
        // click return.
        bool opened = false;
        QMenu* menu = tab.contextMenu();
        QTimer::singleShot(0, menu, [&] {
            opened = true;
            whileOpen(menu);
            menu->close();
        });
        // visualRect answers in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the view.
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        // Ctrl with the left button is the other way to open the menu. Here the view has to do it
        // from the click itself, as no menu event is sent.
        if (modifiers & Qt::ControlModifier) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, at);
        } else {
            // As X11 delivers a right click: the press, then the menu event.
            QTest::mousePress(view->viewport(), Qt::RightButton, {}, at);
            // QTest sends just the mouse events to the widget, so the menu event is made by hand.
            // It carries the point twice, in the viewport and on the screen.
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(view->viewport(), &event);
            QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, at);
        }
        EXPECT_TRUE(opened) << row;
    }
    // Matches the whole text and also finds hidden actions, so a caller that cares whether the
    // command is offered must check isVisible itself. The result is null when no action has the
    // text.
    static QAction* actionNamed(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

TEST_F(AttachmentViews, BothViewsListTheAttachmentsWithTheirThumbnails)
{
    // Checked before the test lets any events run, while the read started by the fixture has not
    // yet been delivered to the model.
    EXPECT_EQ(thumbnailState(0), Model::ThumbnailLoading) << "a placeholder until the thumbnail is read";
    ASSERT_TRUE(QTest::qWaitFor([&] { return thumbnailsLoaded(); }, 10000));
    EXPECT_EQ(thumbnailState(0), Model::ThumbnailShown);
    EXPECT_EQ(thumbnailState(1), Model::NoThumbnail) << "a PDF has none: the document icon";
    const QImage wide = model()->index(0, 0).data(Qt::DecorationRole).value<QImage>();
    // The picture is 360 by 150, so at a width of 256 the height is 150 * 256 / 360, about 106.7.
    // The tolerance of 1 accepts rounding either way.
    EXPECT_EQ(wide.width(), 256);
    EXPECT_NEAR(wide.height(), 107, 1) << "the stored thumbnail keeps the picture's shape";
    // Having no thumbnail still leaves a decoration: the PDF's row must return an image to draw.
    EXPECT_FALSE(model()->index(1, 0).data(Qt::DecorationRole).value<QImage>().isNull());

    QKAttachmentCollectionView* grid = tab.collectionView();
    ASSERT_TRUE(tab.isShowingGrid());
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->model()->index(2, 0).data().toString(), QStringLiteral("photo 0.png"));
    // Packed from the left inside a 10-point inset.
    QList<int> lefts;
    // The item's corner is mapped from the viewport to the grid, so the grid's frame is part of
    // the result and is added to the expected values. Three items fit side by side, 203 apart: 10,
    // 213, 416.
    for (int row = 0; row < 3; ++row)
        lefts.append(
            grid->viewport()->mapTo(grid, grid->visualRect(grid->model()->index(row, 0)).topLeft()).x());
    EXPECT_EQ(lefts,
              (QList<int>{10 + grid->frameWidth(), 213 + grid->frameWidth(), 416 + grid->frameWidth()}));

    tab.toggleAttachmentThumbnailView(QKAttachmentsViewController::ListSegment);
    QKAttachmentTableView* list = tab.tableView();
    ASSERT_FALSE(tab.isShowingGrid());
    EXPECT_EQ(list->model()->rowCount(), 5);
    // Row 1 is the PDF. The expected text comes from the shared formatter, so this checks that the
    // column uses it and not how a size is written.
    EXPECT_EQ(list->model()->index(1, Model::SizeColumn).data().toString(),
              QKAttachmentViewController::fileSizeDisplayString(entry->attachments().at(1)->size()));

    // These pictures are for looking at and nothing is asserted on them. The folder is made first
    // because saving an image does not create it.
    QDir().mkpath(artifactDirectory());
    tab.view()->grab().save(artifactDirectory() + QStringLiteral("/attachments-list.png"));
    tab.toggleAttachmentThumbnailView(QKAttachmentsViewController::GridSegment);
    tab.view()->grab().save(artifactDirectory() + QStringLiteral("/attachments-grid.png"));
}

// The selection is set on one view and read after the switch from the other, in both directions.
// Rows 2 and 4 are not neighbours, so a selection carried over as a range from first to last would
// show up as an extra 3.
TEST_F(AttachmentViews, SwitchingCarriesTheSelectionAcross)
{
    tab.toggleAttachmentThumbnailView(QKAttachmentsViewController::ListSegment);
    tab.selectAttachmentIndexes({2, 4});
    tab.segmentButton(QKAttachmentsViewController::GridSegment)->click();
    ASSERT_TRUE(tab.isShowingGrid());
    EXPECT_EQ(tab.selectedAttachmentIndexes(), (QList<int>{2, 4}));
    // The grid segment again: nothing changes.
    tab.selectAttachmentIndexes({1});
    // The grid is already shown, so this click must not run the switch again and lose or replace
    // the selection of row 1.
    tab.segmentButton(QKAttachmentsViewController::GridSegment)->click();
    EXPECT_EQ(tab.selectedAttachmentIndexes(), (QList<int>{1}));
    tab.segmentButton(QKAttachmentsViewController::ListSegment)->click();
    EXPECT_FALSE(tab.isShowingGrid());
    EXPECT_EQ(tab.selectedAttachmentIndexes(), (QList<int>{1}));
}

TEST_F(AttachmentViews, ReturnAndDoubleClickOpenCopyCopiesArrowsAndTypingDoNothing)
{
    inBothViews([&](int, QAbstractItemView* view) {
        // The first pass leaves its calls recorded, and the counts below start from none.
        services.shown.clear();
        tab.selectAttachmentIndexes({1, 3});
        // Qt's item views by default move the selection on Down and jump to a matching row on a
        // typed letter. P would fit the photo rows, so an unchanged {1, 3} shows that both are
        // held back.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_P);
        EXPECT_EQ(tab.selectedAttachmentIndexes(), (QList<int>{1, 3}));
        EXPECT_TRUE(services.shown.isEmpty());

        QTest::keyClick(view, Qt::Key_Return);
        // One call carrying both attachments in row order, not one call for each.
        ASSERT_EQ(services.shown.size(), 1);
        EXPECT_EQ(services.shown.at(0),
                  (QList<DMFileAttachmentPtr>{entry->attachments().at(1), entry->attachments().at(3)}));

        // The clipboard is emptied first, or the names copied in the grid's pass could satisfy the
        // check in the list's pass.
        QVEraseboard::sharedEraseboard().pasteboard().setMimeData(new QMimeData);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(copiedNames(), (QStringList{"ticket.pdf", "photo 1.png"}));

        // A double click on one outside the selection opens it alone.
        const QRect first = view->visualRect(view->model()->index(0, 0));
        // Row 0 lies outside {1, 3}. The size of 2 below is the call made by Return plus this one.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
        ASSERT_EQ(services.shown.size(), 2);
        EXPECT_EQ(services.shown.at(1), QList<DMFileAttachmentPtr>{entry->attachments().at(0)});
    });
    EXPECT_EQ(beeps, 0);
}

// The three clicks cover a right click on an unselected item, a right click on the selected one
// and a Ctrl+click on an unselected one. Row 0 stays the selection throughout, so each case starts
// from the same state.
TEST_F(AttachmentViews, TheMenuBordersAClickedItemOnlyWhenItIsNotSelected)
{
    QKAttachmentCollectionView* grid = tab.collectionView();
    tab.selectAttachmentIndexes({0});
    struct Click {
        int row;
        Qt::KeyboardModifiers modifiers;
        bool bordered;
    };
    for (const Click& click : {Click{1, Qt::NoModifier, true}, Click{0, Qt::NoModifier, false},
                               Click{2, Qt::ControlModifier, true}}) {
        // Both values are taken while the menu is open, because the border is gone by the time the
        // helper returns. Starting from kNotFound makes the clicked row fail if the menu never ran
        // the callback.
        bool borderedWhileOpen = false;
        int clickedWhileOpen = QKAttachmentCollectionView::kNotFound;
        withContextMenuOn(
            grid, click.row,
            [&](QMenu*) {
                borderedWhileOpen = grid->isBorderedIndex(click.row);
                clickedWhileOpen = grid->clickedIndex();
            },
            click.modifiers);
        EXPECT_EQ(clickedWhileOpen, click.row);
        EXPECT_EQ(borderedWhileOpen, click.bordered) << click.row;
        EXPECT_FALSE(grid->isBorderedIndex(click.row)) << "no border once the menu closed";
    }
    EXPECT_EQ(tab.selectedAttachmentIndexes(), (QList<int>{0}))
        << "a right click or Ctrl+click selects nothing";
}

TEST_F(AttachmentViews, MenuCommandsActOnTheClickedItemOutsideTheSelectionInBothViews)
{
    inBothViews([&](int, QAbstractItemView* view) {
        // The first pass ends in edit mode, where Remove would join the visible commands.
        setEditing(false);
        tab.selectAttachmentIndexes({2, 3});
        QStringList visible;
        withContextMenuOn(view, 0, [&](QMenu* menu) {
            // Hidden actions and separators are left out, so the list is what a user could choose,
            // in menu order.
            for (QAction* action : menu->actions())
                if (action->isVisible() && !action->isSeparator())
                    visible.append(action->text());
            actionNamed(menu, "Copy")->trigger();
        });
        EXPECT_EQ(visible, (QStringList{"Open", "Copy", "Export…", "Paste"})) << "Remove only in edit mode";
        EXPECT_EQ(copiedNames(), QStringList{"wide.png"}) << "the clicked one alone";

        // Row 3 belongs to the selection {2, 3}, so the command takes both rows and not just the
        // one under the pointer.
        withContextMenuOn(view, 3, [&](QMenu* menu) { actionNamed(menu, "Copy")->trigger(); });
        EXPECT_EQ(copiedNames(), (QStringList{"photo 0.png", "photo 1.png"}))
            << "a selected one: the selection";

        // A menu closed without a command leaves the selection the target of what comes next.
        withContextMenuOn(view, 1, [](QMenu*) {});
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(copiedNames(), (QStringList{"photo 0.png", "photo 1.png"}));

        setEditing(true);
        // The former fourth stays selected at its new place.
        tab.selectAttachmentIndexes({3});
        // The click is on row 0 while row 3 is selected, so removal must follow the click. With
        // row 0 gone the selected attachment moves from 3 to 2, which is what the checks below
        // expect.
        withContextMenuOn(view, 0, [&](QMenu* menu) {
            QAction* remove = actionNamed(menu, "Remove");
            // A failure here leaves just the callback. The helper still closes the menu, and the
            // row count below then ends the pass.
            ASSERT_TRUE(remove && remove->isVisible());
            remove->trigger();
        });
        ASSERT_EQ(model()->rowCount(), 4);
        EXPECT_EQ(model()->attachmentAt(0)->name(), "ticket.pdf");
        EXPECT_EQ(tab.selectedAttachmentIndexes(), QList<int>{2});
        // Put back for the other view.
        attachments.addAttachments({DMFileAttachment::create("wide.png", pngOfSize(360, 150), "image/png")},
                                   {0});
    });
}

TEST_F(AttachmentViews, NamesAreEditedInPlaceInEditModeOnly)
{
    inBothViews([&](int segment, QAbstractItemView* view) {
        setEditing(false);
        tab.selectAttachmentIndexes({2});
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        QCoreApplication::processEvents();
        // Whether an editor opened is told by the focus: a name field takes it when a rename
        // begins.
        EXPECT_EQ(qobject_cast<QKAttachmentNameTextField*>(QApplication::focusWidget()), nullptr)
            << "view mode";

        setEditing(true);
        tab.selectAttachmentIndexes({2});
        QTest::keyClick(view, Qt::Key_F2);
        QKAttachmentNameTextField* field = nullptr;
        // Waits for the focus and the selection together, as the field is prepared after the key
        // press. Removing four characters drops ".png", which fits "photo 0.png" in the first pass
        // and "last.png" in the second.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            field = qobject_cast<QKAttachmentNameTextField*>(QApplication::focusWidget());
            return field && field->selectedText() == model()->attachmentAt(2)->name().chopped(4);
        })) << "the name without its extension is selected";
        // Typing replaces the selected part alone, so "boarding" over "photo 0" leaves
        // "boarding.png". The extension is not typed.
        QTest::keyClicks(field, segment == QKAttachmentsViewController::GridSegment ? "boarding" : "visa");
        QTest::keyClick(field, Qt::Key_Return);
        const QString renamed =
            segment == QKAttachmentsViewController::GridSegment ? "boarding.png" : "visa.png";
        // The view takes the typed name on its next turn.
        EXPECT_TRUE(QTest::qWaitFor([&] { return model()->attachmentAt(2)->name() == renamed; }));
        EXPECT_TRUE(services.shown.isEmpty()) << "the Return that ends a rename opens nothing";
        // The entry is looked up by its key and its attachments loaded again, because the model
        // already holds the new name and could not tell whether it was stored.
        const DMEntryPtr fresh = DMEntry::entryWithKey(entry->key());
        fresh->loadAssociations();
        EXPECT_EQ(fresh->attachments().at(2)->name(), renamed) << "stored when the rename ends";

        // A name still being typed is taken when the editor asks (edit mode ends, a switch).
        QTest::keyClick(view, Qt::Key_F2);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            field = qobject_cast<QKAttachmentNameTextField*>(QApplication::focusWidget());
            return field != nullptr;
        }));
        // No Return follows. The name must be taken by commitEditing itself, and it is checked at
        // once, without waiting for events.
        field->setText("last.png");
        tab.commitEditing();
        EXPECT_EQ(model()->attachmentAt(2)->name(), "last.png");
        setEditing(false);
    });
}

// The answer covers the whole set: a PNG beside a text file gives an empty list, not the PNG
// alone. A folder, a web address and no URLs at all are refused as well.
TEST_F(AttachmentViews, OnlyFilesThatCanBeAttachedAreTaken)
{
    QTemporaryDir folder;
    // The file is closed when the lambda returns, so its bytes are written out before the URL is
    // used. The PNG and PDF hold real content, so the cases do not depend on the file name alone.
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

// The editor is a second, complete owner of the same entry with its own attachment views. The
// fixture's tab plays no part here.
TEST_F(AttachmentViews, TheEntryEditorShowsThemOnceOnItsAttachmentsTab)
{
    QKEntryViewController editor;
    editor.view()->resize(700, 700);
    editor.view()->show();
    editor.setEntry(entry);
    // The search goes through the whole widget tree, so a second grid or list left on another tab
    // would be counted.
    EXPECT_EQ(editor.view()->findChildren<QKAttachmentCollectionView*>().size(), 1);
    EXPECT_EQ(editor.view()->findChildren<QKAttachmentTableView*>().size(), 1);
    QKAttachmentsViewController* shown = editor.attachmentsViewController();
    EXPECT_FALSE(shown->view()->isVisible()) << "the Fields tab comes first";
    editor.selectTab(QKEntryViewController::AttachmentsTab);
    EXPECT_TRUE(shown->view()->isVisible());
    EXPECT_EQ(shown->collectionView()->model()->rowCount(), 5);

    // Each tab has its own Add in edit mode: the field list's on Fields, the file panel's here.
    editor.startEditing();
    // Editing starts with the Attachments tab in front, so the field list's button must stay
    // hidden until its own tab is chosen.
    EXPECT_FALSE(editor.addFieldButton()->isVisible());
    EXPECT_TRUE(shown->addButton()->isVisible());
    editor.selectTab(QKEntryViewController::FieldsTab);
    EXPECT_TRUE(editor.addFieldButton()->isVisible());
    editor.selectTab(QKEntryViewController::AttachmentsTab);
    // A name being typed when edit mode ends is the one saved.
    shown->selectAttachmentIndexes({1});
    QTest::keyClick(shown->visibleView(), Qt::Key_F2);
    QLineEdit* field = nullptr;
    // The predicate assigns the field and returns it, so the wait ends as soon as a name field has
    // the focus.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return field = qobject_cast<QKAttachmentNameTextField*>(QApplication::focusWidget()); }));
    field->setText("boarding pass.pdf");
    // The typed name is still in the open field at this point. Leaving edit mode has to take it
    // before saving, or the old "ticket.pdf" would be stored.
    editor.stopEditing();
    const DMEntryPtr saved = DMEntry::entryWithKey(entry->key());
    saved->loadAssociations();
    ASSERT_EQ(saved->attachments().size(), 5);
    EXPECT_EQ(saved->attachments().at(1)->name(), "boarding pass.pdf");
    EXPECT_FALSE(shown->addButton()->isVisible());
    EXPECT_FALSE(editor.addFieldButton()->isVisible());
}

} // namespace
} // namespace rr::test
