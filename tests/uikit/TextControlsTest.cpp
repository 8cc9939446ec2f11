/*
 * Checks the small text controls on live widgets: cells with an inset, a field that switches
 * between masked and clear text, a link, and fields that refuse focus or clicks. The tests send
 * key and mouse events through QTest, then read back focus, caret, selection or colours, or count
 * what reached a neighbour. MaskToggleFixture builds a window and waits for it to be active, since
 * a field gets the focus only in an active one. CommandCounter lies beneath the link and records
 * both the clicks and the commands that come through to it.
 */
#include "platform/ui/Responder.h"
#include "tests/uikit/KitTestSupport.h"
#include "uikit/QKColor.h"
#include "uikit/QKHoverButton.h"
#include "uikit/QKInsetSecureTextFieldCell.h"
#include "uikit/QKLinkButton.h"
#include "uikit/QKMaskToggleView.h"
#include "uikit/QKMaskToggleViewDelegate.h"
#include "uikit/QKNonEditableSecureTextField.h"
#include "uikit/QKTextField.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace rr;
using test::PressCounter;

namespace {

// A view that implements one command, as a cell holding a link would.
class CommandCounter : public PressCounter, public Responder {
  public:
    QList<QObject*> senders;
    // performCommand() takes any name, so it is this answer that limits the view to openWebsite.
    bool respondsToCommand(const QString& command) const override { return command == "openWebsite"; }
    void performCommand(const QString&, QObject* sender) override { senders.append(sender); }
};

class RecordingDelegate : public QKMaskToggleViewDelegate {
  public:
    QList<QLineEdit*> senders;
    void maskViewReturnKeyPressed(QLineEdit* sender) override { senders.append(sender); }
};

// A mask view in an active window, next to a second field that can take the focus away.
class MaskToggleFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        // Both widgets get the window as parent through the layout, so they are deleted with it
        // and need no cleanup.
        view = new QKMaskToggleView;
        other = new QLineEdit;
        layout->addWidget(view);
        layout->addWidget(other);
        window.resize(300, 100);
        ASSERT_TRUE(test::showAndExpose(window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void toggleAndSettle()
    {
        // The second pass delivers events that were posted while the first one ran, so late focus
        // and caret changes are in before a test reads them.
        view->toggleMasking();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QLineEdit* field() const { return view->activeTextField(); }

    QWidget window;
    QKMaskToggleView* view = nullptr;
    QLineEdit* other = nullptr;
};

} // namespace

TEST(QKInsetTextFieldCell, InsetTakesOffOnlyTheNamedSide)
{
    const QRectF frame(10, 5, 200, 24);
    struct Case {
        unsigned side;
        QRectF expected;
        QMargins margins;
    };
    // With an inset of 20, side 1 moves the left edge from 10 to 30 and side 2 leaves it, and both
    // cut the width from 200 to 180. The values 0 and 7 name no side and change nothing.
    const Case cases[] = {{0, frame, {}},
                          {1, QRectF(30, 5, 180, 24), {20, 0, 0, 0}},
                          {2, QRectF(10, 5, 180, 24), {0, 0, 20, 0}},
                          {7, frame, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.side);
        QKInsetSecureTextFieldCell cell;
        cell.setInsetAmount(20);
        cell.setInsetSide(c.side);
        EXPECT_EQ(cell.adjustRectForInset(frame), c.expected);
        EXPECT_EQ(cell.textMargins(), c.margins);
        EXPECT_EQ(cell.echoMode(), QLineEdit::Password);
    }

    // The caret shows where the text starts: moved by a left inset, never by a right one.
    auto caretX = [](QLineEdit& field) {
        field.resize(200, 24);
        field.setText("abc");
        field.setCursorPosition(0);
        return field.inputMethodQuery(Qt::ImCursorRectangle).toRectF().x();
    };
    QLineEdit plain;
    QKInsetTextFieldCell left, right;
    left.setInsetSide(1);
    left.setInsetAmount(20);
    right.setInsetSide(2);
    right.setInsetAmount(20);
    EXPECT_EQ(caretX(right), caretX(plain));
    EXPECT_EQ(caretX(left), caretX(plain) + 20);
}

TEST_F(MaskToggleFixture, ToggleOutsideEditingPutsTheCaretAtTheEnd)
{
    field()->setText("hunter22");
    // Caret 3 is the old place; a toggle without focus must not bring it back but go to 8, the
    // length of the text.
    field()->setCursorPosition(3);
    other->setFocus();
    ASSERT_FALSE(field()->hasFocus());

    toggleAndSettle();
    EXPECT_FALSE(view->isMasked());
    EXPECT_EQ(field()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field()->text(), "hunter22");
    EXPECT_TRUE(field()->hasFocus()) << "the shown field is focused after the toggle";
    EXPECT_EQ(field()->cursorPosition(), 8);
    EXPECT_FALSE(field()->hasSelectedText());
}

TEST_F(MaskToggleFixture, ToggleWhileEditingKeepsTheExactSelection)
{
    field()->setFocus();
    QTest::keyClicks(field(), "correct horse");
    // The anchor is 10 and the caret 6, so the characters at 6 to 9 are selected. A restore from
    // start and length alone would leave the caret at 10.
    field()->setSelection(10, -4); // "t ho", made right to left
    toggleAndSettle();
    EXPECT_EQ(field()->selectedText(), "t ho");
    EXPECT_EQ(field()->selectionStart(), 6);
    EXPECT_EQ(field()->cursorPosition(), 6) << "the caret stays at the selection's start";

    // Moving the caret drops the selection, so this round checks a bare caret in the middle of the
    // text, on the way back to masked.
    field()->setCursorPosition(4);
    toggleAndSettle();
    EXPECT_EQ(field()->cursorPosition(), 4);
    EXPECT_FALSE(field()->hasSelectedText());
}

TEST_F(MaskToggleFixture, EmptyFieldTogglesWithTheCaretAtZero)
{
    toggleAndSettle();
    EXPECT_EQ(field()->text(), "");
    EXPECT_EQ(field()->cursorPosition(), 0);
}

TEST_F(MaskToggleFixture, MaskedAfterEveryEvenToggleAndNoHiddenCopyOfThePassword)
{
    QLineEdit* first = field();
    field()->setText("old secret");
    // Odd counts show the text and even ones mask it: 1 clear, 2 masked, 3 clear, 4 masked. The
    // loop ends masked, so the typing below goes into a password field.
    for (int toggles = 1; toggles <= 4; ++toggles) {
        toggleAndSettle();
        EXPECT_EQ(view->isMasked(), toggles % 2 == 0);
        EXPECT_EQ(field()->echoMode(), toggles % 2 == 0 ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(field(), first) << "always the same field";
    }
    field()->selectAll();
    QTest::keyClicks(field(), "new secret");
    // Only one field exists, so the typed value is the only copy and the one callers read.
    const QList<QLineEdit*> fields = view->findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields.first()->text(), "new secret");
}

TEST_F(MaskToggleFixture, ClickingTheMaskButtonTogglesWithoutTakingFocus)
{
    field()->setFocus();
    QTest::keyClicks(field(), "abcdef");
    // The selection covers index 1 and 2, "bc", and must still be there after the click on the
    // button.
    field()->setSelection(1, 2);
    QTest::mouseClick(view->maskButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isMasked());
    EXPECT_EQ(field()->selectedText(), "bc");
    EXPECT_EQ(view->maskButton()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(MaskToggleFixture, ReturnGoesToTheDelegateWithTheFieldAsSender)
{
    field()->setFocus();
    QTest::keyClick(field(), Qt::Key_Return); // no delegate: nothing happens
    RecordingDelegate delegate;
    view->setDelegate(&delegate);
    QTest::keyClick(field(), Qt::Key_Return);
    // Toggling between the two keys shows that the delegate is still told after the mode has
    // changed. Qt::Key_Enter is the key on the keypad.
    toggleAndSettle();
    QTest::keyClick(field(), Qt::Key_Enter);
    // The delegate is a local and dies before the view does, so it is taken off first.
    view->setDelegate(nullptr);
    ASSERT_EQ(delegate.senders.size(), 2);
    EXPECT_EQ(delegate.senders[0], field());
    EXPECT_EQ(delegate.senders[1], field());
}

TEST(QKMaskToggleView, PlaceholderWithoutTranslationIsShownUnchanged)
{
    QKMaskToggleView view;
    view.setPlaceholderString("Master password (untranslated)");
    EXPECT_EQ(view.placeholderString(), "Master password (untranslated)");
    EXPECT_EQ(view.activeTextField()->placeholderText(), "Master password (untranslated)");
    view.toggleMasking();
    EXPECT_EQ(view.activeTextField()->placeholderText(), "Master password (untranslated)");
}

TEST(QKLinkButton, ColourFollowsTheStoredEmphasisAndANullTitleKeepsTheText)
{
    QKLinkButton link;
    link.setTitle("example.com");
    EXPECT_TRUE(link.titleLabel()->font().underline());
    EXPECT_EQ(link.titleLabel()->palette().color(QPalette::WindowText),
              QKColor::named("linkColor").resolve(&link));
    link.setEmphasized(true);
    link.setTitle("bank.example");
    EXPECT_EQ(link.titleLabel()->text(), "bank.example");
    EXPECT_EQ(link.titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));

    // A null title is stored as such but leaves the label alone, so title() and the label's text
    // differ until the next setTitle().
    link.setTitle(QString());
    EXPECT_TRUE(link.title().isNull());
    EXPECT_EQ(link.titleLabel()->text(), "bank.example");

    link.setTitle("<b>not bold</b>");
    EXPECT_EQ(link.titleLabel()->textFormat(), Qt::PlainText) << "an address is never markup";
}

TEST(QKLinkButton, OnlyAClickOnTheTextIsTheLink)
{
    CommandCounter beneath;
    beneath.resize(400, 100);
    auto* link = new QKLinkButton(&beneath);
    link->setGeometry(0, 0, 400, 60);
    link->setTitle("example.com");
    link->setAction("openWebsite");
    ASSERT_TRUE(test::showAndExpose(beneath));
    QSignalSpy clicked(link, &QKLinkButton::clicked);
    const QList<QRectF> rects = link->textRects();
    ASSERT_EQ(rects.size(), 1);
    const QPoint labelOrigin = link->titleLabel()->geometry().topLeft();
    // Text rectangles count from the label's corner, not the link's, so the label's origin is
    // added to get a point in the link.
    const QPoint onText = labelOrigin + rects[0].center().toPoint();
    ASSERT_GT(labelOrigin.y(), 1) << "the text is centred in a taller control";

    QTest::mouseMove(link, onText);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(link, Qt::LeftButton, {}, onText);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(beneath.presses, 0) << "a click on the text is not passed on";
    EXPECT_EQ(beneath.senders, QList<QObject*>({link})) << "the action goes up the chain from the link";

    struct Miss {
        const char* where;
        QPoint point;
    };
    // The first point lies 30 pixels beyond the text's right end at the same height, the second
    // one pixel below the link's top edge.
    const Miss misses[] = {
        {"right of the text", QPoint(labelOrigin.x() + int(rects[0].right()) + 30, onText.y())},
        {"above the text", QPoint(onText.x(), 1)},
    };
    for (const Miss& miss : misses) {
        SCOPED_TRACE(miss.where);
        QTest::mouseMove(link, miss.point);
        EXPECT_NE(link->cursor().shape(), Qt::PointingHandCursor);
        const int before = beneath.presses;
        QTest::mouseClick(link, Qt::LeftButton, {}, miss.point);
        EXPECT_EQ(beneath.presses, before + 1) << "passed on to the view beneath";
    }
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(beneath.senders.size(), 1);
}

TEST(QKNonEditableSecureTextField, CanNeverBeFocused)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit;
    auto* secure = new QKNonEditableSecureTextField;
    auto* after = new QLineEdit;
    // The casts give the list one element type; without them it cannot be deduced from pointers to
    // different classes.
    for (QWidget* w :
         {static_cast<QWidget*>(before), static_cast<QWidget*>(secure), static_cast<QWidget*>(after)})
        layout->addWidget(w);
    secure->setText("1234");
    ASSERT_TRUE(test::showAndExpose(window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "Tab skips the secure value";
    QTest::mouseClick(secure, Qt::LeftButton);
    EXPECT_FALSE(secure->hasFocus());
    secure->setFocus();
    EXPECT_FALSE(secure->hasFocus());
    // A double click in an ordinary line edit selects text; here it must select nothing.
    QTest::mouseDClick(secure, Qt::LeftButton);
    EXPECT_FALSE(secure->hasSelectedText());
    EXPECT_EQ(secure->echoMode(), QLineEdit::Password);
}

TEST(QKTextField, ClicksLandOnTheViewBehind)
{
    PressCounter behind;
    behind.resize(200, 50);
    auto* label = new QKTextField("Status", &behind);
    label->setGeometry(0, 0, 200, 50);
    ASSERT_TRUE(test::showAndExpose(behind));
    QTest::mouseClick(&behind, Qt::LeftButton, {}, QPoint(20, 20));
    // childAt() finds no child although the label covers the point, which is how a widget
    // transparent to the mouse behaves.
    EXPECT_EQ(behind.childAt(20, 20), nullptr) << "the label is not hit";
    EXPECT_EQ(behind.presses, 1);
}
