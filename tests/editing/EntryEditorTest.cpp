// Edit mode of the entry editor without a vault: its reports to the window, its undo history
// and what it counts.
#include "editing/IconSelectorViewController.h"
#include "editing/QKAutoCompleteTextView.h"
#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKEditorPreferenceKeys.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldCellView.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/ValidationState.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Keeps the two reports in separate counters, so a test can tell an end of edit mode that saved
// the entry from one that had nothing to save. The counts run on over the whole test and are not
// reset between steps.
struct CountingDelegate : QKEditingViewControllerDelegate {
    void editingViewControllerDidFinishSavingEntry(ViewController*, const DMEntryPtr&) override
    {
        ++finished;
    }
    void editingViewControllerDidUpdateEntry(ViewController*, const DMEntryPtr&) override { ++updated; }
    bool checkIfApplyingLargeChangeset() const override { return false; }
    int finished = 0;
    int updated = 0;
};

// A stored entry (as far as the editor can tell) of one field.
DMEntryPtr storedEntry(const QString& name)
{
    auto entry = DMEntry::create();
    entry->setName(name);
    entry->addFieldObject(DMField::create(DMType::create(QStringLiteral("Label"), DMModePlainText, false),
                                          QStringLiteral("value")));
    // Clearing this mark is what makes the entry look stored to the editor; no vault takes part.
    entry->setNewRecord(false);
    return entry;
}

// Appends to the name and commits it the way a user would. End drops the selection first, because
// otherwise the first typed letter would replace the whole name; Return then commits. With the
// name "Shop" and the text " 2" the entry ends up as "Shop 2".
void typeName(QKEntryViewController& editor, const QString& text)
{
    QTest::keyClick(editor.nameField(), Qt::Key_End); // the name comes selected
    QTest::keyClicks(editor.nameField(), text);
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
}

// Narrow and wide letters take the same room (the font database's fixed-pitch flag is not
// reliable for every installed monospace font).
bool monospaced(const QFont& font)
{
    const QFontMetrics metrics(font);
    // Four letters of each kind are measured, so a small difference per letter adds up and cannot
    // pass for equal widths.
    return metrics.horizontalAdvance(QStringLiteral("iiii")) ==
           metrics.horizontalAdvance(QStringLiteral("WWWW"));
}

// The delegate's finished count must rise by one for each way of leaving edit mode, giving 1, 2
// and 3, while updated stays at 0 because the entry is never changed.
TEST(EntryEditor, EveryEndOfEditModeReportsOnceAndAnUnchangedEntryIsNotSaved)
{
    CountingDelegate delegate;
    QKEntryViewController editor;
    editor.view();
    editor.setEditingDelegate(&delegate);
    editor.setEntry(storedEntry(QStringLiteral("Shop")));

    // Stopping without a start is still reported, so a window waiting for the report is not left
    // hanging.
    editor.stopEditing();
    EXPECT_EQ(delegate.finished, 1) << "outside edit mode";
    editor.startEditing();
    editor.stopEditing();
    EXPECT_EQ(delegate.finished, 2) << "without a change";
    editor.startEditing();
    // This path goes round stopEditing(), yet the report has to come exactly once here too.
    editor.setIsEditing(false);
    EXPECT_EQ(delegate.finished, 3) << "edit mode switched off alone";
    EXPECT_EQ(delegate.updated, 0);
}

// One name change is carried through undo and redo, and then the shown entry is replaced. The
// entry and the name field are checked, since undo has to bring both back.
TEST(EntryEditor, TheUndoHistoryBelongsToTheShownEntryAndTheEditPeriod)
{
    QKEntryViewController editor;
    editor.view();
    const DMEntryPtr shop = storedEntry(QStringLiteral("Shop"));
    editor.setEntry(shop);
    editor.startEditing();
    typeName(editor, QStringLiteral(" 2"));
    EXPECT_EQ(shop->name(), QStringLiteral("Shop 2"));
    EXPECT_EQ(editor.undoManager()->undoActionName(), QStringLiteral("Change Name"));
    EXPECT_GT(editor.numberOfChangesMade(), 0u);

    // The same entry object is set again, as a refresh might do. The editor has to recognise it
    // and keep the history, or the undo below would have nothing to take back.
    editor.setEntry(shop);
    EXPECT_TRUE(editor.undoManager()->canUndo()) << "showing the shown entry again keeps its history";
    editor.undoManager()->undo();
    EXPECT_EQ(shop->name(), QStringLiteral("Shop"));
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Shop"));
    EXPECT_EQ(editor.undoManager()->redoActionName(), QStringLiteral("Change Name"));
    editor.undoManager()->redo();
    EXPECT_EQ(shop->name(), QStringLiteral("Shop 2"));

    // A different entry must empty both directions of the history; otherwise Undo could alter an
    // entry that is no longer on screen.
    editor.setEntry(storedEntry(QStringLiteral("Bank")));
    EXPECT_FALSE(editor.undoManager()->canUndo()) << "another entry takes the history with it";
    EXPECT_FALSE(editor.undoManager()->canRedo());
}

// Edit mode is never entered here. While observation is on, a change made straight to the entry
// becomes an undo step; while it is off, the change leaves neither a step nor a count.
TEST(EntryEditor, ChangesMadeWhileObservationIsStoppedRegisterNothing)
{
    QKEntryViewController editor;
    editor.view();
    const DMEntryPtr shop = storedEntry(QStringLiteral("Shop"));
    editor.setEntry(shop);
    editor.stopObservingEntryAttributeChanges();
    shop->setName(QStringLiteral("Synced name"));
    EXPECT_FALSE(editor.undoManager()->canUndo());
    EXPECT_EQ(editor.numberOfChangesMade(), 0u);

    // Starting again has to take the present name as the new baseline. The name went from "Shop"
    // to "Synced name" unobserved and now goes to "Mine", so undo must stop at "Synced name"; a
    // baseline left from before the pause would bring back "Shop".
    editor.startObservingEntryAttributeChanges();
    shop->setName(QStringLiteral("Mine"));
    EXPECT_EQ(editor.undoManager()->undoActionName(), QStringLiteral("Change Name"));
    editor.undoManager()->undo();
    EXPECT_EQ(shop->name(), QStringLiteral("Synced name")) << "the old name is the one seen last";
}

TEST(EntryEditor, EscapeInTheNameGoesBackToTheEntrysName)
{
    QKEntryViewController editor;
    editor.view();
    const DMEntryPtr shop = storedEntry(QStringLiteral("Shop"));
    editor.setEntry(shop);
    editor.startEditing();
    QTest::keyClick(editor.nameField(), Qt::Key_End); // the name comes selected
    QTest::keyClicks(editor.nameField(), QStringLiteral("zzz"));
    // The field holds "Shopzzz" at this point and nothing has been committed, so Escape has only
    // the typed text to throw away.
    QTest::keyClick(editor.nameField(), Qt::Key_Escape);
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Shop"));
    // A commit after Escape must find nothing pending. If the field merely showed the old name but
    // still held the typed text, this call would write it to the entry and add an undo step.
    editor.commitTypedText();
    EXPECT_EQ(shop->name(), QStringLiteral("Shop"));
    EXPECT_FALSE(editor.undoManager()->canUndo());
}

TEST(EntryEditor, TheNameLeavesTheWindowsCtrlShortcutsToTheWindowInBothModes)
{
    QKEntryViewController editor;
    editor.view();
    editor.setEntry(storedEntry(QStringLiteral("Shop")));
    // Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut. A
    // widget that accepts it receives the key as ordinary input and the window's shortcut does not
    // fire, so the accepted flag tells who gets the key.
    const auto overridden = [&](Qt::Key key) {
        QKeyEvent event(QEvent::ShortcutOverride, key, Qt::ControlModifier);
        // A new event starts out accepted. It is ignored first so that a true result can come only
        // from the name field.
        event.ignore();
        QCoreApplication::sendEvent(editor.nameField(), &event);
        return event.isAccepted();
    };
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "edit mode" : "view mode");
        editor.setIsEditing(editing);
        EXPECT_FALSE(overridden(Qt::Key_E)) << "Ctrl+E is the window's Edit command";
        EXPECT_FALSE(overridden(Qt::Key_Z)) << "nothing typed to undo";
        EXPECT_TRUE(overridden(Qt::Key_C)) << "copying stays the name's";
    }
}

// Follows one icon choice from the button through the picker to the entry, then through undo and
// redo. The entry starts without an icon, so undo has to lead back to an empty image name.
TEST(EntryEditor, TheIconButtonChangesTheIconInEditModeAsOneUndoableEditSavedWithTheEntry)
{
    // Supplies two fixed file names as the icon list, which makes the rows of the picker
    // predictable.
    IconManifestReaderHook icons([] {
        return std::optional<QStringList>({"icon_bank.png", "icon_cart.png"});
    });
    // Drops a list that earlier code may have left behind, so the picker reads the two names
    // above.
    IconSelectorViewController::forgetIconList();
    CountingDelegate delegate;
    QKEntryViewController editor;
    editor.view();
    editor.setEditingDelegate(&delegate);
    const DMEntryPtr shop = storedEntry(QStringLiteral("Shop"));
    editor.setEntry(shop);

    editor.iconButtonPushed();
    EXPECT_EQ(editor.iconSelector(), nullptr) << "outside edit mode the icon is only shown";

    editor.startEditing();
    editor.selectedIconButton()->click();
    IconSelectorViewController* picker = editor.iconSelector();
    ASSERT_NE(picker, nullptr) << "the icon picker did not open";
    // Rows count from zero, so row 1 is the second name, icon_cart.png.
    picker->chooseRow(1);
    // Lets events queued by the choice run before the entry is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(shop->image(), QStringLiteral("icon_cart.png"));
    EXPECT_EQ(editor.undoManager()->undoActionName(), QStringLiteral("Edit Icon"));

    editor.undoManager()->undo();
    EXPECT_TRUE(shop->image().isEmpty());
    EXPECT_EQ(editor.undoManager()->redoActionName(), QStringLiteral("Edit Icon")) << "a redo keeps the name";
    editor.undoManager()->redo();
    EXPECT_EQ(shop->image(), QStringLiteral("icon_cart.png"));
    EXPECT_GT(editor.numberOfChangesMade(), 0u) << "saved with the entry when edit mode ends";
    // The two names must not stay behind for tests that run later in the same process.
    IconSelectorViewController::forgetIconList();
}

TEST(EntryEditor, ValuesFollowTheFixedWidthPreferenceAtOnce)
{
    QKEntryViewController editor;
    editor.view();
    editor.setEntry(storedEntry(QStringLiteral("Shop")));
    // Looks the cell up afresh on each call, so the check still reads the shown cell if the table
    // has rebuilt it.
    const auto valueFont = [&] {
        return editor.fieldsView()->cellView(0, QKFieldsTableView::valueColumnIndex)->textField()->font();
    };
    for (const bool fixedWidth : {true, false}) {
        // No preference is stored here: the new value travels in the notification itself. Turning
        // it on and then off shows that the editor can also return to a proportional font.
        NotificationCenter::defaultCenter().post(QKPreferenceUseFixedWidthFontKey, nullptr,
                                                 {{QKPreferenceChangeValueKey, fixedWidth}});
        EXPECT_EQ(monospaced(editor.preferredFont()), fixedWidth);
        EXPECT_EQ(monospaced(valueFont()), fixedWidth) << "the shown value follows at once";
    }
}

TEST(EntryEditor, UndoTakesBackTheTypingInOneStepAndThenTheEditorsHistory)
{
    QKEntryViewController editor;
    // Keyboard focus needs an active window, so the view is shown and activated before the text
    // view is asked to take the focus.
    editor.view()->show();
    editor.view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.view()));
    const DMEntryPtr shop = storedEntry(QStringLiteral("Shop"));
    editor.setEntry(shop);
    editor.startEditing();
    // Puts one name change into the editor's own history, beneath the typing that follows.
    typeName(editor, QStringLiteral(" 2"));
    QKFieldCellView* cell = editor.fieldsView()->cellView(0, QKFieldsTableView::valueColumnIndex);
    auto* typing = qobject_cast<QKAutoCompleteTextView*>(cell->textField());
    ASSERT_NE(typing, nullptr);
    typing->setFocus();
    QTest::keyClick(typing, Qt::Key_End);
    QTest::keyClicks(typing, QStringLiteral(" typed"));
    ASSERT_EQ(typing->toPlainText(), QStringLiteral("value typed"));
    // The title of the validated menu item shows which of the two histories the next Undo would
    // use.
    const ValidatedItem undoItem{QStringLiteral("undo"), ValidatedItem::Kind::MenuItem, {}};
    EXPECT_EQ(editor.validateItem(undoItem, {}).title, QStringLiteral("Undo Typing"));

    // The key goes to the text view, while the redo and undo below go through the editor's
    // commands. Both routes have to work on the same typing history. The six typed characters of "
    // typed" vanish together.
    QTest::keyClick(typing, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(typing->toPlainText(), QStringLiteral("value")) << "all of the typing, in one step";
    EXPECT_EQ(editor.validateItem({QStringLiteral("redo"), ValidatedItem::Kind::MenuItem, {}}, {}).title,
              QStringLiteral("Redo Typing"));
    editor.performCommand(QStringLiteral("redo"), nullptr);
    EXPECT_EQ(typing->toPlainText(), QStringLiteral("value typed"));
    editor.performCommand(QStringLiteral("undo"), nullptr);
    EXPECT_EQ(typing->toPlainText(), QStringLiteral("value"));

    // Nothing typed left to take back: the next Undo is the editor's, the name's change.
    EXPECT_NE(editor.validateItem(undoItem, {}).title, QStringLiteral("Undo Typing"));
    // With the typing used up, the command passes on to the editor's undo manager. It turns "Shop
    // 2" back into "Shop" and leaves the field value alone.
    editor.performCommand(QStringLiteral("undo"), nullptr);
    EXPECT_EQ(shop->name(), QStringLiteral("Shop"));
    EXPECT_EQ(shop->fields().first()->value(), QStringLiteral("value"));
}

} // namespace
} // namespace rr::test
