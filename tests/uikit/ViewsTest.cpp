/*
 * Exercises the table column, collection, display and menu picker code against what it draws as
 * well as what it reports. Several tests grab a view into an image and compare pixels; others wait
 * with test::waitUntil() for work that finishes later, such as a layout or a thumbnail. Three
 * hooks outlive a single object: the system root, the log sink and the beep handler. They are set
 * at the start of a test and put back at its end, so that the next one starts from the usual
 * state. The custom item class is registered before its prototype is copied or read from an
 * archive.
 */
#include "platform/foundation/Log.h"
#include "tests/support/TestSupport.h"
#include "tests/uikit/KitTestSupport.h"
#include "uikit/ImagePickerMenuItemView.h"
#include "uikit/QKCollectionItem.h"
#include "uikit/QKCollectionItemView.h"
#include "uikit/QKColor.h"
#include "uikit/QKFieldValueTableColumn.h"
#include "uikit/QKScreenDisplayHelper.h"
#include "uikit/QKSpinner.h"
#include "uikit/QVCollectionView.h"
#include "uikit/SubviewsEnabled.h"
#include "uikit/ViewWithBorder.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace rr;

using test::LabelledItem;

TEST(QKFieldValueTableColumn, MaskedRowsAreSecureAndOthersAsUsual)
{
    QStandardItemModel fields(3, 1);
    // Writes three roles of one row: whether it is masked, the value itself, and the text for
    // display. A null value becomes an empty display text, as in row 1.
    auto setRow = [&](int row, bool masked, const QVariant& value) {
        fields.setData(fields.index(row, 0), masked, QKFieldValueTableColumn::IsMaskedRole);
        fields.setData(fields.index(row, 0), value, QKFieldValueTableColumn::FieldValueRole);
        fields.setData(fields.index(row, 0), value.isNull() ? QString() : value.toString(), Qt::DisplayRole);
    };
    setRow(0, true, "s3cret");
    setRow(1, true, QVariant());
    setRow(2, false, "alice");
    QKFieldValueTableColumn column;
    column.setFieldsController(&fields);

    EXPECT_TRUE(column.isMaskedRow(0));
    // Six characters stand for the six of "s3cret", but the value itself must not be among them.
    EXPECT_EQ(column.secureTextForRow(0).size(), 6);
    EXPECT_FALSE(column.secureTextForRow(0).contains("s3cret"));
    EXPECT_TRUE(column.secureTextForRow(1).isEmpty()) << "a field without a value is an empty secure cell";
    EXPECT_FALSE(column.isMaskedRow(2));
    // Row 7 lies past the three rows of the model and must count as not masked.
    EXPECT_FALSE(column.isMaskedRow(7));

    QTableView table;
    table.setModel(&fields);
    table.setItemDelegateForColumn(0, &column);
    table.resize(300, 120);
    // Declared before the editors, so that these are destroyed first and leave their parent; the
    // other way round they would be deleted twice.
    QWidget parent;
    QStyleOptionViewItem option;
    std::unique_ptr<QWidget> secureEditor(column.createEditor(&parent, option, fields.index(0, 0)));
    std::unique_ptr<QWidget> plainEditor(column.createEditor(&parent, option, fields.index(2, 0)));
    auto* secureLine = qobject_cast<QLineEdit*>(secureEditor.get());
    ASSERT_NE(secureLine, nullptr);
    column.setEditorData(secureLine, fields.index(0, 0));
    EXPECT_EQ(secureLine->echoMode(), QLineEdit::Password);
    EXPECT_EQ(secureLine->text(), "s3cret");
    EXPECT_EQ(qobject_cast<QLineEdit*>(plainEditor.get())->echoMode(), QLineEdit::Normal);

    // Rendering never draws the clear value: the masked row looks like a row of bullets.
    fields.setData(fields.index(0, 0), "WWWWWW", QKFieldValueTableColumn::FieldValueRole);
    fields.setData(fields.index(0, 0), "WWWWWW", Qt::DisplayRole);
    const QImage masked = table.grab().toImage();
    // The test changes nothing but the controller between the two grabs, and both are of the same
    // text, so a difference in the pixels comes from the masking.
    column.setFieldsController(nullptr);
    const QImage clear = table.grab().toImage();
    EXPECT_NE(masked, clear);
}

TEST(QKCollectionItem, DeselectingClearsTheSelectionColour)
{
    QKCollectionItem item;
    auto* view = qobject_cast<QKCollectionItemView*>(item.view());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->selected());
    view->resize(40, 20);
    const QColor selection = QKColor::named("selectedControlColor").resolve(view);

    item.setSelected(true);
    EXPECT_TRUE(view->selected());
    EXPECT_EQ(view->grab().toImage().pixelColor(10, 10), selection);
    item.setSelected(false);
    EXPECT_NE(view->grab().toImage().pixelColor(10, 10), selection);
}

TEST(QVCollectionView, StacksOneCopyOfThePrototypePerObject)
{
    QKCollectionItem::registerItemClass(LabelledItem::staticMetaObject);
    QScrollArea scroll;
    scroll.resize(240, 200);
    auto* collection = new QVCollectionView;
    collection->resize(220, 10);
    scroll.setWidget(collection);
    ASSERT_TRUE(test::showAndExpose(scroll));
    auto* prototype = new LabelledItem;
    prototype->setCaption("prototype caption");
    collection->setItemPrototype(prototype);
    QSignalSpy changes(collection, &QVCollectionView::contentChanged);

    const QVariantList content{"Bank", "Mail", "Shop"};
    collection->setContent(content);
    ASSERT_EQ(collection->items().size(), 3);
    EXPECT_EQ(changes.count(), 1);
    // y sums the heights of the items so far, so each view must start where the one before it
    // ended. With three items 20 high the tops would be 0, 20 and 40, and the collection 60 high.
    int y = 0;
    for (int i = 0; i < 3; ++i) {
        auto* item = qobject_cast<LabelledItem*>(collection->items()[i]);
        ASSERT_NE(item, nullptr) << "copies are of the prototype's class";
        EXPECT_EQ(item->representedObject(), content[i]);
        EXPECT_EQ(item->caption(), "prototype caption");
        const QRect frame = item->view()->geometry();
        EXPECT_EQ(frame.topLeft(), QPoint(0, y)) << "in content order, top to bottom";
        EXPECT_EQ(frame.width(), collection->width());
        y += frame.height();
    }
    // The height is waited for, not read at once, as the view may take its new size later than its
    // items.
    EXPECT_TRUE(test::waitUntil([&] { return collection->height() == y; }))
        << "the view grows to its last item";

    // The same content again stacks the same items; nothing is rebuilt.
    const QList<QKCollectionItem*> before = collection->items();
    // The first view is pushed out of place on purpose: it is back at (0, 0) only if setContent()
    // stacks again even for equal content.
    collection->items()[0]->view()->setGeometry(0, 50, 10, 10);
    collection->setContent(content);
    EXPECT_EQ(collection->items(), before);
    EXPECT_EQ(collection->items()[0]->view()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(changes.count(), 1);

    // With no content the item views are gone at once, and the collection falls back to the height
    // of the scroll area's viewport.
    collection->setContent({});
    EXPECT_TRUE(collection->items().isEmpty());
    EXPECT_TRUE(collection->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_EQ(collection->height(), scroll.viewport()->height());
}

TEST(QVCollectionView, ArchiveKeepsColumnsRowsPrototypeContentAndItems)
{
    QKCollectionItem::registerItemClass(LabelledItem::staticMetaObject);
    QVCollectionView original;
    original.resize(200, 10);
    original.setColumns(3);
    original.setRows(4);
    auto* prototype = new LabelledItem;
    prototype->setCaption("kept");
    original.setItemPrototype(prototype);
    original.setContent({"one", "two"});

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << original;
    }
    QVCollectionView copy;
    QDataStream in(bytes);
    in >> copy;
    ASSERT_EQ(in.status(), QDataStream::Ok);
    EXPECT_EQ(copy.columns(), 3);
    EXPECT_EQ(copy.rows(), 4);
    ASSERT_NE(qobject_cast<LabelledItem*>(copy.itemPrototype()), nullptr);
    EXPECT_EQ(qobject_cast<LabelledItem*>(copy.itemPrototype())->caption(), "kept");
    EXPECT_EQ(copy.content(), QVariantList({"one", "two"}));
    ASSERT_EQ(copy.items().size(), 2);
    EXPECT_EQ(copy.items()[1]->representedObject(), "two");
    EXPECT_EQ(copy.items()[1]->view()->parentWidget(), &copy);

    // An archive naming a class nobody registered is refused and leaves the view alone.
    QVariantMap bad = original.archive();
    bad["itemPrototype"] = QVariantMap{{"class", "rr::NoSuchItem"}, {"properties", QVariantMap()}};
    EXPECT_FALSE(copy.unarchive(bad));
    EXPECT_EQ(copy.items().size(), 2);
}

TEST(SetSubviewsEnabled, ReachesNestedControlsAndKeepsTheirOwnState)
{
    QWidget content;
    auto* layout = new QVBoxLayout(&content);
    auto* box = new QGroupBox("Box");
    auto* inBox = new QPushButton("in box", box);
    auto* stack = new QStackedWidget;
    auto* inStack = new QLineEdit;
    stack->addWidget(inStack);
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    auto* inTab = new QCheckBox("in tab", page);
    tabs->addTab(page, "Tab");
    // Two buttons are off before the call, one directly in the view and one inside the box, to
    // show that switching the rest back on does not switch on these as well.
    auto* alreadyOff = new QPushButton("off before");
    alreadyOff->setEnabled(false);
    auto* nestedOff = new QPushButton("nested off", box);
    nestedOff->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(box), static_cast<QWidget*>(stack), static_cast<QWidget*>(tabs),
                       static_cast<QWidget*>(alreadyOff)})
        layout->addWidget(w);
    // A dialog with a parent is among the parent's children but is a window of its own, so going
    // through the children must pass it over.
    QDialog sheet(&content); // a window of its own, like a sheet on the main window

    setSubviewsEnabled(&content, false);
    for (QWidget* control :
         {static_cast<QWidget*>(inBox), static_cast<QWidget*>(inStack), static_cast<QWidget*>(inTab)})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_TRUE(content.isEnabled()) << "the view itself is left alone";
    EXPECT_TRUE(sheet.isEnabled()) << "a sheet shown meanwhile stays usable";

    setSubviewsEnabled(&content, true);
    EXPECT_TRUE(inBox->isEnabled());
    EXPECT_TRUE(inStack->isEnabled());
    EXPECT_TRUE(inTab->isEnabled());
    EXPECT_FALSE(alreadyOff->isEnabled()) << "disabled for its own reasons before the freeze";
    EXPECT_FALSE(nestedOff->isEnabled());
}

TEST(QKScreenDisplayHelper, BuiltInDisplayRule)
{
    using Screen = QKScreenDisplayHelper::Display;
    // The values are the connector, then whether the display is built in, active and mirrored.
    const Screen panelActive{"eDP-1", true, true, false};
    const Screen panelMirroredOnly{"eDP-1", true, false, true};
    const Screen panelOff{"eDP-1", true, false, false};
    const Screen external{"HDMI-A-1", false, true, true};
    struct Case {
        const char* what;
        bool laptop;
        QList<Screen> displays;
        bool lidClosed;
        bool expected;
    };
    // A computer that is not a laptop gets true, with no display read or the lid closed alike. A
    // laptop needs its lid open and a built-in display that is active or mirrored; the external
    // one, although it is both, does not count.
    const Case cases[] = {
        {"desktop, no displays read", false, {}, false, true},
        {"desktop, lid sensor says closed", false, {}, true, true},
        {"laptop, panel active", true, {panelActive}, false, true},
        {"laptop, panel mirrored but not active", true, {external, panelMirroredOnly}, false, true},
        {"laptop, panel online but off", true, {external, panelOff}, false, false},
        {"laptop, only an external display", true, {external}, false, false},
        {"laptop, no displays", true, {}, false, false},
        {"laptop, lid closed", true, {panelActive}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QKScreenDisplayHelper::builtInDisplayActive(c.laptop, c.displays, c.lidClosed), c.expected);
    }
}

TEST(QKScreenDisplayHelper, ReadsChassisConnectorsAndLidFromTheSystem)
{
    QTemporaryDir root;
    // Makes the folders on the way first, since opening a file for writing does not create them.
    // The file is closed, and so written out, when the lambda ends.
    auto write = [&](const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(root.filePath(path)).path());
        QFile file(root.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // From here the helper reads below the temporary folder, so each write() changes what the next
    // call sees.
    QKScreenDisplayHelper::setSystemRoot(root.path());
    QStringList logged;
    setLogSink([&](const QString& line) { logged.append(line); });

    write("sys/class/dmi/id/chassis_type", "3\n");
    EXPECT_FALSE(QKScreenDisplayHelper::isLaptop());
    EXPECT_TRUE(QKScreenDisplayHelper::isBuiltInDisplayActive());

    write("sys/class/dmi/id/chassis_type", "10\n");
    EXPECT_TRUE(QKScreenDisplayHelper::isLaptop());
    EXPECT_FALSE(QKScreenDisplayHelper::isBuiltInDisplayActive()) << "no display list: none in use";
    EXPECT_TRUE(logged.contains(QString("Error trying to determine build in displays = %1").arg(ENOENT)));

    // The connected panel is the one display to come out of these files: card0 itself has no
    // status, and the HDMI connector is disconnected.
    write("sys/class/drm/card0/dev", "226:0\n");
    write("sys/class/drm/card0-eDP-1/status", "connected\n");
    write("sys/class/drm/card0-eDP-1/enabled", "enabled\n");
    write("sys/class/drm/card0-HDMI-A-1/status", "disconnected\n");
    QList<QKScreenDisplayHelper::Display> displays;
    int error = 0;
    ASSERT_TRUE(QKScreenDisplayHelper::readOnlineDisplays(displays, error));
    ASSERT_EQ(displays.size(), 1);
    EXPECT_EQ(displays[0].connector, "eDP-1");
    EXPECT_TRUE(displays[0].builtIn);
    EXPECT_TRUE(displays[0].active);
    EXPECT_TRUE(QKScreenDisplayHelper::isBuiltInDisplayActive());

    // A closed lid alone turns the answer, with the panel still connected and enabled.
    write("proc/acpi/button/lid/LID0/state", "state:      closed\n");
    EXPECT_FALSE(QKScreenDisplayHelper::isBuiltInDisplayActive());
    // The lid is opened again first, so the next false comes from the disabled panel alone.
    write("proc/acpi/button/lid/LID0/state", "state:      open\n");
    write("sys/class/drm/card0-eDP-1/enabled", "disabled\n");
    EXPECT_FALSE(QKScreenDisplayHelper::isBuiltInDisplayActive());

    // The sink writes to the local list, so it is taken off before the list is gone.
    setLogSink(nullptr);
    QKScreenDisplayHelper::setSystemRoot("/");
}

namespace {

class ImagePickerFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        images.addImage("red", QSize(64, 64), Qt::red);
        images.addImage("green", QSize(80, 40), Qt::green);
        images.addImage("blue", QSize(10, 10), Qt::blue);
        // The handler is static and holds a pointer to this fixture, so TearDown() must clear it
        // before the fixture is destroyed.
        ImagePickerMenuItemView::setBeepHandler([this] { ++beeps; });
        action.setDefaultWidget(picker);
        picker->setMenuItem(&action);
        menu.addAction(&action);
        connect(&action, &QAction::triggered, [this] { chosen.append(picker->selectedImageUrl()); });
    }
    void TearDown() override { ImagePickerMenuItemView::setBeepHandler(nullptr); }

    void press(int key, const QString& text = {})
    {
        // Sent straight to the picker, so the menu need not be open nor the picker have the focus.
        // The call returns when the key has been handled.
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(picker, &event);
    }

    // The fixture is no QObject, so this gives it a short connect(). The slot takes no arguments,
    // and Qt drops the bool that triggered sends.
    static void connect(QAction* action, void (QAction::*signal)(bool), std::function<void()> slot)
    {
        QObject::connect(action, signal, std::move(slot));
    }

    test::ImageFolder images;
    QMenu menu;
    // Declared after the menu, its parent, and so destroyed before it; the menu does not delete it
    // again.
    QWidgetAction action{&menu};
    ImagePickerMenuItemView* picker = new ImagePickerMenuItemView;
    int beeps = 0;
    QStringList chosen;
};

} // namespace

TEST_F(ImagePickerFixture, ThreeImagesFillThreeSlotsAndLeaveSevenEmpty)
{
    EXPECT_EQ(picker->selectedIndex(), -1);
    picker->setImageUrls({"red.png", "green.png", "missing.png", "blue.png"});
    // Setting the names only marks the thumbnails as out of date; viewWillDraw() starts the work.
    // No event loop runs in between, so the spinners can be checked before an image arrives.
    EXPECT_TRUE(picker->thumbnailsNeedUpdate());
    picker->viewWillDraw();
    EXPECT_FALSE(picker->thumbnailsNeedUpdate());
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_FALSE(picker->spinners()[slot]->isHidden()) << "a spinner runs until the image arrives";

    ASSERT_TRUE(test::waitUntil([&] {
        return picker->spinners()[0]->isHidden() && picker->spinners()[1]->isHidden() &&
               picker->spinners()[2]->isHidden() && picker->spinners()[3]->isHidden();
    }));
    // The longer side is fitted to the slot: 64 by 64 gives a square, and 80 by 40 gives full
    // width and half the height.
    const int slotWidth = picker->imageViews()[0]->width();
    EXPECT_EQ(picker->imageViews()[0]->pixmap().size(), QSize(slotWidth, slotWidth));
    EXPECT_EQ(picker->imageViews()[1]->pixmap().size(), QSize(slotWidth, slotWidth / 2));
    EXPECT_TRUE(picker->imageViews()[2]->pixmap().isNull())
        << "a name without an image leaves the slot empty";
    EXPECT_FALSE(picker->imageViews()[3]->pixmap().isNull());
    for (int slot = 4; slot < ImagePickerMenuItemView::kSlotCount; ++slot) {
        EXPECT_TRUE(picker->imageViews()[slot]->pixmap().isNull());
        EXPECT_TRUE(picker->spinners()[slot]->isHidden());
    }
    EXPECT_EQ(picker->imageViews()[0]->accessibleName(), "red");
}

TEST_F(ImagePickerFixture, LateThumbnailsOfEarlierImagesAreDropped)
{
    picker->setImageUrls({"red.png"});
    picker->viewWillDraw();
    picker->setImageUrls({"blue.png"});
    picker->viewWillDraw();
    // The wait ends when no worker is running, and the events handled after it bring in a result
    // still queued. A late red one would by then have replaced the blue pixel.
    ImagePickerMenuItemView::thumbnailQueue().waitForDone();
    ASSERT_TRUE(test::waitUntil([&] { return !picker->imageViews()[0]->pixmap().isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(picker->imageViews()[0]->pixmap().toImage().pixelColor(2, 2), QColor(Qt::blue));
}

TEST_F(ImagePickerFixture, KeysMoveTheSelectionWithinTheImages)
{
    picker->setImageUrls({"red.png", "green.png", "blue.png"});
    QSignalSpy urlChanges(picker, &ImagePickerMenuItemView::selectedIndexChanged);
    press(Qt::Key_End);
    EXPECT_EQ(picker->selectedIndex(), 2);
    EXPECT_EQ(picker->selectedImageUrl(), "blue.png");
    press(Qt::Key_Right);
    EXPECT_EQ(picker->selectedIndex(), 2) << "stays on the last image";
    // From 2 the three presses go to 1, then to 0, and the last one stays at 0.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(picker->selectedIndex(), 0);
    press(Qt::Key_Home);
    EXPECT_EQ(picker->selectedIndex(), 0);
    // Six keys were pressed but the index changed just three times, from -1 to 2, then to 1 and 0.
    // Five signals or more therefore mean that the signal is also sent for presses that leave the
    // index as it was.
    EXPECT_GE(urlChanges.count(), 5);

    picker->setSelectedIndex(-1);
    press(Qt::Key_Right);
    EXPECT_EQ(picker->selectedIndex(), 0) << "from no selection to the first";
    picker->setSelectedIndex(-1);
    press(Qt::Key_Left);
    EXPECT_EQ(picker->selectedIndex(), 0);

    // Other keys are the menu's (moving between its items): the picker neither acts nor beeps.
    for (int key : {int(Qt::Key_Up), int(Qt::Key_Down), int(Qt::Key_A), int(Qt::Key_Escape)}) {
        press(key, key == Qt::Key_A ? "a" : QString());
        EXPECT_EQ(picker->selectedIndex(), 0) << key;
    }
    EXPECT_EQ(beeps, 0) << "other keys never beep";
    EXPECT_TRUE(chosen.isEmpty());
}

TEST_F(ImagePickerFixture, PickingSendsTheMenuItemsActionAndNothingToPickBeeps)
{
    picker->setImageUrls({"red.png", "green.png", "blue.png"});
    press(Qt::Key_Return);
    press(Qt::Key_Space, " ");
    picker->resize(picker->sizeHint());
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(1, 1)); // outside every slot
    EXPECT_EQ(beeps, 3);
    EXPECT_TRUE(chosen.isEmpty());

    // Index 7 is accepted with only three images in place, so picking has to check that the slot
    // holds one.
    picker->setSelectedIndex(7); // hovered an empty slot
    press(Qt::Key_Return);
    EXPECT_EQ(beeps, 4) << "an empty slot is nothing to pick";

    picker->setSelectedIndex(1);
    press(Qt::Key_Return);
    picker->setSelectedIndex(2);
    press(Qt::Key_Space, " ");
    EXPECT_EQ(chosen, QStringList({"green.png", "blue.png"}));
    EXPECT_EQ(beeps, 4);
}

TEST_F(ImagePickerFixture, HoverSelectsTheSlotUnderTheMouseAndLeavingClearsIt)
{
    picker->setImageUrls({"red.png", "green.png", "blue.png"});
    menu.popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    ASSERT_TRUE(picker->isVisible());
    const QPoint inSecond = picker->imageViews()[1]->geometry().center();
    QTest::mouseMove(picker, inSecond);
    EXPECT_EQ(picker->selectedIndex(), 1);
    QTest::mouseMove(picker, QPoint(1, 1));
    EXPECT_EQ(picker->selectedIndex(), -1);
    picker->setSelectedIndex(2);
    // Index 2 was set from code with the mouse elsewhere; a turn of the wheel clears it.
    QWheelEvent wheel(QPointF(5, 5), picker->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(picker, &wheel);
    EXPECT_EQ(picker->selectedIndex(), -1);

    QTest::mouseMove(picker, inSecond);
    QTest::mouseClick(picker, Qt::LeftButton, {}, inSecond);
    EXPECT_EQ(chosen, QStringList({"green.png"}));
    EXPECT_TRUE(test::waitUntil([&] { return !menu.isVisible(); })) << "picking closes the menu";
}

TEST(ViewWithBorder, DrawsItsBorderInTheGivenColour)
{
    ViewWithBorder view;
    view.resize(40, 40);
    EXPECT_EQ(view.borderWidth(), 2);
    EXPECT_EQ(view.cornerRadius(), 5);
    EXPECT_EQ(view.borderColor(), QKColor::named("textColor"));
    view.setBorderColor(QColor(Qt::magenta));
    view.setBorderWidth(4);
    const QImage image = view.grab().toImage();
    // x = 1 is inside the 4 pixel border and y = 20 is halfway down, clear of the rounded corners;
    // (20, 20) is the middle, which the border must not reach.
    EXPECT_EQ(image.pixelColor(1, 20), QColor(Qt::magenta));
    EXPECT_NE(image.pixelColor(20, 20), QColor(Qt::magenta));
}
