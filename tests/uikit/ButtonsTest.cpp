/*
 * Checks how the kit's buttons look and react at rest, pressed, disabled and switched on. The
 * QKButton tests compare the configured colours with the colours being shown, using simulated
 * mouse events on exposed windows to move between states. The size test recomputes the title's
 * extent from font metrics, the image shift is measured on rendered pixels, and the alternate
 * title is followed through state changes and clicks.
 */
#include "tests/uikit/KitTestSupport.h"
#include "uikit/QKAltTitleButton.h"
#include "uikit/QKButton.h"
#include "uikit/QKButtonCell.h"
#include "uikit/QKImageLibrary.h"
#include "uikit/QKInvertedColorButton.h"
#include "uikit/QKSecondaryColorButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace rr;
using test::PressCounter;

namespace {

// Gives the plain colour behind a registered name, for comparison with the colours a button
// reports as shown.
QColor named(const char* name)
{
    return QKColor::named(name).resolve();
}

} // namespace

TEST(QKButton, PresetsRestAndPressedColours)
{
    QKButton plain;
    QKSecondaryColorButton secondary;
    QKInvertedColorButton inverted;
    // One row per preset. The four colours are the background and title at rest, then the same
    // pair while pressed.
    struct Case {
        QKButton* button;
        QKColor bg, txt, clickBg, clickTxt;
    };
    const Case cases[] = {
        {&plain, QKColor::named("rurureruBigButtonColor"), QKColor::named("rurureruBigButtonTextColor"),
         QKColor::named("rurureruBigButtonClickColor"), QKColor::named("rurureruBigButtonClickTextColor")},
        {&secondary, QKColor::named("secondaryBigButtonColor"), QKColor::named("secondaryBigButtonTextColor"),
         QKColor::named("secondaryBigButtonClickColor"), QKColor::named("secondaryBigButtonClickTextColor")},
        {&inverted, QKColor::clear(), QKColor::named("darkGreyLabelColor"), QKColor::clear(),
         QKColor::named("rurureruBigButtonClickTextColor")},
    };
    for (const Case& c : cases) {
        // Puts the class name into a failure message, since the three presets go through the same
        // checks.
        SCOPED_TRACE(c.button->metaObject()->className());
        EXPECT_EQ(c.button->bgColor(), c.bg);
        EXPECT_EQ(c.button->txtColor(), c.txt);
        EXPECT_EQ(c.button->clickBgColor(), c.clickBg);
        EXPECT_EQ(c.button->clickTxtColor(), c.clickTxt);
        EXPECT_EQ(c.button->customFontSize(), 25);
        EXPECT_EQ(c.button->customCornerRadius(), 7);
        EXPECT_EQ(c.button->horizontalTitlePadding(), 0);
        EXPECT_EQ(c.button->cursor().shape(), Qt::ArrowCursor);
        EXPECT_FALSE(c.button->clickedDown());
        // The settings are QKColor values, while the shown colours are concrete ones, so the
        // expectation is resolved against the same button first.
        EXPECT_EQ(c.button->shownBackgroundColor(), c.bg.resolve(c.button));
        EXPECT_EQ(c.button->shownTitleColor(), c.txt.resolve(c.button));
    }
}

TEST(QKButton, PressShowsClickColoursUntilRelease)
{
    QWidget window;
    auto* button = new QKButton("Next", &window);
    button->resize(160, 44);
    ASSERT_TRUE(test::showAndExpose(window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    // Press and release are sent separately so that the state in between can be examined. The
    // release falls inside the button, which is what makes it count as a click.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(button->clickedDown());
    EXPECT_EQ(button->shownBackgroundColor(), named("rurureruBigButtonClickColor"));
    EXPECT_EQ(button->shownTitleColor(), named("rurureruBigButtonClickTextColor"));
    EXPECT_EQ(button->shownTintColor(), named("rurureruBigButtonClickTextColor"));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(button->clickedDown());
    EXPECT_EQ(button->shownBackgroundColor(), named("rurureruBigButtonColor"));
    EXPECT_EQ(button->shownTitleColor(), named("rurureruBigButtonTextColor"));
    EXPECT_EQ(clicked.count(), 1);

    // Declared after its parent window, so it is destroyed first and leaves the parent's child
    // list. In the opposite order the parent would try to delete an object on the stack.
    QKInvertedColorButton inverted("Back", &window);
    inverted.resize(100, 40);
    inverted.show();
    QTest::mousePress(&inverted, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(inverted.shownBackgroundColor().alpha(), 0) << "an inverted button stays clear while pressed";
    EXPECT_EQ(inverted.shownTitleColor(), named("rurureruBigButtonClickTextColor"));
    QTest::mouseRelease(&inverted, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(inverted.shownBackgroundColor().alpha(), 0);
    EXPECT_EQ(inverted.shownTitleColor(), named("darkGreyLabelColor"));
}

TEST(QKButton, DisabledFadesOnlyTheBackgroundAndSwallowsClicks)
{
    // The counting widget is the button's parent, so a press the button lets through would travel
    // up and be counted here.
    PressCounter beneath;
    beneath.resize(200, 80);
    auto* button = new QKButton("Retry", &beneath);
    button->setGeometry(10, 10, 150, 44);
    ASSERT_TRUE(test::showAndExpose(beneath));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    const QColor rest = button->shownBackgroundColor();

    button->setEnabled(false);
    // Half the resting opacity, for example 1.0 becoming 0.5. The tolerance covers alpha being
    // stored in small steps.
    EXPECT_NEAR(button->shownBackgroundColor().alphaF(), rest.alphaF() / 2, 0.01);
    // rgb() leaves the alpha out, so this confirms that fading did not alter the colour itself.
    EXPECT_EQ(button->shownBackgroundColor().rgb(), rest.rgb());
    EXPECT_EQ(button->shownTitleColor(), named("rurureruBigButtonTextColor"));

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(beneath.presses, 0) << "the click must not reach the view beneath";
    EXPECT_FALSE(button->clickedDown());
    EXPECT_NEAR(button->shownBackgroundColor().alphaF(), rest.alphaF() / 2, 0.01) << "nothing changed";

    button->setEnabled(true);
    EXPECT_EQ(button->shownBackgroundColor(), rest);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicked.count(), 1);

    // Disabled by its container counts the same.
    beneath.setEnabled(false);
    // Qt disables children along with their parent, although setEnabled(false) was never called on
    // the button this time.
    EXPECT_NEAR(button->shownBackgroundColor().alphaF(), rest.alphaF() / 2, 0.01);
}

TEST(QKButton, IntrinsicSizeIsTheTitleInTheSystemFontPlusPadding)
{
    QKButton button("Scan the code");
    button.setHorizontalTitlePadding(10);
    QFont system = QApplication::font();
    system.setPointSizeF(25);
    const QFontMetricsF metrics(system);
    // The padding of 10 applies on both sides, hence 20. A title 150.3 wide gives 170.3, which is
    // rounded up to 171 so that the last letter is not cut off.
    EXPECT_EQ(button.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance("Scan the code") + 20)));
    EXPECT_EQ(button.sizeHint().height(), int(std::ceil(metrics.height())));

    button.setCustomFontSize(12);
    // The metrics still describe the 25 point font, so the hint must drop below the old width once
    // the size is 12.
    EXPECT_LT(button.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance("Scan the code") + 20)));
}

TEST(QKButtonCell, DrawsItsImageEightPointsLeftOfWhereTheStyleWould)
{
    // A solid red square makes the leftmost red column in a grab the left edge of the icon.
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QIcon icon(QPixmap::fromImage(red));
    QPushButton plain("Open");
    QKButtonCell shifted("Open");
    // The cast gives both list elements the same pointer type, which the braced list needs. Icon
    // and size are then set alike, so that the class is what differs between the two.
    for (QPushButton* button : {&plain, static_cast<QPushButton*>(&shifted)}) {
        button->setIcon(icon);
        button->resize(140, 32);
    }
    const int plainX = test::leftmostColumnWithColor(plain.grab().toImage(), Qt::red);
    const int shiftedX = test::leftmostColumnWithColor(shifted.grab().toImage(), Qt::red);
    // A result of -1 means no red was found, and the subtraction below would then compare
    // meaningless positions.
    ASSERT_GE(plainX, 0);
    EXPECT_EQ(plainX - shiftedX, QKButtonCell::kImageShift);
}

TEST(QKAltTitleButton, ShowsAlternateTitleWhileOnAndRemembersTheFirstTitle)
{
    QKAltTitleButton button("Show");
    button.setAlternateTitle("Hide");
    // The first state change is also the moment the original title, Show, is captured for later.
    button.setState(Qt::Checked);
    EXPECT_EQ(button.text(), "Hide");
    EXPECT_EQ(button.state(), Qt::Checked);
    button.setState(Qt::Unchecked);
    EXPECT_EQ(button.text(), "Show");

    // A title set later while off gives way to the one captured at the first change.
    button.setText("Reveal");
    // The button is already off, yet setting the state again puts the captured title back over
    // Reveal.
    button.setState(Qt::Unchecked);
    EXPECT_EQ(button.text(), "Show");

    button.click();
    EXPECT_EQ(button.text(), "Hide") << "a click switches on like setState";
    button.click();
    EXPECT_EQ(button.text(), "Show");
}
