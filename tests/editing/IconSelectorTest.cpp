/*
 * Tests the icon picker, a grid in a popover that offers the icon names of a manifest and hands
 * the chosen name to a delegate. Most tests put a hook in place of the manifest reader, open the
 * picker beside a button and then act on the grid with mouse or keyboard. The list of names is
 * shared by all pickers and kept once read, so a hook has effect only if the list was forgotten
 * before the next picker opens. Closing the popover destroys it and the picker a little later,
 * which is why the tests hold them in QPointers and wait for those to turn null.
 */
#include "editing/IconSelectorDelegate.h"
#include "editing/IconSelectorViewController.h"
#include "tests/support/TestSupport.h"
#include "uikit/QKImageLibrary.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Keeps the names in the order they were chosen, so that a missing, doubled or unwanted call
// shows.
struct RecordingDelegate : IconSelectorDelegate {
    void selectedImageWithImageName(const QString& imageName) override { chosen << imageName; }
    QStringList chosen;
};

// Icon names from a reader that counts its reads; the shared list is forgotten before and after.
class IconSelector : public ::testing::Test {
  protected:
    // Forgetting beforehand makes the test's own hook count; forgetting afterwards keeps its
    // invented names from the next test.
    void SetUp() override { IconSelectorViewController::forgetIconList(); }
    void TearDown() override { IconSelectorViewController::forgetIconList(); }

    // A picker in its popover next to a button of a shown window, as the sheets open it.
    IconSelectorViewController* open()
    {
        // The window is made on the first call and reused, so a test can open the picker several
        // times from the same button. The button is a child of the window and is deleted with it.
        if (!window) {
            window = std::make_unique<QWidget>();
            window->resize(700, 500);
            anchor = new QPushButton("Icon", window.get());
            anchor->move(20, 20);
            window->show();
        }
        return IconSelectorViewController::showPicker(anchor, &delegate);
    }

    RecordingDelegate delegate;
    std::unique_ptr<QWidget> window;
    QPushButton* anchor = nullptr;
};

TEST_F(IconSelector, OneCellOf64PointsPerNameInManifestOrderWithTenPointMargins)
{
    // More names than the popover shows at once (a scroll bar), and fewer.
    for (int count : {100, 12}) {
        SCOPED_TRACE(count);
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("icon_%1.png").arg(i, 3, 10, QLatin1Char('0'));
        IconManifestReaderHook hook([&] { return std::optional<QStringList>(names); });
        // The first pass leaves its 100 names in the shared list, and without this the second
        // would show them instead of its 12.
        IconSelectorViewController::forgetIconList();
        QPointer<IconSelectorViewController> picker = open();
        IconSelectorView* grid = picker->collectionView();
        ASSERT_EQ(grid->model()->rowCount(), count);
        ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));

        // The viewport sits 10 points inside the grid; cells follow each other without gaps, a
        // whole row of kColumns at a time.
        EXPECT_EQ(grid->viewport()->geometry().topLeft(), QPoint(10, 10));
        const int columns = IconSelectorViewController::kColumns;
        // These rows lie on both sides of the first line break. The cell at row 1 starts at (64,
        // 0), and the one at row kColumns is the first of the next line, at (0, 64).
        for (int row : {0, 1, columns - 1, columns, columns + 1}) {
            const QModelIndex index = grid->model()->index(row, 0);
            // visualRect is given in the viewport's coordinates, so the margin of 10 does not
            // appear in it.
            EXPECT_EQ(grid->visualRect(index), QRect((row % columns) * 64, (row / columns) * 64, 64, 64))
                << row;
            EXPECT_EQ(index.data(Qt::UserRole).toString(), names[row]);
        }
        EXPECT_TRUE(waitUntil([&] { return grid->verticalScrollBar()->isVisible() == (count > 40); }));
        picker->popover()->close();
        // The picker has to be gone before the next pass opens another one.
        ASSERT_TRUE(waitUntil([&] { return !picker; }));
    }
}

TEST_F(IconSelector, AClickHandsTheFileNameToTheDelegateAndClosesThePopover)
{
    const QStringList names = {"icon_folder.png", "icon_shield.png", "icon_not_shipped.png"};
    IconManifestReaderHook hook([&] { return std::optional<QStringList>(names); });
    QPointer<IconSelectorViewController> picker = open();
    QPointer<QKPopover> popover = picker->popover();
    IconSelectorView* grid = picker->collectionView();
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));

    // The cell shows the image named without the extension.
    const QModelIndex shield = grid->model()->index(1, 0);
    // QIcon has no comparison, so both icons are drawn at the same size and their pixels compared.
    const QImage shown = shield.data(Qt::DecorationRole).value<QIcon>().pixmap(32, 32).toImage();
    EXPECT_EQ(shown, QKImageLibrary::shared().icon("icon_shield").pixmap(32, 32).toImage());
    EXPECT_TRUE(grid->model()->index(2, 0).data(Qt::DecorationRole).value<QIcon>().isNull())
        << "a name without an image shows an empty cell";

    // The click goes to the viewport, the widget whose coordinates visualRect uses.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(shield).center());
    EXPECT_EQ(delegate.chosen, QStringList{"icon_shield.png"});
    EXPECT_TRUE(grid->selectionModel()->selectedIndexes().isEmpty());
    // The deletion is not immediate, so the event loop has to run before the pointer turns null.
    EXPECT_TRUE(waitUntil([&] { return !popover; })) << "closing the popover drops it and the picker";
    EXPECT_FALSE(picker);

    // An empty cell is still a choice, and so is Return on the current cell.
    picker = open();
    grid = picker->collectionView();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    // Makes the cell without an image the current one, so that Return has to pass on its name
    // although nothing is drawn there.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(delegate.chosen, (QStringList{"icon_shield.png", "icon_not_shipped.png"}));
}

TEST_F(IconSelector, ClosingThePopoverElsewhereChoosesNothing)
{
    IconManifestReaderHook hook([] { return std::optional<QStringList>(QStringList{"icon_folder.png"}); });
    QPointer<IconSelectorViewController> picker = open();
    QPointer<QKPopover> popover = picker->popover();
    ASSERT_TRUE(waitUntil([&] { return popover->isVisible(); }));
    // A click outside a popup closes it.
    QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(waitUntil([&] { return !popover; }));
    // Closing without a choice must not report one, not even the current cell.
    EXPECT_TRUE(delegate.chosen.isEmpty());
}

TEST_F(IconSelector, TheCellUnderTheMouseIsHighlightedExceptWhileTheUserScrolls)
{
    // Cells without images, so that a pixel shows only the highlight or the background.
    IconManifestReaderHook hook([] {
        return std::optional<QStringList>(QStringList{"icon_none_a.png", "icon_none_b.png"});
    });
    QPointer<IconSelectorViewController> picker = open();
    IconSelectorView* grid = picker->collectionView();
    ASSERT_TRUE(waitUntil([&] { return grid->isVisible(); }));
    // The keyboard's cell has a light mark of its own; the mouse is tested on the other one.
    grid->setCurrentIndex({});
    const QRect first = grid->visualRect(grid->model()->index(0, 0));
    const QRect second = grid->visualRect(grid->model()->index(1, 0));
    // Draws the viewport afresh and takes one pixel three points inside the cell's corner. With no
    // image in the cell, that pixel is either the background or the highlight.
    auto colourIn = [&](const QRect& cell) {
        return grid->viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(3, 3));
    };
    const QColor plain = colourIn(first);
    ASSERT_EQ(colourIn(second), plain);

    QTest::mouseMove(grid->viewport(), first.center());
    EXPECT_TRUE(waitUntil([&] { return colourIn(first) != plain; })) << "the cell under the mouse";
    EXPECT_EQ(colourIn(second), plain);

    // The mouse rests on the first cell throughout. The highlight has to go when this is set and
    // return when it is cleared, without any new mouse movement.
    grid->setSuppressHighlightUpdates(true);
    EXPECT_EQ(colourIn(first), plain) << "no highlight while scrolling";
    grid->setSuppressHighlightUpdates(false);
    EXPECT_NE(colourIn(first), plain) << "the cell under the mouse again after the scroll";

    QTest::mouseMove(grid->viewport(), second.center());
    // Both cells are checked in one condition, because the highlight has to leave the first as
    // well as reach the second.
    EXPECT_TRUE(waitUntil([&] { return colourIn(second) != plain && colourIn(first) == plain; }));
    picker->popover()->close();
}

TEST_F(IconSelector, TheManifestIsReadOnceAndAgainAfterAFailedRead)
{
    int reads = 0;
    bool fail = true;
    // An empty optional stands for a failed read, which differs from a manifest that was read and
    // lists no names.
    IconManifestReaderHook hook([&]() -> std::optional<QStringList> {
        ++reads;
        if (fail)
            return std::nullopt;
        return QStringList{"icon_folder.png", "icon_shield.png"};
    });
    // Opens a picker, counts its cells and closes it again, so each call is one chance for the
    // manifest to be read.
    auto countOfCells = [&] {
        IconSelectorViewController* picker = open();
        const int count = picker->collectionView()->model()->rowCount();
        picker->popover()->close();
        return count;
    };
    EXPECT_EQ(countOfCells(), 0) << "without a manifest the grid is empty";
    EXPECT_EQ(reads, 1);
    fail = false;
    EXPECT_EQ(countOfCells(), 2);
    EXPECT_EQ(countOfCells(), 2);
    // Three pickers were opened but only two reads made: the first failed and was not kept, the
    // second succeeded, and the third picker used its result.
    EXPECT_EQ(reads, 2) << "read again after the failure, then kept for the process";
}

TEST_F(IconSelector, TheShippedManifestFillsTheGrid)
{
    // No hook is set here, so the names come from the real manifest, and each of them must have an
    // image.
    IconSelectorViewController* picker = open();
    const QAbstractItemModel* model = picker->collectionView()->model();
    ASSERT_GE(model->rowCount(), 30);
    EXPECT_EQ(model->index(0, 0).data(Qt::UserRole).toString(), "icon_folder.png");
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_FALSE(model->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull()) << row;
    picker->popover()->close();
}

} // namespace
} // namespace rr::test
