// The value editor's suggestions: typed, previewed in grey, taken with Return, Tab or a click,
// dropped with Escape or by leaving; the lists of action fields and passwords; and that no
// suggestion ever shows a secret. A real vault serves the values, a loopback server the breach
// range, and the editor's timers are driven by hand.
#include "editing/QKAutoCompleteTableViewController.h"
#include "editing/QKAutoCompleteTextView.h"
#include "editing/QKAutoCompleteWindowController.h"
#include "editing/QKFieldValueCellView.h"
#include "frameworks/CoreRurureru/QVAutoCompleteSuggestionLoader.h"
#include "frameworks/CoreRurureru/QVPasswordBreachCheck.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "platform/foundation/SingleShotTimer.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/frameworks/CoreRurureru/LoopbackHTTPServer.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QApplication>
#include <QFrame>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The tests that look for a breach use this value, and the expected request path and the server's
// answers are derived from its hash. Changing it means changing the suffix and the range 21BD1 as
// well. The hash has 40 hex digits: 5 for the range and 35 for the suffix.
const QString kPassword = QStringLiteral("P@ssw0rd");
// SHA-1 of kPassword: the range 21BD1 holds it.
const QByteArray kHashSuffix = "2DC183F740EE76F27B78EB39C8AD972A757";
// Generous: a sanitizer build on a machine shared with other builds.
constexpr int kPatienceMs = 30000;

// Each test gets its own vault, loopback server and window. Typing goes through real key events,
// the editor's delays move only by advance(), and answers from the loader are waited for in real
// time. A test therefore alternates between moving the timers and waiting for the list.
class AutoCompleteTest : public ::testing::Test {
  protected:
    // The two extra types are saved before any editor is made, because makeEditor finds a field's
    // type by its label.
    AutoCompleteTest()
    {
        const DMCategoryPtr category = DMCategory::create(QStringLiteral("Personal"));
        category->save();
        DMType::create(QStringLiteral("Secret Word"), DMModePlainText, true)->save();
        DMType::create(QStringLiteral("Login Action"), DMModeFetchlingActionMode, false)->save();
        // The password, the secret word, the PIN and the note all start with "al", as the
        // usernames do. Typing "al" would match every one of them if a secret label were searched,
        // which is what the test on secrets relies on.
        vault.addEntry(QStringLiteral("Mail"), category,
                       {{QStringLiteral("Username"), QStringLiteral("alice")},
                        {QStringLiteral("Password"), QStringLiteral("alice-password")},
                        {QStringLiteral("Secret Word"), QStringLiteral("alpine-secret")},
                        {QStringLiteral("PIN"), QStringLiteral("al1234")},
                        {QStringLiteral("Note"), QStringLiteral("always lock the door")}});
        // "alice" is stored here a second time, so a list for "al" must merge the two and show
        // alice and alicia. "bob" does not fit the prefix.
        vault.addEntry(QStringLiteral("Shop"), category,
                       {{QStringLiteral("Username"), QStringLiteral("alice")},
                        {QStringLiteral("Username"), QStringLiteral("alicia")},
                        {QStringLiteral("Username"), QStringLiteral("bob")}});
        // The setting lives outside the fixture, so it is put back to off for each test. Those
        // that need the breach check turn it on before making their editor.
        UserDefaults::standardUserDefaults().setBool(false, QKAutoCompleteTextView::enablePwnedDetectionKey);
        window.resize(700, 500);
        window.show();
    }

    // An editor in the window for a field of that label, typing.
    QKAutoCompleteTextView* makeEditor(const QString& label, const QString& value = {})
    {
        auto* editor = new QKAutoCompleteTextView(&window);
        // The list's position is checked against these numbers: a top of 40 and a height of 24 put
        // it at 64.
        editor->setGeometry(20, 40, 300, 24);
        editor->setEditable(true);
        editor->setField(DMField::create(DMType::typeWithName(label), value));
        editor->setPlainText(value);
        // Setting the text leaves the caret at the start, and keys typed there would land before
        // the value.
        editor->moveCursor(QTextCursor::End);
        // The breach check is pointed at the loopback server, so the tests can read which paths
        // were asked for.
        editor->setSuggestionLoader(std::make_unique<QVAutoCompleteSuggestionLoader>(
            vault.manager, std::make_shared<QVPasswordBreachCheck>(server.url(QStringLiteral("/range")))));
        // The editor owns the timers it asks for, and the fixture keeps plain pointers to drive
        // them. Those pointers are good only as long as the editor lives.
        editor->setTimerFactory([this] {
            auto timer = std::make_unique<ManualSingleShotTimer>();
            timers.append(timer.get());
            return timer;
        });
        editor->show();
        return editor;
    }

    // Moves all recorded timers by the same time, so delays measured from the same key press add
    // up over several calls.
    void advance(int ms)
    {
        for (ManualSingleShotTimer* timer : timers)
            timer->advance(ms);
    }

    // Typing, the request's wait and the list shown.
    void typeAndWaitForList(QKAutoCompleteTextView* editor, const QString& text)
    {
        QTest::keyClicks(editor, text);
        // The delay is passed by hand, but the values come from the loader afterwards, so showing
        // the list still needs a real wait. A failed ASSERT in this helper returns to the test and
        // does not end it.
        advance(QKAutoCompleteTextView::kRequestDelayMs);
        ASSERT_TRUE(waitUntil([&] { return editor->isSuggestionWindowVisible(); }, kPatienceMs))
            << text.toStdString();
    }

    // Deleting the editor deletes its timers too, so the pointers must go before the next
    // advance(). The whole list is cleared, so use this with a single editor alive.
    void destroy(QKAutoCompleteTextView* editor)
    {
        delete editor;
        timers.clear();
    }

    // Goes through the window controller without a null check. Call it once a list has been shown;
    // rows() makes that check itself.
    static QKAutoCompleteTableViewController* list(QKAutoCompleteTextView* editor)
    {
        return editor->autoCompleteWindowController()->tableViewController();
    }

    // Headings and messages count as rows here, not just suggestions. Without a controller the
    // result is empty, so the waits below can poll with value(1), which gives an empty string
    // while the row is missing.
    static QStringList rows(QKAutoCompleteTextView* editor)
    {
        QStringList texts;
        if (!editor->autoCompleteWindowController())
            return texts;
        for (int row = 0; row < list(editor)->numberOfRows(); ++row)
            texts.append(list(editor)->rowText(row));
        return texts;
    }

    // The order matters at the end of a test. Members are destroyed in reverse, so the window
    // takes its child editors down while the server and the vault their loaders use still exist.
    TestVault vault;
    LoopbackHTTPServer server;
    QWidget window;
    QList<ManualSingleShotTimer*> timers;
};

TEST_F(AutoCompleteTest, TypingShowsTheLabelsValuesInGreyAndReturnOrTabTakesThem)
{
    // A fresh editor is used for each key, since taking a suggestion changes the text and closes
    // the list.
    for (const int key : {Qt::Key_Return, Qt::Key_Tab}) {
        QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Username"));
        QSignalSpy ended(editor, &QKFieldTextField::returnPressed);
        // Capital letters show that matching ignores case: "AL" still finds alice and alicia.
        QTest::keyClicks(editor, QStringLiteral("A"));
        advance(100);
        QTest::keyClicks(editor, QStringLiteral("L"));
        advance(100);
        // 200 ms have passed since A but 100 since L. Without a restart the request could already
        // be out, so events are processed to let an answer in before the check. Another 100 ms,
        // 200 after L, brings the list.
        QCoreApplication::processEvents();
        EXPECT_FALSE(editor->isSuggestionWindowVisible()) << "typing restarts the wait";
        advance(100);
        ASSERT_TRUE(waitUntil([&] { return editor->isSuggestionWindowVisible(); }, kPatienceMs));

        EXPECT_EQ(rows(editor), (QStringList{QStringLiteral("alice"), QStringLiteral("alicia")}));
        EXPECT_EQ(list(editor)->selectedRow(), 0);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("AL")) << "a preview is not typed text";
        EXPECT_EQ(editor->suggestionSuffix(), QStringLiteral("ice"));
        // The preview keeps the typed capitals and adds the grey rest, "AL" plus "ice". Taking it
        // below replaces the whole text with the stored "alice" and not with "ALice".
        EXPECT_EQ(editor->shownText(), QStringLiteral("ALice"));
        const QRect frame = editor->autoCompleteWindowController()->window()->geometry();
        EXPECT_EQ(frame.topLeft(), QPoint(20, 64)) << "the list hangs under the field";
        // The focus has to stay in the editor, or the next key would go to the list instead of the
        // text.
        EXPECT_FALSE(editor->autoCompleteWindowController()->window()->hasFocus());

        QTest::keyClick(editor, Qt::Key(key));
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("alice")) << "the value as stored is taken";
        EXPECT_TRUE(editor->suggestionSuffix().isEmpty());
        EXPECT_FALSE(editor->isSuggestionWindowVisible());
        // Both keys take the value, but just Return reports the end of editing through
        // returnPressed.
        EXPECT_EQ(ended.size(), key == Qt::Key_Return ? 1 : 0);
        destroy(editor);
    }
}

TEST_F(AutoCompleteTest, ArrowKeysMoveInTheListWithoutWrappingAndClickTakesARow)
{
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Username"));
    typeAndWaitForList(editor, QStringLiteral("al"));
    QTest::keyClick(editor, Qt::Key_Up);
    // The first suggestion is selected when the list appears, so Up has nowhere to go and must not
    // jump to the last row.
    EXPECT_EQ(list(editor)->selectedRow(), 0) << "Up on the first row";
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(list(editor)->selectedRow(), 1);
    EXPECT_EQ(editor->shownText(), QStringLiteral("alicia"));
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(list(editor)->selectedRow(), 1) << "Down on the last row";
    QTest::keyClick(editor, Qt::Key_Up);
    EXPECT_EQ(editor->shownText(), QStringLiteral("alice"));
    // Moving through the rows changes the preview alone. The text is still what was typed until a
    // row is taken.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("al"));

    QSignalSpy ended(editor, &QKFieldTextField::returnPressed);
    QListWidget* table = list(editor)->presentedTableView();
    // Item rectangles are in the table's viewport, so the click is sent there. It takes row 1
    // although row 0 is the selected one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(1)).center());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("alicia"));
    EXPECT_EQ(ended.size(), 1) << "a click ends the editing";
    EXPECT_FALSE(editor->isSuggestionWindowVisible());
}

// The editor is placed inside a cell, so that moving or hiding the parent gives the editor itself
// no move or hide of its own position. The list has to follow the cell as well.
TEST_F(AutoCompleteTest, TheListFollowsTheFieldWhenItsCellMoves)
{
    auto* cell = new QWidget(&window);
    cell->setGeometry(0, 0, 400, 30);
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Username"));
    // Changing the parent hides a widget in Qt, which is why the editor is shown again below,
    // after its cell.
    editor->setParent(cell);
    editor->setGeometry(10, 0, 300, 24);
    cell->show();
    editor->show();
    typeAndWaitForList(editor, QStringLiteral("al"));
    QFrame* list = editor->autoCompleteWindowController()->window();
    // The list is placed in the window's coordinates: 10 across and 0 + 24 down. Once the cell has
    // moved by 100 the same sum gives 124, checked without processing events in between.
    EXPECT_EQ(list->geometry().topLeft(), QPoint(10, 24));
    cell->move(0, 100); // the table scrolled
    EXPECT_EQ(list->geometry().topLeft(), QPoint(10, 124));
    cell->hide();
    EXPECT_FALSE(editor->isSuggestionWindowVisible());
}

TEST_F(AutoCompleteTest, EscapeAndLeavingDropTheSuggestionAndKeepWhatWasTyped)
{
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Username"));
    QSignalSpy escaped(editor, &QKFieldTextField::escapePressed);
    QSignalSpy left(editor, &QKFieldTextField::editingLeft);
    typeAndWaitForList(editor, QStringLiteral("al"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(editor->shownText(), QStringLiteral("al"));
    EXPECT_FALSE(editor->isSuggestionWindowVisible());
    EXPECT_EQ(escaped.size(), 0) << "the first Escape only drops the suggestion";
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(escaped.size(), 1) << "the next one cancels the row's typing";

    // The list was dropped, so the text is changed to "a" and back to "al". That is new typing and
    // brings the suggestion again.
    QTest::keyClick(editor, Qt::Key_Backspace);
    typeAndWaitForList(editor, QStringLiteral("l"));
    ASSERT_EQ(editor->suggestionSuffix(), QStringLiteral("ice"));
    // The focus event is sent directly, so the test does not depend on which window the platform
    // has made active.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(editor, &focusOut);
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("al")) << "the field keeps only what was typed";
    EXPECT_TRUE(editor->suggestionSuffix().isEmpty());
    EXPECT_FALSE(editor->isSuggestionWindowVisible());
}

// The cell makes its own editor, so this covers how it hands over the field and the loader, which
// makeEditor does by hand in the other tests.
TEST_F(AutoCompleteTest, AValueCellSuggestsForItsFieldAndItsCancelledTypingAsksForNothing)
{
    QKFieldValueCellView cell(&window);
    cell.setGeometry(20, 40, 300, 24);
    cell.setObjectValue(DMField::create(DMType::typeWithName(QStringLiteral("Password")), kPassword));
    cell.setIsEditing(true);
    cell.show();
    auto* editor = qobject_cast<QKAutoCompleteTextView*>(cell.textField());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->field() && editor->field()->isPassword());
    // The timers are replaced before the first key, as the waits are moved by hand here too.
    editor->setTimerFactory([this] {
        auto timer = std::make_unique<ManualSingleShotTimer>();
        timers.append(timer.get());
        return timer;
    });
    editor->moveCursor(QTextCursor::End);
    typeAndWaitForList(editor, QStringLiteral("x"));

    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->isSuggestionWindowVisible());
    EXPECT_EQ(cell.editedText(), kPassword + QStringLiteral("x")) << "the first Escape keeps the typing";
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(cell.editedText(), kPassword) << "the second one cancels it";
    // Long enough for both the pause after typing and a request's wait. Putting the old value back
    // changes the text, and that change must not start either of them.
    advance(QKAutoCompleteTextView::kPwnedWarningsDelayMs + QKAutoCompleteTextView::kRequestDelayMs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->isSuggestionWindowVisible()) << "the value put back is no typing";
}

TEST_F(AutoCompleteTest, TypingOnAfterAPreviewThatReplacesTheTextKeepsTheTypedText)
{
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Username"));
    QTest::keyClicks(editor, QStringLiteral("xy"));
    // The selection is reported directly to the editor, because no stored username starts with
    // "xy". "bob" does not continue the typed text, so it replaces the shown text instead of
    // adding a grey suffix.
    editor->suggestionSelectionChanged(QStringLiteral("bob"), false);
    ASSERT_TRUE(editor->suggestionReplacesText());
    EXPECT_EQ(editor->shownText(), QStringLiteral("bob"));
    QTest::keyClicks(editor, QStringLiteral("z"));
    // The key goes to the typed "xy", giving "xyz". Had the preview become real text, the result
    // would be "bobz".
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("xyz"));
    EXPECT_EQ(editor->shownText(), QStringLiteral("xyz"));
}

TEST_F(AutoCompleteTest, DeletingHidesTheListOfAnOrdinaryField)
{
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Username"));
    typeAndWaitForList(editor, QStringLiteral("ali"));
    // The shown text is "alice", with "ce" in grey. Backspace removes the typed "i" and not the
    // grey "e".
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("al")) << "the grey rest is no text to delete";
    EXPECT_FALSE(editor->isSuggestionWindowVisible());
    // The wait is passed in full, so a request started by the deletion would have had its chance
    // to show the list.
    advance(QKAutoCompleteTextView::kRequestDelayMs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->isSuggestionWindowVisible()) << "no request is left to show it again";
}

// Each label is tried with the prefix that all four stored secrets share. The whole display is
// then searched for them, the rows as well as the preview in the field.
TEST_F(AutoCompleteTest, NoSuggestionEverShowsASecret)
{
    const QStringList secrets{QStringLiteral("alice-password"), QStringLiteral("alpine-secret"),
                              QStringLiteral("al1234"), QStringLiteral("always lock the door")};
    UserDefaults::standardUserDefaults().setBool(true, QKAutoCompleteTextView::enablePwnedDetectionKey);
    // The answer holds one suffix that the typed "al" is not expected to match, so the password
    // list settles on its "not found" row.
    server.setAnswer({200, "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n", {}});
    for (const char* label : {"Password", "Secret Word", "PIN", "2-Step Code", "Note", "Username"}) {
        QKAutoCompleteTextView* editor = makeEditor(QString::fromLatin1(label));
        QTest::keyClicks(editor, QStringLiteral("al"));
        // The pause and the request's wait are both passed, so a list that comes late is included
        // in the search.
        advance(QKAutoCompleteTextView::kPwnedWarningsDelayMs);
        advance(QKAutoCompleteTextView::kRequestDelayMs);
        QCoreApplication::processEvents();
        // Secret labels ask for nothing; the others are waited for until they show what they have.
        if (editor->field()->isPassword()) {
            EXPECT_TRUE(waitUntil([&] { return rows(editor).value(1).contains(QStringLiteral("not found")); },
                                  kPatienceMs));
        }
        // The two rows expected for Username are alice and alicia. Without this wait the search
        // below could pass on a list that has not arrived.
        if (editor->field()->supportsAutoComplete()) {
            EXPECT_TRUE(waitUntil([&] { return rows(editor).size() == 2; }, kPatienceMs));
        }
        const QString shown = rows(editor).join(QLatin1Char('\n')) + editor->shownText();
        for (const QString& secret : secrets)
            EXPECT_FALSE(shown.contains(secret)) << label << ": " << shown.toStdString();
        destroy(editor);
    }
}

// An action field asks for its list when it gets the focus, without a key being typed. The fixture
// stores no action, so the loader adds nothing and the presets stand alone.
TEST_F(AutoCompleteTest, AnActionFieldOffersTheNinePresetsOnFocus)
{
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Login Action"));
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(editor, &focusIn);
    advance(QKAutoCompleteTextView::kRequestDelayMs);
    ASSERT_TRUE(waitUntil([&] { return editor->isSuggestionWindowVisible(); }, kPatienceMs));
    const QStringList presets{
        QStringLiteral("Username & Password"),
        QStringLiteral("Email & Password"),
        QStringLiteral("Page 1: Username, Page 2: Password"),
        QStringLiteral("Page 1: Email, Page 2: Password"),
        QStringLiteral("Page 1: Password, Page 2: 2-Step Code"),
        QStringLiteral("Page 1: Username & Password, Page 2: 2-Step Code"),
        QStringLiteral("Page 1: Email & Password, Page2: 2-Step Code"),
        QStringLiteral("Page 1: Username, Page 2: Password, Page 3: 2-Step Code"),
        QStringLiteral("Page 1: Email, Page 2: Password, Page 3: 2-Step Code"),
    };
    EXPECT_EQ(rows(editor), presets);
    EXPECT_EQ(list(editor)->selectedRow(), -1) << "nothing of the loader's: nothing selected";
    // Wider than the editor, which is 300: the list is not held to the width of its field.
    EXPECT_GE(editor->autoCompleteWindowController()->window()->width(), 315);

    // With nothing selected, Down goes from -1 to the first row. A preset's row text is a title,
    // and both the preview and the taken value are the command behind it.
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(editor->shownText(), QStringLiteral("#[username]<tab>#[password]<enter>"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("#[username]<tab>#[password]<enter>"));
}

TEST_F(AutoCompleteTest, AStoredActionComesFirstAndSelectedAndNoValueTakesAPresetsText)
{
    const DMCategoryPtr category = DMCategory::create(QStringLiteral("Work"));
    category->save();
    // A stored action named like a preset row must not take that preset's text.
    vault.addEntry(QStringLiteral("Intranet"), category,
                   {{QStringLiteral("Login Action"), QStringLiteral("Email & Password")}});
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Login Action"));
    QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
    // The second display must again have ten rows, the stored action and nine presets. Rows left
    // over from the first would raise the count.
    for (int display = 0; display < 2; ++display) {
        // Hidden first, so that the wait is for this display.
        editor->cancelSuggestion();
        QApplication::sendEvent(editor, &focusIn);
        advance(QKAutoCompleteTextView::kRequestDelayMs);
        ASSERT_TRUE(waitUntil([&] { return editor->isSuggestionWindowVisible(); }, kPatienceMs));
        ASSERT_EQ(rows(editor).size(), 10);
    }
    EXPECT_EQ(rows(editor).first(), QStringLiteral("Email & Password"));
    EXPECT_EQ(list(editor)->selectedRow(), 0);
    EXPECT_EQ(editor->shownText(), QStringLiteral("Email & Password"));
    // Row 0 is the stored value and the presets follow, so row 2 is the preset with the same
    // title. Its value must come from its place in the list: a lookup by title would confuse it
    // with row 0, which stands for its own text.
    EXPECT_EQ(list(editor)->completionResultValue(2), QStringLiteral("#[email]<tab>#[password]<enter>"));
}

TEST_F(AutoCompleteTest, APasswordListsWarningsThenTheBreachAnswerAfterAPause)
{
    UserDefaults::standardUserDefaults().setBool(true, QKAutoCompleteTextView::enablePwnedDetectionKey);
    // The range answer has one suffix and count to a line. The password's own suffix comes second,
    // so the answer has to be searched and not just its first line read.
    server.setAnswer({200, "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n" + kHashSuffix + ":3303003\r\n", {}});
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Password"));
    typeAndWaitForList(editor, kPassword);
    QStringList shown = rows(editor);
    // Two headings, the status row and at least one warning. How many warnings follow is left
    // open.
    ASSERT_GE(shown.size(), 4);
    EXPECT_EQ(shown.mid(0, 3), (QStringList{QStringLiteral("Password Review"), QStringLiteral("Typing..."),
                                            QStringLiteral("Password Warnings")}));
    EXPECT_TRUE(list(editor)->isGroupRow(0));
    EXPECT_FALSE(list(editor)->isGroupRow(1));
    EXPECT_TRUE(list(editor)->isGroupRow(2));
    EXPECT_EQ(list(editor)->selectedRow(), -1);

    // The caret is moved off the end so that Down has somewhere to take it, and End puts it back.
    // The list's selection stays at -1 throughout.
    QTest::keyClick(editor, Qt::Key_Left);
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(list(editor)->selectedRow(), -1) << "Down moves the caret in a password";
    QTest::keyClick(editor, Qt::Key_End);

    // The delays count from the last key. kRequestDelayMs has already passed while waiting for the
    // list, so the difference brings the total to kPwnedLoadingDelayMs.
    advance(QKAutoCompleteTextView::kPwnedLoadingDelayMs - QKAutoCompleteTextView::kRequestDelayMs);
    EXPECT_EQ(rows(editor).value(1), QStringLiteral("Loading..."));
    EXPECT_TRUE(server.requests().isEmpty()) << "no breach check while typing";
    // Brings the total to kPwnedWarningsDelayMs, the end of the pause. The request's own wait is
    // then passed in a separate step.
    advance(QKAutoCompleteTextView::kPwnedWarningsDelayMs - QKAutoCompleteTextView::kPwnedLoadingDelayMs);
    advance(QKAutoCompleteTextView::kRequestDelayMs);
    ASSERT_TRUE(
        waitUntil([&] { return rows(editor).value(1).contains(QStringLiteral("3303003")); }, kPatienceMs))
        << rows(editor).join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(list(editor)->presentedTableView()->item(1)->icon().isNull())
        << "the answer shows its image";
    // The path ends in the first five digits of the hash, and a single request was made in spite
    // of the several delays.
    EXPECT_EQ(server.paths(), QList<QByteArray>{"/range/21BD1"}) << "only the prefix leaves the machine";

    QListWidget* table = list(editor)->presentedTableView();
    // Row 3 is the first warning, below its heading. Clicking it must leave the password as typed.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(3)).center());
    EXPECT_EQ(editor->toPlainText(), kPassword) << "a warning is nothing to take";
}

TEST_F(AutoCompleteTest, ReviewModeChecksAStoredPasswordAtOnceAndGoesWhenLeft)
{
    UserDefaults::standardUserDefaults().setBool(true, QKAutoCompleteTextView::enablePwnedDetectionKey);
    server.setAnswer({200, kHashSuffix + ":12\r\n", {}});
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Password"), kPassword);
    // With instant completion the test passes just the request's wait. The longer pause that
    // follows typing is not needed for a value that is already stored.
    editor->setInstantCompletion(true);
    editor->triggerAutoCompleteWithPwnedTimerForText(kPassword);
    advance(QKAutoCompleteTextView::kRequestDelayMs);
    ASSERT_TRUE(
        waitUntil([&] { return rows(editor).value(1).contains(QStringLiteral("12 times")); }, kPatienceMs))
        << rows(editor).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(server.paths(), QList<QByteArray>{"/range/21BD1"});

    QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(editor, &focusOut);
    // Unlike an ordinary editor, which drops its list when left, the one in review mode hides
    // itself too.
    EXPECT_TRUE(editor->isHidden());
    EXPECT_FALSE(editor->isSuggestionWindowVisible());
}

// The fixture has turned the breach check off, so the review heading and its status row are
// missing, and the warnings heading comes first.
TEST_F(AutoCompleteTest, WithoutTheBreachCheckAPasswordShowsOnlyItsWarnings)
{
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Password"));
    typeAndWaitForList(editor, QStringLiteral("Zq8#vLp2!rT9wXy4"));
    EXPECT_EQ(rows(editor),
              (QStringList{QStringLiteral("Password Warnings"), QStringLiteral("No weakness warnings")}));
    advance(QKAutoCompleteTextView::kPwnedWarningsDelayMs + QKAutoCompleteTextView::kRequestDelayMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(editor).size(), 2) << "the breach timers show nothing";
    EXPECT_TRUE(server.requests().isEmpty());

    // The text has 16 characters, so 13 deletions leave "Zq8". That is weak enough for at least
    // two warnings below the heading, which makes more than two rows. An ordinary field would hide
    // its list on deleting.
    for (int key = 0; key < 13; ++key)
        QTest::keyClick(editor, Qt::Key_Backspace);
    advance(QKAutoCompleteTextView::kRequestDelayMs);
    EXPECT_TRUE(waitUntil([&] { return rows(editor).size() > 2; }, kPatienceMs))
        << "deleting in a password updates its warnings: "
        << rows(editor).join(QLatin1Char('|')).toStdString();
}

// The stored value is 302 characters long. It starts with "al", so it is among the suggestions and
// the list has to stop growing at its limit instead of fitting the text.
TEST_F(AutoCompleteTest, AVeryLongSuggestionKeepsTheListAtMost600Wide)
{
    const DMCategoryPtr category = DMCategory::create(QStringLiteral("Long"));
    category->save();
    vault.addEntry(QStringLiteral("Long"), category,
                   {{QStringLiteral("Username"), QStringLiteral("al") + QString(300, QLatin1Char('x'))}});
    QKAutoCompleteTextView* editor = makeEditor(QStringLiteral("Username"));
    typeAndWaitForList(editor, QStringLiteral("al"));
    EXPECT_LE(editor->autoCompleteWindowController()->window()->width(), 600);
}

} // namespace
} // namespace rr::test
