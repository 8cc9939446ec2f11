// Edit mode of the entry editor without a vault: its reports to the window, its undo history
// and what it counts.
#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKEntryViewController.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "platform/ui/UndoManager.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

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
    entry->setNewRecord(false);
    return entry;
}

void typeName(QKEntryViewController& editor, const QString& text)
{
    QTest::keyClick(editor.nameField(), Qt::Key_End); // the name comes selected
    QTest::keyClicks(editor.nameField(), text);
    QTest::keyClick(editor.nameField(), Qt::Key_Return);
}

TEST(EntryEditor, EveryEndOfEditModeReportsOnceAndAnUnchangedEntryIsNotSaved)
{
    CountingDelegate delegate;
    QKEntryViewController editor;
    editor.view();
    editor.setEditingDelegate(&delegate);
    editor.setEntry(storedEntry(QStringLiteral("Shop")));

    editor.stopEditing();
    EXPECT_EQ(delegate.finished, 1) << "outside edit mode";
    editor.startEditing();
    editor.stopEditing();
    EXPECT_EQ(delegate.finished, 2) << "without a change";
    editor.startEditing();
    editor.setIsEditing(false);
    EXPECT_EQ(delegate.finished, 3) << "edit mode switched off alone";
    EXPECT_EQ(delegate.updated, 0);
}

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

    editor.setEntry(shop);
    EXPECT_TRUE(editor.undoManager()->canUndo()) << "showing the shown entry again keeps its history";
    editor.undoManager()->undo();
    EXPECT_EQ(shop->name(), QStringLiteral("Shop"));
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Shop"));
    EXPECT_EQ(editor.undoManager()->redoActionName(), QStringLiteral("Change Name"));
    editor.undoManager()->redo();
    EXPECT_EQ(shop->name(), QStringLiteral("Shop 2"));

    editor.setEntry(storedEntry(QStringLiteral("Bank")));
    EXPECT_FALSE(editor.undoManager()->canUndo()) << "another entry takes the history with it";
    EXPECT_FALSE(editor.undoManager()->canRedo());
}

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
    QTest::keyClick(editor.nameField(), Qt::Key_Escape);
    EXPECT_EQ(editor.nameField()->text(), QStringLiteral("Shop"));
    editor.commitTypedText();
    EXPECT_EQ(shop->name(), QStringLiteral("Shop"));
    EXPECT_FALSE(editor.undoManager()->canUndo());
}

TEST(EntryEditor, TheNameLeavesTheWindowsCtrlShortcutsToTheWindowInBothModes)
{
    QKEntryViewController editor;
    editor.view();
    editor.setEntry(storedEntry(QStringLiteral("Shop")));
    const auto overridden = [&](Qt::Key key) {
        QKeyEvent event(QEvent::ShortcutOverride, key, Qt::ControlModifier);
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

} // namespace
} // namespace rr::test
