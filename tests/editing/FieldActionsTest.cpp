/*
 * Exercises the actions on a single field of a shown entry: masking, opening, copying, random
 * values, password review and the context menu. The fixture's show() puts fields into a fresh
 * entry and selects one of them, the command runs through the editor or its field actions, and
 * menuItem() tells how a menu would present it. What counts as allowed depends on the label's
 * mode, the value and whether the editor is in edit mode. Refused actions are expected to beep and
 * to leave value, clipboard and history alone. The review tests talk to a local server, so the
 * requests themselves can be inspected.
 */
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldActions.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/CoreRurureru/CoreRurureruKeys.h"
#include "frameworks/CoreRurureru/QVPasswordBreachCheck.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "tests/frameworks/CoreRurureru/LoopbackHTTPServer.h"
#include "tests/support/TestSupport.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

const QString kSeed = QStringLiteral("JBSWY3DPEHPK3PXP");

// The last argument marks the label as masked and also hides this value at once. The two are
// separate states: tests change the field's own state later while the label keeps its setting.
DMFieldPtr makeField(const QString& name, const QString& mode, const QString& value, bool maskedLabel = false)
{
    auto field = DMField::create(DMType::create(name, mode, maskedLabel), value);
    field->setDisplayedMasked(maskedLabel);
    return field;
}

// Each test gets its own editor and starts from default preferences. The preferences are shared by
// the process, so they are reset on both sides of a test.
class FieldActions : public ::testing::Test {
  protected:
    void SetUp() override
    {
        UserDefaults::resetForTesting();
        editor.view()->resize(600, 400);
        // Counts the beeps, which lets a test assert that a refusal was signalled.
        actions().setBeepHandler([this] { ++beeps; });
    }
    void TearDown() override { UserDefaults::resetForTesting(); }

    QKFieldActions& actions() { return *editor.fieldActions(); }
    // Builds a new entry each time, so nothing from an earlier call remains in the table. Showing
    // all is switched off before the row is selected; a test that wants a mask set by hand has to
    // set it after this call.
    void show(std::initializer_list<DMFieldPtr> fields, int selectedRow = 0)
    {
        auto entry = DMEntry::create();
        entry->setName(QStringLiteral("Shop"));
        for (const DMFieldPtr& field : fields)
            entry->addFieldObject(field);
        editor.setEntry(entry);
        editor.setShowProtectedFields(false);
        editor.fieldsView()->selectRow(selectedRow);
    }
    // Asks the editor as a menu would before opening, without running the command. The result
    // carries the title together with the enabled and hidden states.
    ValidationState menuItem(const QString& command)
    {
        return editor.validateItem({command, ValidatedItem::Kind::MenuItem, {}}, {});
    }
    QString shownValue(int row) { return editor.fieldsView()->cellView(row, 1)->shownText(); }

    // Declared before the editor on purpose: members are built in order and destroyed in reverse,
    // so the temporary home exists for the editor's whole life.
    TemporaryHome home;
    QKEntryViewController editor;
    int beeps = 0;
};

// Showing and hiding are not mirror images. Showing uncovers both fields, while hiding covers the
// password alone, because the user name's label is not a masked one and the mask set by hand is
// not remembered.
TEST_F(FieldActions, ShowingAllUnmasksMaskedLabelsAndHandMaskedFieldsHidingMasksOnlyTheLabels)
{
    const DMFieldPtr password = makeField(QStringLiteral("Password"), DMModePasswordMode, "hunter2", true);
    const DMFieldPtr user = makeField(QStringLiteral("User"), DMModePlainText, "jo");
    show({password, user});
    user->setDisplayedMasked(true); // masked by hand

    EXPECT_EQ(menuItem("toggleAllMaskedFields").title, "Show All Masked Fields");
    editor.toggleAllMaskedFields();
    EXPECT_TRUE(editor.showProtectedFields());
    EXPECT_EQ(shownValue(0), "hunter2");
    EXPECT_EQ(shownValue(1), "jo");
    EXPECT_EQ(menuItem("toggleAllMaskedFields").title, "Hide All Masked Fields");
    EXPECT_EQ(editor.fieldsView()->selectedRow(), 0) << "the selection stays";

    editor.toggleAllMaskedFields();
    EXPECT_FALSE(editor.showProtectedFields());
    EXPECT_TRUE(password->isDisplayedMasked());
    EXPECT_NE(shownValue(0), "hunter2");
    EXPECT_FALSE(user->isDisplayedMasked()) << "a field of an unmasked label is never masked by it";
}

// The show-all state follows from the fields: it is on once no field is masked and goes off when
// one is masked again. It must not change other fields on the way.
TEST_F(FieldActions, UnmaskingTheLastMaskedFieldByHandTurnsShowAllOn)
{
    const DMFieldPtr password = makeField(QStringLiteral("Password"), DMModePasswordMode, "hunter2", true);
    const DMFieldPtr pin = makeField(QStringLiteral("PIN"), DMModePINMode, "1234", true);
    show({password, pin});
    QList<bool> announced;
    // Connected after show(), so the list holds just what the toggles below announce.
    QObject::connect(&editor, &QKEntryViewController::showProtectedFieldsChanged,
                     [&](bool show) { announced << show; });

    EXPECT_EQ(menuItem("toggleMasking").title, "Show Password");
    editor.toggleMasking();
    EXPECT_EQ(shownValue(0), "hunter2");
    EXPECT_FALSE(editor.showProtectedFields()) << "the PIN is still masked";
    EXPECT_EQ(menuItem("toggleMasking").title, "Hide Password");

    editor.fieldsView()->selectRow(1);
    // The PIN was the last hidden field, so this turns the state on, and masking it again turns it
    // off. Three toggles thus give two announcements; the first one changed nothing overall.
    editor.toggleMasking();
    EXPECT_TRUE(editor.showProtectedFields());
    EXPECT_EQ(menuItem("toggleAllMaskedFields").title, "Hide All Masked Fields");
    EXPECT_FALSE(password->isDisplayedMasked()) << "other fields are left alone";

    editor.toggleMasking();
    EXPECT_FALSE(editor.showProtectedFields());
    EXPECT_FALSE(password->isDisplayedMasked());
    EXPECT_EQ(announced, (QList<bool>{true, false})) << "the toolbar's masking item follows";
}

TEST_F(FieldActions, MenuItemsFollowTheFieldAndTheMode)
{
    // A hidden item still has its title checked, since validation sets the title whether or not
    // the item can be used.
    struct Case {
        const char* name;
        DMFieldPtr field;
        bool editing;
        const char* command;
        bool enabled;
        bool hidden;
        QString title; // empty: the item's own
    };
    // The rows come in contrasting pairs. A web address of two blanks counts as empty and cannot
    // be opened. Opening and masking disappear in edit mode, whereas inserting a random value
    // appears there. Reviewing needs a password label with a value in it.
    const Case cases[] = {
        {"web site", makeField("Website", DMModeURLMode, "example.com"), false, "launchField", true, false,
         "Open Website"},
        {"mail", makeField("Email", DMModeEmailMode, "jo@example.com"), false, "launchField", true, false,
         "Compose Email"},
        {"phone", makeField("Phone", DMModePhoneMode, "+44 20"), false, "launchField", true, false,
         "Dial Number"},
        {"blank web site", makeField("Website", DMModeURLMode, "  "), false, "launchField", false, true,
         "Open Website"},
        {"plain text", makeField("User", DMModePlainText, "jo"), false, "launchField", false, true, ""},
        {"open while editing", makeField("Website", DMModeURLMode, "example.com"), true, "launchField", false,
         true, "Open Website"},
        {"mask while editing", makeField("Password", DMModePasswordMode, "pw", true), true, "toggleMasking",
         false, true, "Show Password"},
        {"mask an empty value", makeField("Password", DMModePasswordMode, "", true), false, "toggleMasking",
         false, true, "Show Password"},
        {"random value in view mode", makeField("Password", DMModePasswordMode, "pw"), false,
         "insertRandomValue", false, true, ""},
        {"random value while editing", makeField("Password", DMModePasswordMode, "pw"), true,
         "insertRandomValue", true, false, ""},
        {"review a password", makeField("Password", DMModePasswordMode, "pw"), false, "reviewPassword", true,
         false, ""},
        {"review an empty password", makeField("Password", DMModePasswordMode, ""), false, "reviewPassword",
         false, true, ""},
        {"review a user name", makeField("User", DMModePlainText, "jo"), false, "reviewPassword", false, true,
         ""},
    };
    for (const Case& c : cases) {
        show({c.field});
        if (c.editing)
            editor.startEditing();
        const ValidationState state = menuItem(c.command);
        EXPECT_EQ(state.enabled, c.enabled) << c.name;
        EXPECT_EQ(state.hidden, c.hidden) << c.name;
        EXPECT_EQ(state.title, c.title) << c.name;
        // The editor is shared by all rows, so each one has to leave edit mode before the next
        // entry is shown. For rows that never entered it the call does no harm to the checks.
        editor.stopEditing();
    }
}

TEST_F(FieldActions, OpeningFollowsTheLabelAndDoubleClickCopiesOnlyWhenAsked)
{
    WorkspaceRecorder recorder;
    Pasteboard& clipboard = Pasteboard::general();
    // Marks the clipboard, so that a double click which should not copy can be told from one that
    // does.
    clipboard.setString(QStringLiteral("before"));
    show({makeField("Website", DMModeURLMode, "http://example.org/login"),
          makeField("Phone", DMModePhoneMode, "+1 555 0100"), makeField("User", DMModePlainText, "jo")});

    EXPECT_TRUE(editor.launchField());
    editor.fieldsView()->selectRow(1);
    EXPECT_TRUE(editor.launchField());
    ASSERT_EQ(recorder.opened().size(), 2);
    EXPECT_EQ(recorder.opened().at(0).scheme(), "http") << "a scheme of its own is kept";
    EXPECT_EQ(recorder.opened().at(1), QUrl("tel:+15550100")) << "no spaces";
    editor.fieldsView()->selectRow(2);
    EXPECT_FALSE(editor.launchField()) << "plain text opens nothing";

    // A double click at a row: the table holds the row while its double-click signal runs.
    const auto doubleClick = [&](int row) {
        QWidget* viewport = editor.fieldsView()->viewport();
        const QPoint at =
            editor.fieldsView()->visualRect(editor.fieldsView()->model()->index(row, 0)).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                              Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &event);
        }
    };
    doubleClick(2);
    EXPECT_EQ(clipboard.string(), "before") << "copy on double click is off";
    UserDefaults::standardUserDefaults().setBool(true, QKPreferenceCopyFieldsOnDoubleClickKey);
    // The same row and the same click as before; the preference alone makes the difference.
    doubleClick(2);
    EXPECT_EQ(clipboard.string(), "jo");
    // For a web site opening takes precedence over copying even with the preference on. The count
    // goes from 2 to 3 and the clipboard keeps "jo" from the row before.
    doubleClick(0);
    EXPECT_EQ(recorder.opened().size(), 3) << "a web site opens, copying or not";
    EXPECT_EQ(clipboard.string(), "jo");
}

TEST_F(FieldActions, TwoStepFieldsCopyTheCodeWhenViewedAndTheSecretWhenEdited)
{
    Pasteboard& clipboard = Pasteboard::general();
    show({makeField("Code", DMModeTOTPMode, kSeed), makeField("Code", DMModeTOTPMode, "not base32 !")});

    // What is copied depends on the mode: viewing gives the current code, editing gives the stored
    // secret that is then being worked on.
    ASSERT_TRUE(editor.copySelectedField());
    EXPECT_EQ(clipboard.string(), currentTOTPCode(kSeed));
    EXPECT_TRUE(clipboard.holdsSecret());
    editor.startEditing();
    ASSERT_TRUE(editor.copySelectedField());
    EXPECT_EQ(clipboard.string(), kSeed);
    editor.stopEditing();

    // A secret that gives no code: nothing, not an empty clipboard.
    clipboard.setString(QStringLiteral("before"));
    editor.fieldsView()->selectRow(1);
    // The menu item is disabled, and calling the copy directly is refused as well, so the rule
    // does not depend on the menu alone. The refusal beeps once.
    EXPECT_FALSE(menuItem("copy").enabled);
    EXPECT_FALSE(editor.copySelectedField());
    EXPECT_EQ(clipboard.string(), "before");
    EXPECT_EQ(beeps, 1);
}

TEST_F(FieldActions, ARandomValueIsOneUndoableChangeAndAnEmptyOneChangesNothing)
{
    const DMFieldPtr password = makeField("Password", DMModePasswordMode, "old");
    show({password});
    QString next = QStringLiteral("Zq7!rand0m");
    // The source reads the variable by reference, so changing it later changes what the next
    // insertion receives.
    actions().setPasswordSource([&] { return next; });

    // Edit mode has not begun, so the value must stay and the refusal must beep.
    actions().insertRandomValue();
    EXPECT_EQ(password->value(), "old") << "only while editing";
    EXPECT_EQ(beeps, 1);

    editor.startEditing();
    actions().insertRandomValue();
    EXPECT_EQ(password->value(), "Zq7!rand0m");
    EXPECT_GT(editor.numberOfChangesMade(), 0u);
    // The cell being edited has to show the new value too, or a later commit of its text could
    // write the old one back.
    EXPECT_EQ(editor.fieldsView()->cellView(0, 1)->editedText(), "Zq7!rand0m");
    UndoManager* undo = editor.undoManager();
    EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Update Password");
    undo->undo();
    EXPECT_EQ(password->value(), "old");
    EXPECT_EQ(undo->redoMenuItemTitle(), "Redo Update Password");
    undo->redo();
    EXPECT_EQ(password->value(), "Zq7!rand0m");

    // Settings that give no password leave the value and the history as they were.
    next.clear();
    actions().insertRandomValue();
    EXPECT_EQ(password->value(), "Zq7!rand0m");
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Update Password");
    // One undo reaches "old" directly, which proves that the empty result added no step of its
    // own.
    undo->undo();
    EXPECT_EQ(password->value(), "old");

    // The generator panel's suggestion goes the same way.
    editor.acceptPasswordSuggestion(QStringLiteral("from the panel"));
    EXPECT_EQ(password->value(), "from the panel");
    // An empty suggestion is dropped without a step, so the single undo below goes from "from the
    // panel" back to "old".
    editor.acceptPasswordSuggestion(QString());
    EXPECT_EQ(password->value(), "from the panel");
    undo->undo();
    EXPECT_EQ(password->value(), "old");
    editor.stopEditing();
}

// The undo title normally ends in the label's name. With no name there it falls back to "Field"
// instead of ending in a blank.
TEST_F(FieldActions, ARandomValueUnnamedLabelUndoesAsField)
{
    const DMFieldPtr field = makeField(QString(), DMModePlainText, "x");
    show({field});
    actions().setPasswordSource([] { return QStringLiteral("y"); });
    editor.startEditing();
    actions().insertRandomValue();
    EXPECT_EQ(editor.undoManager()->undoMenuItemTitle(), "Undo Update Field");
    editor.stopEditing();
}

// The review asks once whether to use the breach service; only the hash prefix leaves.
TEST_F(FieldActions, ReviewAsksOnceThenChecksBreachesWithTheHashPrefixOnly)
{
    const QString password = QStringLiteral("P@ssw0rd");
    // The 40 hex digits of the hash are split after the fifth: the first five go into the request
    // and the other 35 are looked for in the answer.
    const QByteArray hash = QVPasswordBreachCheck::sha1Hex(password);
    LoopbackHTTPServer server;
    // The server answers with one line of hash remainder, colon and count, so this password counts
    // as found 3303003 times.
    server.setAnswer({200, hash.mid(5) + ":3303003\r\n", {}});
    actions().setBreachCheck(std::make_shared<QVPasswordBreachCheck>(server.url(QStringLiteral("/range"))));
    show({makeField("Password", DMModePasswordMode, password, true)});
    // Gives an empty text while there is no popup, so it can be polled from the start.
    const auto popupText = [&] {
        return actions().reviewPopup() ? actions().reviewPopup()->text() : QString();
    };

    {
        // Answers the question with its second button. The block limits the script to this one
        // command, and a later alert has to be dealt with by another.
        AlertScript alerts{ModalResponse::FirstButton + 1}; // Cancel
        editor.performCommand(QStringLiteral("reviewPassword"), nullptr);
        ASSERT_EQ(alerts.shown().size(), 1);
        EXPECT_EQ(alerts.shown().first().buttonTitles, (QStringList{"Check for Breaches", "Cancel"}));
        EXPECT_TRUE(alerts.shown().first().showsHelp);
        EXPECT_TRUE(alerts.shown().first().asSheet);
    }
    // The answer is handled later in the event loop, so the test waits for the stored sign that
    // the question was put. Declining has to store that sign but leave the breach check off.
    ASSERT_TRUE(waitUntil(
        [] { return UserDefaults::standardUserDefaults().boolForKey(QVPasswordReviewConfirmUsePromptKey); }));
    EXPECT_FALSE(UserDefaults::standardUserDefaults().boolForKey(QKPreferenceEnablePwnedDetection));
    // Once the popup no longer says it is checking, its text is final. The local warnings must be
    // there without any word about breaches.
    ASSERT_TRUE(waitUntil([&] { return !popupText().contains(QStringLiteral("Checking")); }));
    EXPECT_FALSE(popupText().isEmpty()) << "the weakness warnings";
    EXPECT_FALSE(popupText().contains("breach")) << popupText().toStdString();
    EXPECT_TRUE(server.requests().isEmpty()) << "declined: nothing leaves";

    // Answered once: no second question. The breach check on, the answer comes to the row.
    UserDefaults::standardUserDefaults().setBool(true, QKPreferenceEnablePwnedDetection);
    // Holds no answers and must end up with nothing shown, because the question was settled by the
    // first run.
    AlertScript noAlerts;
    editor.performCommand(QStringLiteral("reviewPassword"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return popupText().contains(QStringLiteral("3303003")); }));
    EXPECT_TRUE(noAlerts.shown().isEmpty());
    ASSERT_EQ(server.paths().size(), 1);
    // The path ends in five digits of the hash and nothing more.
    EXPECT_EQ(server.paths().first(), "/range/" + hash.left(5));
    // Eight digits from just after the prefix are enough to notice the rest of the hash anywhere
    // in the request. The password in clear is looked for as well.
    EXPECT_FALSE(server.requests().first().contains(hash.mid(5, 8)));
    EXPECT_FALSE(server.requests().first().contains(password.toUtf8()));
    EXPECT_EQ(actions().reviewPopup()->accessibleName(), "Password review and warnings");
}

// The other answer to the question: accepting stores the preference and goes straight on to the
// check, without a second command from the user.
TEST_F(FieldActions, ReviewPromptAcceptedTurnsTheBreachCheckOn)
{
    LoopbackHTTPServer server;
    // The line in the answer belongs to some other hash with the same prefix length, so an answer
    // that has entries must still be reported as not found.
    server.setAnswer({200, "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n", {}});
    actions().setBreachCheck(std::make_shared<QVPasswordBreachCheck>(server.url(QStringLiteral("/range"))));
    show({makeField("Password", DMModePasswordMode, "correct horse battery staple", true)});
    AlertScript alerts{ModalResponse::FirstButton};
    editor.performCommand(QStringLiteral("reviewPassword"), nullptr);
    ASSERT_TRUE(waitUntil(
        [] { return UserDefaults::standardUserDefaults().boolForKey(QKPreferenceEnablePwnedDetection); }));
    ASSERT_TRUE(waitUntil(
        [&] { return actions().reviewPopup() && actions().reviewPopup()->text().contains("not found"); }));
    // Accepting leads to one request, not one for the answer and another for the review.
    EXPECT_EQ(server.requests().size(), 1);
}

// The field table's context menu acts on the row right-clicked, not the selected one.
TEST_F(FieldActions, TheContextMenuActsOnTheClickedRow)
{
    const DMFieldPtr password = makeField("Password", DMModePasswordMode, "hunter2", true);
    // Row 0 is selected and row 1 will be clicked, so a menu that used the old selection would
    // copy "jo" and be caught.
    show({makeField("User", DMModePlainText, "jo"), password}, 0);
    editor.view()->show();
    QMenu* menu = actions().contextMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(editor.fieldsView()->menu(), menu);

    QStringList shown;
    // An open menu runs its own event loop and holds up the sender until it closes. The inspection
    // is therefore queued before the click is sent and runs while the menu is up.
    QTimer::singleShot(0, menu, [&] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible())
                shown << action->text();
        if (!QDir(artifactDirectory()).exists())
            QDir().mkpath(artifactDirectory());
        // Keeps a picture of the open menu among the test artifacts; no check depends on it.
        menu->grab().save(artifactDirectory() + QStringLiteral("/field-context-menu.png"));
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("copy"))
                action->trigger();
        // Without this the menu would stay open and sendEvent() below would not return.
        menu->close();
    });
    // The position is taken from the row's rectangle in viewport coordinates, so it stays right
    // whatever the row height or font.
    const QRect row = editor.fieldsView()->visualRect(editor.fieldsView()->model()->index(1, 1));
    QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(),
                            editor.fieldsView()->viewport()->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(editor.fieldsView()->viewport(), &event);

    // Opening and inserting a random value are missing from the list: a password label has nothing
    // to open, and the editor is still in view mode.
    EXPECT_EQ(shown, (QStringList{"Copy", "Show Password", "Magnify", "Review Password"}));
    EXPECT_EQ(Pasteboard::general().string(), "hunter2");
    EXPECT_EQ(editor.fieldsView()->selectedRow(), 1) << "the right-clicked row becomes the selection";

    // In edit mode the value's text takes the click; it opens the field's menu all the same.
    editor.startEditing();
    actions().setPasswordSource([] { return QStringLiteral("Zq7!rand0m"); });
    QKFieldCellView* cell = editor.fieldsView()->cellView(1, 1);
    // The new cells are placed in their rows by the table's next layout.
    ASSERT_TRUE(waitUntil([&] { return cell->geometry().top() > 0; }));
    // The trigger is conditional on the item being enabled, so a wrongly disabled item shows up
    // below as an unchanged password. Closing comes last here too, to let the click return.
    QTimer::singleShot(0, menu, [&] {
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("insertRandomValue") && action->isEnabled())
                action->trigger();
        menu->close();
    });
    QWidget* text = cell->textField()->viewport();
    // The click is sent to the text's own viewport, in its own coordinates, because there the text
    // widget receives the event before the table does.
    QContextMenuEvent onText(QContextMenuEvent::Mouse, QPoint(4, 4), text->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(text, &onText);
    // The new value proves that the click in the text opened the same menu and that its action
    // reached row 1.
    EXPECT_EQ(password->value(), "Zq7!rand0m");
    EXPECT_EQ(editor.entry()->fields().at(0)->value(), "jo") << "the row clicked, not the one selected";
    editor.stopEditing();
}

} // namespace
} // namespace rr::test
