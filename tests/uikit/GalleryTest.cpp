// Renders the kit's controls to PNG files under the build folder, for a person to look at.
#include "tests/support/TestSupport.h"
#include "tests/uikit/KitTestSupport.h"
#include "uikit/ImagePickerMenuItemView.h"
#include "uikit/QKAlertViewController.h"
#include "uikit/QKAlertWindow.h"
#include "uikit/QKButton.h"
#include "uikit/QKColorRegistry.h"
#include "uikit/QKInsetTextFieldCell.h"
#include "uikit/QKInvertedColorButton.h"
#include "uikit/QKLinkButton.h"
#include "uikit/QKMaskToggleView.h"
#include "uikit/QKNonEditableSecureTextField.h"
#include "uikit/QKPopover.h"
#include "uikit/QKPopoverViewController.h"
#include "uikit/QKSecondaryColorButton.h"
#include "uikit/QKSpinner.h"
#include "uikit/QVCollectionView.h"
#include "uikit/ViewWithBorder.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace rr;

namespace {

// Builds the picture's path from a bare name. mkpath also creates missing parent folders and
// succeeds when the folder is already there, so each call can make it without a check first.
QString galleryPath(const QString& name)
{
    const QString dir = test::artifactDirectory() + QStringLiteral("/uikit-gallery");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// Grabs the widget after pending events have run, so that queued layout and style changes are in
// the picture. The ASSERT macros need a function returning void, and they leave only this helper:
// the calling test goes on after a failed shot and is still marked as failed.
void saveShot(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    ASSERT_TRUE(image.save(galleryPath(name))) << name.toStdString();
}

// One row with the three button styles, handled through their common base. Adding a button to the
// layout makes the row its parent; the row itself has no parent until the caller puts it in a
// layout.
QWidget* buttonRow(bool disabled)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    QKButton* buttons[] = {new QKButton("Next"), new QKSecondaryColorButton("Retry"),
                           new QKInvertedColorButton("Back")};
    for (QKButton* button : buttons) {
        button->setHorizontalTitlePadding(18);
        button->setEnabled(!disabled);
        layout->addWidget(button);
    }
    return row;
}

} // namespace

TEST(Gallery, ButtonsInLightAndDark)
{
    // Each pass sets the appearance before it builds the panel, so nothing made for light is
    // carried into the dark picture.
    for (const auto appearance : {QKColorRegistry::Appearance::Light, QKColorRegistry::Appearance::Dark}) {
        QKColorRegistry::shared().setAppearance(appearance);
        QWidget panel;
        auto* layout = new QVBoxLayout(&panel);
        layout->addWidget(new QLabel("Enabled"));
        layout->addWidget(buttonRow(false));
        layout->addWidget(new QLabel("Disabled"));
        layout->addWidget(buttonRow(true));
        auto* small = new QKButton("Scan QR code");
        small->setCustomFontSize(14);
        small->setHorizontalTitlePadding(12);
        small->setIcon(QIcon::fromTheme("camera-photo", QIcon(":/uikit/images/eye.svg")));
        layout->addWidget(small, 0, Qt::AlignLeft);
        if (appearance == QKColorRegistry::Appearance::Dark) {
            // The plain labels and the panel take their colours from the palette, so the dark pass
            // gives them a dark ground and light text by hand.
            panel.setAutoFillBackground(true);
            QPalette dark = panel.palette();
            dark.setColor(QPalette::Window, QColor("#262626"));
            dark.setColor(QPalette::WindowText, QColor("#eeeeee"));
            panel.setPalette(dark);
        }
        panel.resize(panel.sizeHint());
        ASSERT_TRUE(test::showAndExpose(panel));
        saveShot(panel, appearance == QKColorRegistry::Appearance::Light ? "buttons-light" : "buttons-dark");
    }
    // The registry is shared by the whole program, so the appearance goes back to System for the
    // tests that run after this one.
    QKColorRegistry::shared().setAppearance(QKColorRegistry::Appearance::System);
}

TEST(Gallery, LinksAndTextFields)
{
    QWidget panel;
    auto* form = new QFormLayout(&panel);
    auto* link = new QKLinkButton;
    link->setTitle("https://bank.example/login");
    form->addRow("Link", link);

    // Imitates a selected row: the window role takes the palette's highlight colour, and a child
    // widget paints that ground only with autoFillBackground on.
    auto* selectedRow = new QWidget;
    selectedRow->setAutoFillBackground(true);
    QPalette selected = selectedRow->palette();
    selected.setColor(QPalette::Window, selected.color(QPalette::Highlight));
    selectedRow->setPalette(selected);
    auto* rowLayout = new QHBoxLayout(selectedRow);
    auto* emphasized = new QKLinkButton;
    emphasized->setEmphasized(true);
    emphasized->setTitle("https://mail.example");
    rowLayout->addWidget(emphasized);
    form->addRow("In a selected row", selectedRow);

    auto* inset = new QKInsetTextFieldCell;
    // The button is a child of the field and outside any layout, so it is placed by hand. It
    // covers x from 3 up to 25, and the inset of 28 leaves three pixels beyond it.
    inset->setInsetSide(QKInsetTextFieldCell::InsetLeft);
    inset->setInsetAmount(28);
    inset->setText("Text clear of a button on the left");
    auto* insetButton = new QPushButton("≡", inset);
    insetButton->setGeometry(3, 3, 22, 22);
    form->addRow("Inset field", inset);

    auto* masked = new QKMaskToggleView;
    masked->setPlaceholderString("Master password");
    masked->activeTextField()->setText("correct horse");
    form->addRow("Password", masked);
    auto* shown = new QKMaskToggleView;
    shown->activeTextField()->setText("correct horse");
    shown->toggleMasking();
    form->addRow("Password shown", shown);
    auto* empty = new QKMaskToggleView;
    empty->setPlaceholderString("Master password");
    form->addRow("Empty", empty);
    auto* secure = new QKNonEditableSecureTextField;
    secure->setText("123456");
    form->addRow("Secure value", secure);

    panel.resize(460, panel.sizeHint().height());
    ASSERT_TRUE(test::showAndExpose(panel));
    saveShot(panel, "links-and-text-fields");

    // The show/hide buttons, three times the size.
    QImage zoom(2 * 120, masked->height(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels until it is filled.
    zoom.fill(Qt::white);
    QPainter painter(&zoom);
    // The rightmost 120 pixels of each field, side by side: masked at x 0, shown at x 120. The
    // panel had to be laid out first, since the strips are cut from the fields' real widths.
    painter.drawImage(0, 0, masked->grab(QRect(masked->width() - 120, 0, 120, masked->height())).toImage());
    painter.drawImage(120, 0, shown->grab(QRect(shown->width() - 120, 0, 120, shown->height())).toImage());
    // Ends painting before the image is read. It then grows from 240 to 720 pixels wide, and the
    // default fast mode of scaled() keeps the pixels hard-edged.
    painter.end();
    ASSERT_TRUE(zoom.scaled(zoom.size() * 3).save(galleryPath("mask-toggle-zoom")));
}

TEST(Gallery, AlertPopoverAndCollection)
{
    QKAlertViewController alert;
    alert.alertTitle()->setText("Join the beta?");
    alert.addMessageParagraph("Beta versions get new features first, and may be less stable.");
    alert.addMessageParagraph("You can go back to regular updates at any time in Preferences.");
    alert.addButtonWithTitle("Join Beta", [] {});
    alert.addButtonWithTitle(
        "Join Beta Mailing List", [] {}, false);
    alert.addButtonWithTitle("Cancel", [] {});
    alert.presentAsModalWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert.window()));
    saveShot(*alert.window(), "alert-view");
    alert.dismiss();

    QWidget host;
    host.resize(360, 200);
    auto* anchor = new QPushButton("Sync status", &host);
    anchor->move(20, 20);
    ASSERT_TRUE(test::showAndExpose(host));
    auto* popover = new QKPopover(&host);
    auto content = QKPopoverViewController::initFromStoryboardWithText(
        "Your vault is up to date. The last sync finished a moment ago.");
    // Read before release(), which hands the controller over and leaves content null.
    const QSize size = content->preferredContentSize();
    popover->setContentViewController(content.release());
    popover->setContentSize(size);
    popover->showRelativeToWidget(anchor);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    saveShot(*popover, "popover");
    popover->close();

    QKCollectionItem::registerItemClass(test::LabelledItem::staticMetaObject);
    QScrollArea scroll;
    scroll.resize(280, 180);
    auto* collection = new QVCollectionView;
    scroll.setWidget(collection);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collection->setItemPrototype(new test::LabelledItem);
    collection->setBackgroundColors({QColor("#f2f5fa"), QColor("#e4eaf4")});
    ASSERT_TRUE(test::showAndExpose(scroll));
    // A scroll area does not resize its widget by default, so the width is set from the viewport
    // here. The height starts at 10, so passing 100 below shows that the view has grown to hold
    // its items.
    collection->resize(scroll.viewport()->width(), 10);
    collection->setContent({"Bank", "E-mail", "Shopping", "Work VPN"});
    collection->items()[1]->setSelected(true);
    ASSERT_TRUE(test::waitUntil([&] { return collection->height() > 100; }));
    QTest::qWait(200);
    saveShot(scroll, "collection-view");

    // Declared before the picker, so the folder is still there when the picker is destroyed.
    // addImage appends the extension: "gallery.red" becomes the gallery.red.png asked for below.
    test::ImageFolder images;
    images.addImage("gallery.red", QSize(48, 48), QColor("#d94f4f"));
    images.addImage("gallery.green", QSize(96, 48), QColor("#4fa86b"));
    images.addImage("gallery.blue", QSize(48, 48), QColor("#4f7fd9"));
    ImagePickerMenuItemView picker;
    picker.setImageUrls({"gallery.red.png", "gallery.green.png", "gallery.blue.png"});
    picker.resize(picker.sizeHint());
    ASSERT_TRUE(test::showAndExpose(picker));
    ASSERT_TRUE(test::waitUntil([&] { return picker.spinners()[2]->isHidden(); }));
    picker.setSelectedIndex(1);
    saveShot(picker, "image-picker");

    ViewWithBorder border;
    // grab() renders a widget that was never shown, so this one needs no wait for exposure.
    border.resize(160, 80);
    border.setBorderColor(QKColor::named("rurureruBlueColor"));
    saveShot(border, "view-with-border");
}
