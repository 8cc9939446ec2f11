// The entry's list of fields as the editor changes it, in a real vault: adding from the Add
// menu, removing, relabelling and moving rows, each with its undo, and what the vault holds after.
#include "editing/QKCreateNewLabelPanel.h"
#include "editing/QKEntryEditorDocument.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldLabelCellView.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QVPasswordGeneratorPanelController.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/DataModelObserver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UndoManager.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The vault document as the editor sees it: the vault's labels by name, its modes, new labels
// stored and listed, and the real generator with its stored settings.
class VaultEditorDocument : public QKEntryEditorDocument {
  public:
    VaultEditorDocument() { reload(); }
    // Both lists are snapshots. createTypeNamed refreshes them itself, but a label renamed or
    // saved any other way shows up here only after another call.
    void reload()
    {
        m_types = DMType::getTypesAlphabeticalSort();
        m_modes = DMMode::getModes();
    }
    const QList<DMTypePtr>& types() const override { return m_types; }
    const QList<DMMode>& modes() const override { return m_modes; }
    DMTypePtr createTypeNamed(const QString& name, const DMMode& mode, bool masked) override
    {
        // The label is saved before the lists are read again, so that the refreshed types can
        // include it. The caller gets the new label itself and need not look it up by name, which
        // could find a namesake.
        DMTypePtr type = DMType::create(name, mode.value(), masked);
        type->save();
        reload();
        return type;
    }
    QVPasswordGeneratorPanelController* passwordGeneratorController() override { return &generator; }

    // Public, so that a test can change the settings of the very generator the editor asks for a
    // password.
    QVPasswordGeneratorPanelController generator;

  private:
    QList<DMTypePtr> m_types;
    QList<DMMode> m_modes;
};

// Every test starts in edit mode with four rows whose values are a, b, c and d. As the values
// differ, a plain list of them shows the order of the rows, and any lost or doubled one.
class FieldListEditing : public ::testing::Test {
  protected:
    void SetUp() override
    {
        entry = vault.addEntry(QStringLiteral("Shop"), nullptr,
                               {{QStringLiteral("Username"), QStringLiteral("a")},
                                {QStringLiteral("Password"), QStringLiteral("b")},
                                {QStringLiteral("Email"), QStringLiteral("c")},
                                {QStringLiteral("Website"), QStringLiteral("d")}});
        // The document goes in before the entry, so that its labels and modes are at hand when the
        // entry is shown. Edit mode comes last, as removing and dropping rows are refused without
        // it.
        editor.setEditorDocument(&document);
        editor.view()->resize(600, 400);
        editor.setEntry(entry);
        editor.startEditing();
    }

    // The entry's values in the editor's order.
    QStringList values() const
    {
        QStringList result;
        for (const DMFieldPtr& field : entry->fields())
            result << field->value();
        return result;
    }
    // The values as the vault holds them, read afresh.
    QStringList storedValues() const
    {
        // The entry is looked up again by key and its fields loaded before they are read, so that
        // the result does not come from the fixture's own entry object. The entry must be in the
        // vault, as the result of the lookup is used unchecked.
        const DMEntryPtr stored = DMEntry::entryWithKey(entry->key());
        stored->loadAssociations();
        QStringList result;
        for (const DMFieldPtr& field : stored->fields())
            result << field->value();
        return result;
    }
    // Finds an item by its exact text, the first one if two labels share a name, and gives null if
    // there is none. The menu is asked for anew on each call because adding a label rebuilds it,
    // so an item should not be kept across such a change.
    QAction* addMenuItem(const QString& title) const
    {
        for (QAction* item : editor.addFieldButton()->menu()->actions())
            if (item->text() == title)
                return item;
        return nullptr;
    }
    // The caller owns the returned data; drop() takes it over. A refused drag is reported with
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    QMimeData* dragOfRow(int row)
    {
        auto* data = new QMimeData;
        EXPECT_TRUE(editor.tableViewWriteRows(editor.fieldsView(), {row}, data));
        return data;
    }
    // Goes through the two steps of a drop, validating first and accepting only what was not
    // refused. The table itself is named as the source of the drag, since rows from another table
    // are turned away. The result is false if either step refuses.
    bool drop(QMimeData* data, int row)
    {
        // Takes ownership at once, so the data is freed on the refused path as well as on the
        // accepted one.
        std::unique_ptr<QMimeData> owned(data);
        QKFieldsTableView* table = editor.fieldsView();
        if (editor.tableViewValidateDrop(table, data, table, row,
                                         QKTableViewResponder::DropOperation::Above) == Qt::IgnoreAction)
            return false;
        return editor.tableViewAcceptDrop(table, data, row, QKTableViewResponder::DropOperation::Above);
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The document reads labels in its constructor and so needs the vault before it, and
    // the editor must go before the document it was given.
    TestVault vault;
    VaultEditorDocument document;
    QKEntryViewController editor;
    DMEntryPtr entry;
};

TEST_F(FieldListEditing, TheAddMenuListsTheLabelsAndAFieldAddedIsStoredAtOnce)
{
    QMenu* menu = editor.addFieldButton()->menu();
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction* item : menu->actions())
        titles << item->text();
    // The menu has four fixed rows, two of them separators with empty text, and then the labels.
    // Five titles therefore mean at least one label, which the call to first() below relies on.
    ASSERT_GE(titles.size(), 5);
    EXPECT_EQ(titles.mid(0, 4), (QStringList{QStringLiteral("New Label…"), QString(),
                                             QStringLiteral("Random Password"), QString()}));
    EXPECT_EQ(titles.mid(4).size(), document.types().size());
    EXPECT_EQ(editor.addFieldType(), document.types().first());

    QAction* phone = addMenuItem(QStringLiteral("Phone"));
    ASSERT_TRUE(phone);
    phone->trigger();
    ASSERT_EQ(entry->fields().size(), 5);
    const DMFieldPtr added = entry->fields().last();
    EXPECT_EQ(added->labelName(), QStringLiteral("Phone"));
    EXPECT_EQ(storedValues().size(), 5) << "a new field is stored before the entry is";
    // The key of the label just used is remembered in the user defaults, not in the vault.
    EXPECT_EQ(
        UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("QKEntryEditorPreviousDMType")),
        added->type()->key());
    EXPECT_GT(editor.numberOfChangesMade(), 0u);

    // Its value takes the keyboard on the next turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.selectedField(), added);
}

TEST_F(FieldListEditing, TextBeingTypedIsKeptWhenTheListChanges)
{
    // Sends the keys straight to the cell's text field, so no focus change commits the text. The
    // cursor is put at the end first, or typing 1 into the row of "a" could give "1a" instead of
    // "a1". The cell is fetched on each call because the rows change between calls.
    const auto typeInto = [&](int row, const QString& text) {
        QPlainTextEdit* value =
            editor.fieldsView()->cellView(row, QKFieldsTableView::valueColumnIndex)->textField();
        value->moveCursor(QTextCursor::End);
        QTest::keyClicks(value, text);
    };
    // The menus' clicks leave the focus where it was: nothing commits the typing but the command.
    typeInto(0, QStringLiteral("1"));
    addMenuItem(QStringLiteral("Phone"))->trigger();
    // Each command must first take over the text typed before it. Adding keeps a1 and appends an
    // empty fifth row, the move puts b2 above a1, and removing row 4 drops the empty row again
    // while keeping d3. That leaves b2, a1, c, d3.
    typeInto(1, QStringLiteral("2"));
    editor.dragFieldAt(1, 0);
    typeInto(3, QStringLiteral("3"));
    editor.fieldsView()->selectRow(4);
    editor.removeField();
    EXPECT_EQ(values(), (QStringList{"b2", "a1", "c", "d3"}));
}

TEST_F(FieldListEditing, UndoingAnAddRemovesTheFieldAndRedoAppendsItAgain)
{
    addMenuItem(QStringLiteral("Phone"))->trigger();
    const DMFieldPtr added = entry->fields().last();
    // Set on the field directly, which leaves no undo step: once the move is undone, the next step
    // is the add. The value makes the field recognisable and has to survive the undo and the redo.
    added->setValue(QStringLiteral("e"));
    // Moved up, so that the redo shows where it goes.
    editor.dragFieldAt(4, 0);
    ASSERT_EQ(values(), (QStringList{"e", "a", "b", "c", "d"}));
    editor.undoManager()->undo(); // the move
    ASSERT_EQ(editor.undoManager()->undoActionName(), QStringLiteral("Add Field"));
    editor.undoManager()->undo();
    EXPECT_EQ(values(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(editor.undoManager()->redoActionName(), QStringLiteral("Add Field"));
    editor.undoManager()->redo();
    // The field returns to the end, where an add puts it, and not to row 0, where the drag had
    // left it.
    EXPECT_EQ(values(), (QStringList{"a", "b", "c", "d", "e"}));

    // The add had already stored the field, so undoing it has to take the stored record away too,
    // not just the row on the screen.
    editor.undoManager()->undo();
    editor.stopEditing();
    EXPECT_EQ(storedValues(), (QStringList{"a", "b", "c", "d"})) << "the undone field leaves the vault";
}

TEST_F(FieldListEditing, UndoingRemovalsPutsTheFieldsBackWhereTheyWereAsNewRecords)
{
    const DMFieldPtr second = entry->fields().at(1);
    // The key is copied now because the same field object is given another one when it comes back.
    const QString oldKey = second->key();
    editor.fieldsView()->selectRow(1);
    editor.removeField();
    EXPECT_EQ(editor.undoManager()->undoActionName(), QStringLiteral("Remove Field"));
    editor.fieldsView()->selectRow(1);
    editor.removeField(); // "c", whose stored position is stale after the first removal
    ASSERT_EQ(values(), (QStringList{"a", "d"}));

    // Undo has to use the row at the moment of removal. When "c" was removed it stood at row 1 of
    // a, c, d, though it began at row 2. Put back at 2 it would give a, d, c; at 1 it gives a, c,
    // d, and "b" then goes back to row 1 as well.
    editor.undoManager()->undo();
    EXPECT_EQ(values(), (QStringList{"a", "c", "d"}));
    editor.undoManager()->undo();
    EXPECT_EQ(values(), (QStringList{"a", "b", "c", "d"}));
    EXPECT_NE(second->key(), oldKey) << "stored again under a new key";

    editor.stopEditing();
    EXPECT_EQ(storedValues(), (QStringList{"a", "b", "c", "d"})) << "no field lost or stored twice";
}

// The main window's lists store a shown record whenever it changes, the moment a field is back
// in the list: the field must then have its new key, or its removed row is written back.
struct SavingOnChange : DataModelObserver {
    void recordDidChangeDirty(DataModel& record, bool dirty) override
    {
        // Only a change to dirty is answered with a save; the notice that a record has become
        // clean is ignored.
        if (dirty)
            record.save();
    }
    // The observer keeps no pointer to a record, so it has nothing to let go of.
    void recordWillBeDestroyed(DataModel&) override {}
};

// The new field "e" is added at row 4, removed, brought back by undo and dragged to row 0, with
// the observer saving at each change on the way. A leftover row of the removed record would show
// as a second "e" in the stored values, and a stale position as a different order.
TEST_F(FieldListEditing, AFieldBroughtBackAndMovedIsStoredOnceWhereItIsShown)
{
    SavingOnChange list;
    entry->addObserver(&list);
    addMenuItem(QStringLiteral("Phone"))->trigger();
    entry->fields().last()->setValue(QStringLiteral("e"));
    editor.fieldsView()->selectRow(4);
    editor.removeField();
    editor.undoManager()->undo();
    editor.dragFieldAt(4, 0);
    ASSERT_EQ(values(), (QStringList{"e", "a", "b", "c", "d"}));
    editor.stopEditing();
    EXPECT_EQ(storedValues(), values()) << "what the editor shows is what the vault holds";
    // The observer is a local of this test while the entry belongs to the fixture, so it is taken
    // off before it goes out of scope.
    entry->removeObserver(&list);
}

TEST_F(FieldListEditing, RemovingNeedsEditModeAndAField)
{
    editor.stopEditing();
    editor.fieldsView()->selectRow(0);
    editor.removeField();
    EXPECT_EQ(entry->fields().size(), 4) << "view mode";
    editor.startEditing();
    // Row -1 clears the selection, so that edit mode is on and only the field is lacking.
    editor.fieldsView()->selectRow(-1);
    editor.removeField();
    EXPECT_EQ(entry->fields().size(), 4) << "no field selected";
    // A refused removal must not leave an undo step behind, or the next undo would seem to do
    // nothing.
    EXPECT_FALSE(editor.undoManager()->canUndo());
}

// The target is the row above which the dragged one is dropped, counted before the move. A row
// that moves down therefore lands one lower than the number: 0 above 3 takes "a" out and puts it
// at index 2, giving b, c, a, d. A row that moves up lands at the target itself, as 2 above 0
// does.
struct MoveCase {
    int source;
    int target;
    QStringList moved;
};

TEST_F(FieldListEditing, DraggingARowMovesItAndUndoAndRedoRetraceTheMove)
{
    const MoveCase cases[] = {
        {0, 3, {"b", "c", "a", "d"}}, {3, 0, {"d", "a", "b", "c"}}, {2, 0, {"c", "a", "b", "d"}},
        {1, 4, {"a", "c", "d", "b"}}, {0, 9, {"b", "c", "d", "a"}}, // past the end: to the end
    };
    const QStringList original{"a", "b", "c", "d"};
    for (const MoveCase& move : cases) {
        SCOPED_TRACE(testing::Message() << move.source << " above " << move.target);
        // Each case needs the original order to start from, so a failed drop ends the test here,
        // as does a failed last undo below.
        ASSERT_TRUE(drop(dragOfRow(move.source), move.target));
        EXPECT_EQ(values(), move.moved);
        // The moved row stays selected after the drop, which is how its label is found here. In
        // the first case that is row 2 with the label Username, so the action is called "Move
        // Username".
        EXPECT_EQ(editor.undoManager()->undoActionName(),
                  QStringLiteral("Move %1").arg(
                      entry->fields().at(editor.fieldsView()->selectedRow())->labelName()));
        editor.undoManager()->undo();
        EXPECT_EQ(values(), original);
        editor.undoManager()->redo();
        EXPECT_EQ(values(), move.moved);
        editor.undoManager()->undo();
        ASSERT_EQ(values(), original);
    }
}

TEST_F(FieldListEditing, DropsOntoARowFromElsewhereOrInViewModeAreRefused)
{
    QKFieldsTableView* table = editor.fieldsView();
    std::unique_ptr<QMimeData> data(dragOfRow(0));
    using Op = QKTableViewResponder::DropOperation;
    // This accepted drop is the yardstick: the checks after it change one thing at a time, so each
    // refusal can be put down to that one change.
    EXPECT_EQ(editor.tableViewValidateDrop(table, data.get(), table, 2, Op::Above), Qt::MoveAction);
    EXPECT_EQ(editor.tableViewValidateDrop(table, data.get(), table, 2, Op::On), Qt::IgnoreAction);
    QKFieldsTableView other;
    EXPECT_EQ(editor.tableViewValidateDrop(table, data.get(), &other, 2, Op::Above), Qt::IgnoreAction);
    EXPECT_EQ(editor.tableViewValidateDrop(table, data.get(), nullptr, 2, Op::Above), Qt::IgnoreAction);
    QMimeData text;
    text.setText(QStringLiteral("2"));
    EXPECT_EQ(editor.tableViewValidateDrop(table, &text, table, 2, Op::Above), Qt::IgnoreAction);
    EXPECT_FALSE(editor.tableViewAcceptDrop(table, &text, 2, Op::Above));
    QMimeData broken;
    // The format name comes from a real drag, so the data passes for the table's own and only its
    // content cannot be read as rows.
    broken.setData(data->formats().first(), QByteArray("\x01", 1));
    EXPECT_FALSE(editor.tableViewAcceptDrop(table, &broken, 2, Op::Above)) << "unreadable rows";
    editor.stopEditing();
    EXPECT_EQ(editor.tableViewValidateDrop(table, data.get(), table, 2, Op::Above), Qt::IgnoreAction);
    EXPECT_EQ(values(), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(FieldListEditing, AMovedOrderIsStoredAtOnceAndFoundAfterTheVaultIsReopened)
{
    ASSERT_TRUE(drop(dragOfRow(0), 3));
    // Checked before edit mode ends, so that the save cannot come from stopEditing().
    EXPECT_EQ(storedValues(), (QStringList{"b", "c", "a", "d"})) << "a move saves the entry at once";
    editor.stopEditing();
    // The editor lets go of the entry before the vault is closed under it. The fixture's own
    // pointer stays and serves only to supply the key for the lookup afterwards.
    editor.setEntry(nullptr);
    ASSERT_TRUE(vault.reopen());
    EXPECT_EQ(storedValues(), (QStringList{"b", "c", "a", "d"}));
}

TEST_F(FieldListEditing, TheLabelPopupRelabelsAndUndoRestoresTheVeryLabel)
{
    // Two labels of one name: the undo must bring back the field's own.
    document.createTypeNamed(QStringLiteral("Email"), DMMode::modeWithValue(DMModePlainText), false);
    const DMFieldPtr field = entry->fields().at(2);
    const DMTypePtr own = field->type();
    // The second Email label was made without the editor's doing, so the view is brought up to
    // date before its cell is taken.
    editor.updateView();
    auto* cell = qobject_cast<QKFieldLabelCellView*>(editor.fieldsView()->cellView(2, 0));
    ASSERT_TRUE(cell);
    QMenu* menu = cell->labelPopUpButton()->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("kLabelPopupMenuIdentifier"));
    // Qt sends this signal just before a menu opens. Sending it by hand lets the menu get ready
    // without being shown, which would need a user to close it.
    emit menu->aboutToShow();
    QAction* phone = nullptr;
    int checked = 0;
    for (QAction* item : menu->actions()) {
        checked += item->isChecked() ? 1 : 0;
        if (item->text() == QStringLiteral("Phone"))
            phone = item;
    }
    EXPECT_EQ(checked, 1) << "the field's own label is checked, not its namesake";
    ASSERT_TRUE(phone);
    // Only the growth of the counter is tested, not its value, so other edits may count as well.
    const quint64 before = editor.numberOfChangesMade();
    phone->trigger();
    EXPECT_EQ(field->labelName(), QStringLiteral("Phone"));
    EXPECT_GT(editor.numberOfChangesMade(), before);
    EXPECT_EQ(editor.undoManager()->undoActionName(), QStringLiteral("Change Label"));
    QCoreApplication::processEvents();

    editor.undoManager()->undo();
    // Compared by key, because both labels are called Email and the name would match even if the
    // wrong one came back.
    EXPECT_EQ(field->type_id(), own->key());
    editor.undoManager()->redo();
    EXPECT_EQ(field->labelName(), QStringLiteral("Phone"));
    editor.stopEditing();
    const DMEntryPtr stored = DMEntry::entryWithKey(entry->key());
    stored->loadAssociations();
    EXPECT_EQ(stored->fields().at(2)->labelName(), QStringLiteral("Phone"));
}

TEST_F(FieldListEditing, ARandomPasswordUsesThePasswordLabelAndMakesItWhenMissing)
{
    // The vault's password label renamed: the command makes a new one.
    const DMTypePtr builtIn =
        DMType::typeIfExistsWithName(QStringLiteral("Password"), DMModePasswordMode, true);
    ASSERT_TRUE(builtIn);
    builtIn->setName(QStringLiteral("Passcode"));
    builtIn->save();
    // The rename bypassed createTypeNamed, so the document would still hold its earlier lists.
    document.reload();
    // Turned off so that the command goes by the password label and does not reuse the one last
    // chosen.
    UserDefaults::standardUserDefaults().setObject(false, QStringLiteral("AddRandomFieldUsesPreviousLabel"));
    addMenuItem(QStringLiteral("Random Password"))->trigger();

    ASSERT_EQ(entry->fields().size(), 5);
    const DMFieldPtr added = entry->fields().last();
    EXPECT_FALSE(added->value().isEmpty());
    const DMTypePtr label = added->type();
    EXPECT_EQ(label->name(), QStringLiteral("Password"));
    EXPECT_EQ(label->mode(), DMModePasswordMode);
    EXPECT_TRUE(label->is_masked());
    EXPECT_NE(label->key(), builtIn->key());
    EXPECT_TRUE(addMenuItem(QStringLiteral("Password"))) << "the Add menu was rebuilt";

    addMenuItem(QStringLiteral("Random Password"))->trigger();
    // The second run must find the label made by the first. A lookup that missed it would add
    // another Password label each time.
    EXPECT_EQ(entry->fields().last()->type_id(), label->key()) << "made once, then found";
}

TEST_F(FieldListEditing, AGeneratorThatGivesNothingAddsNoField)
{
    // The stored exclusions hold although the generator panel was never opened.
    ASSERT_FALSE(document.generator.isWindowLoaded());
    QString everything;
    // Runs from 0x21 to 0x7e, the printable ASCII characters without the space. With all of them
    // excluded the generator has nothing to draw from and returns an empty string.
    for (char c = 0x21; c < 0x7f; ++c)
        everything += QLatin1Char(c);
    document.generator.setAdditionalCharactersToExclude(everything);
    ASSERT_TRUE(document.generator.generateSuggestion().isEmpty());
    // Called directly, since the point is what the command does with an empty suggestion: it adds
    // no row with an empty value and registers no undo step.
    editor.addRandomField();
    EXPECT_EQ(entry->fields().size(), 4);
    EXPECT_FALSE(editor.undoManager()->canUndo());
}

TEST_F(FieldListEditing, TheNewLabelPanelRefusesBlankNamesAndAddsAFieldOfTheNewLabel)
{
    addMenuItem(QStringLiteral("New Label…"))->trigger();
    QKCreateNewLabelPanel* panel = editor.createNewLabelPanel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->createLabelModeButton()->currentData().toString(), DMModePlainText);

    // Spaces and a tab count as blank, so the name is judged after trimming. The panel stays open
    // with its message and no field is added.
    panel->createLabelNameField()->setText(QStringLiteral(" \t  "));
    panel->createLabelDoneButton()->click();
    EXPECT_FALSE(panel->createLabelErrorField()->isHidden());
    EXPECT_EQ(panel->createLabelErrorField()->text(), QStringLiteral("Enter a name for the new label."));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(entry->fields().size(), 4);

    // Index -1 leaves the combo box without a choice. The name is now valid, so the message has to
    // change from the name to the mode.
    panel->createLabelModeButton()->setCurrentIndex(-1);
    panel->createLabelNameField()->setText(QStringLiteral("Locker"));
    panel->createLabelDoneButton()->click();
    EXPECT_EQ(panel->createLabelErrorField()->text(), QStringLiteral("Choose a mode for the new label."));

    // The mode is found by the data stored with the item, not by its visible text; findData gives
    // -1 if it is not there.
    const int pin = panel->createLabelModeButton()->findData(DMModePINMode);
    ASSERT_GE(pin, 0);
    panel->createLabelModeButton()->setCurrentIndex(pin);
    panel->createLabelMaskingButton()->setChecked(true);
    // The blanks around the name must not reach the label, which is stored as plain "Locker".
    panel->createLabelNameField()->setText(QStringLiteral("  Locker\t"));
    panel->createLabelDoneButton()->click();
    EXPECT_FALSE(panel->isVisible());
    ASSERT_EQ(entry->fields().size(), 5);
    const DMTypePtr label = entry->fields().last()->type();
    EXPECT_EQ(label->name(), QStringLiteral("Locker"));
    EXPECT_EQ(label->mode(), DMModePINMode);
    EXPECT_TRUE(label->is_masked());
    EXPECT_TRUE(label->exists());
    EXPECT_TRUE(addMenuItem(QStringLiteral("Locker")));

    // The same panel object is shown again, so what was typed the last time has to be cleared on
    // opening.
    addMenuItem(QStringLiteral("New Label…"))->trigger();
    EXPECT_TRUE(panel->createLabelNameField()->text().isEmpty()) << "the panel comes back empty";
    editor.stopEditing();
    EXPECT_FALSE(panel->isVisible()) << "leaving edit mode hides it";
}

} // namespace
} // namespace rr::test
