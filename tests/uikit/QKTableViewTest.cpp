/*
 * Checks which commands the table view enables, which ones reach its responder, and how the
 * clicked row and the selection behave. Table builds a view over three rows with a
 * RecordingResponder beside it, which a test connects through setResponder when it needs one. The
 * responder answers from its fields and writes the commands it gets into a list, so a test sets
 * the fields, drives the view and compares the list. Mouse and context menu events are sent
 * straight to the viewport, which handles them before sendEvent returns.
 */
#include "uikit/QKTableView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace rr {
namespace {

using Operations = QKTableViewResponder::Operations;

// A responder that implements what a case says and records what it was asked.
class RecordingResponder : public QKTableViewResponder {
  public:
    // The flags tell the view which optional calls this responder implements. The handlers below
    // exist either way, so a command passed on against the flags would show up in the list.
    Operations operations;
    bool validateActionAnswer = false;
    bool validatePasteAnswer = false;
    int groupRow = -1;
    // In the order made. Only the commands and the general validation are recorded; the paste
    // validation and the group row question leave no entry.
    QStringList calls;

    Operations tableViewOperations(const QKTableView*) const override { return operations; }
    void tableViewCopy(QKTableView*, QObject*) override { calls << QStringLiteral("copy"); }
    void tableViewPaste(QKTableView*, QObject*) override { calls << QStringLiteral("paste"); }
    void tableViewDelete(QKTableView*, QObject*) override { calls << QStringLiteral("delete"); }
    void tableViewCut(QKTableView*, QObject*) override { calls << QStringLiteral("cut"); }
    bool tableViewValidateAction(QKTableView*, const QString& command) override
    {
        calls << QStringLiteral("validate ") + command;
        return validateActionAnswer;
    }
    bool tableViewValidatePasteAction(QKTableView*) override { return validatePasteAnswer; }
    bool tableViewIsGroupRow(const QKTableView*, int row) const override { return row == groupRow; }
};

struct Table {
    QStandardItemModel model{3, 1};
    QKTableView view;
    RecordingResponder responder;

    Table()
    {
        for (int row = 0; row < model.rowCount(); ++row)
            model.setItem(row, 0, new QStandardItem(QStringLiteral("Row %1").arg(row)));
        view.setModel(&model);
        view.resize(200, 200);
        view.show();
    }

    // In viewport coordinates, as visualRect gives them, which is why the events go to the
    // viewport and not to the view.
    QPoint centreOfRow(int row) const { return view.visualRect(model.index(row, 0)).center(); }

    // A right-button press leaves the clicked row set until the button is released.
    void rightPress(int row)
    {
        // The press goes out without a release, so the clicked row stays set for the caller to
        // examine. The button is passed twice: it caused the event and is held during it.
        QMouseEvent press(QEvent::MouseButtonPress, centreOfRow(row),
                          view.viewport()->mapToGlobal(centreOfRow(row)), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &press);
    }
};

// How a case picks its row: SelectedRow selects row 1, ClickedRow right-presses row 2 without
// selecting it, NoRow does neither.
enum Selection { NoRow, SelectedRow, ClickedRow };

struct ValidationCase {
    // Becomes part of the test's name, so it must be unique within the list and hold only letters
    // and digits.
    const char* name;
    bool hasResponder;
    Operations operations;
    bool validatePasteAnswer;
    Selection selection;
    QString command;
    bool expected;
};

class QKTableViewValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(QKTableViewValidation, FollowsTheKitRules)
{
    const ValidationCase& c = GetParam();
    Table table;
    table.responder.operations = c.operations;
    table.responder.validatePasteAnswer = c.validatePasteAnswer;
    if (c.hasResponder)
        table.view.setResponder(&table.responder);
    if (c.selection == SelectedRow)
        table.view.selectRow(1);
    if (c.selection == ClickedRow)
        table.rightPress(2);
    EXPECT_EQ(table.view.validateUserInterfaceItem(c.command), c.expected);
}

// The four commands without the two validation flags, so that cases using it meet the view's own
// rules. CopyWithoutRow implements everything and is still refused, as no row is selected or
// clicked.
const Operations kAllCommands = QKTableViewResponder::Copy | QKTableViewResponder::Paste |
                                QKTableViewResponder::Delete | QKTableViewResponder::Cut;

INSTANTIATE_TEST_SUITE_P(
    Rules, QKTableViewValidation,
    testing::Values(
        // Copy: a responder and a selected or clicked row; what the responder implements does not matter.
        ValidationCase{"CopyWithSelection", true, {}, false, SelectedRow, QKTableView::CopyCommand, true},
        ValidationCase{"CopyWithClickedRow", true, {}, false, ClickedRow, QKTableView::CopyCommand, true},
        ValidationCase{"CopyWithoutRow", true, kAllCommands, false, NoRow, QKTableView::CopyCommand, false},
        ValidationCase{
            "CopyWithoutResponder", false, {}, false, SelectedRow, QKTableView::CopyCommand, false},
        // Paste: implemented and the paste validation says yes.
        ValidationCase{"PasteAllowed", true,
                       QKTableViewResponder::Paste | QKTableViewResponder::ValidatePasteAction, true, NoRow,
                       QKTableView::PasteCommand, true},
        ValidationCase{"PasteRefused", true,
                       QKTableViewResponder::Paste | QKTableViewResponder::ValidatePasteAction, false, NoRow,
                       QKTableView::PasteCommand, false},
        ValidationCase{"PasteWithoutValidation", true, QKTableViewResponder::Paste, true, NoRow,
                       QKTableView::PasteCommand, false},
        ValidationCase{"PasteNotImplemented", true, QKTableViewResponder::ValidatePasteAction, true, NoRow,
                       QKTableView::PasteCommand, false},
        // Delete: implemented and a selected row; a clicked row is not enough.
        ValidationCase{"DeleteWithSelection", true, QKTableViewResponder::Delete, false, SelectedRow,
                       QKTableView::DeleteCommand, true},
        ValidationCase{"DeleteWithClickedRowOnly", true, QKTableViewResponder::Delete, false, ClickedRow,
                       QKTableView::DeleteCommand, false},
        ValidationCase{
            "DeleteNotImplemented", true, {}, false, SelectedRow, QKTableView::DeleteCommand, false},
        // Cut: implemented, whatever the selection.
        ValidationCase{"CutImplemented", true, QKTableViewResponder::Cut, false, NoRow,
                       QKTableView::CutCommand, true},
        ValidationCase{"CutNotImplemented", true, {}, false, SelectedRow, QKTableView::CutCommand, false},
        // Select All is off; other commands are on.
        ValidationCase{"SelectAll", true, kAllCommands, false, SelectedRow, QKTableView::SelectAllCommand,
                       false},
        ValidationCase{
            "OtherCommand", false, {}, false, NoRow, QStringLiteral("toggleFavoriteStatus:"), true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(QKTableView, ResponderValidationDecidesEveryCommand)
{
    Table table;
    table.view.setResponder(&table.responder);
    // With ValidateAction set, the responder's answer replaces the view's rules. Copy on the
    // selected row 0 would pass by them and is refused; Select All would fail by them and is
    // allowed.
    table.responder.operations = kAllCommands | QKTableViewResponder::ValidateAction;
    table.view.selectRow(0);
    table.responder.validateActionAnswer = false;
    EXPECT_FALSE(table.view.validateUserInterfaceItem(QKTableView::CopyCommand));
    table.responder.validateActionAnswer = true;
    EXPECT_TRUE(table.view.validateUserInterfaceItem(QKTableView::SelectAllCommand));
    EXPECT_EQ(table.responder.calls, QStringList({"validate copy", "validate selectAll"}));
}

TEST(QKTableView, CommandsReachOnlyWhatTheResponderImplements)
{
    Table table;
    table.view.setResponder(&table.responder);
    table.responder.operations = QKTableViewResponder::Copy | QKTableViewResponder::Delete;
    for (const QString& command : {QKTableView::CopyCommand, QKTableView::PasteCommand,
                                   QKTableView::DeleteCommand, QKTableView::CutCommand}) {
        // The answer is yes for all four commands, though the responder implements two:
        // performCommand is what drops paste and cut.
        ASSERT_TRUE(table.view.respondsToCommand(command));
        table.view.performCommand(command, nullptr);
    }
    EXPECT_EQ(table.responder.calls, QStringList({"copy", "delete"}));
}

TEST(QKTableView, ClickedRowLastsForTheClickAndLeavesTheSelectionAlone)
{
    Table table;
    // Row 0 is selected and row 2 clicked, so a click that moved the selection, or a clicked row
    // read from the selection, would show.
    table.view.selectRow(0);
    EXPECT_EQ(table.view.clickedRow(), -1);
    table.rightPress(2);
    EXPECT_EQ(table.view.clickedRow(), 2);
    EXPECT_EQ(table.view.selectedRows(), QList<int>{0});
    QMouseEvent release(QEvent::MouseButtonRelease, table.centreOfRow(2),
                        table.view.viewport()->mapToGlobal(table.centreOfRow(2)), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table.view.viewport(), &release);
    EXPECT_EQ(table.view.clickedRow(), -1);
}

TEST(QKTableView, NoContextMenuOnAGroupRow)
{
    Table table;
    table.view.setResponder(&table.responder);
    table.responder.groupRow = 0;
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    table.view.setMenu(&menu);
    int shown = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++shown;
        // aboutToShow comes before the menu is on screen, so closing waits for a zero timer. A
        // menu that runs its own event loop then ends by itself instead of blocking the test.
        QTimer::singleShot(0, &menu, &QMenu::close);
    });
    for (int row : {0, 1}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, table.centreOfRow(row),
                                table.view.viewport()->mapToGlobal(table.centreOfRow(row)));
        QApplication::sendEvent(table.view.viewport(), &event);
    }
    // Row 0 is the group row and opens nothing, row 1 opens the menu: one show for two events.
    EXPECT_EQ(shown, 1);
}

// A command chosen from the context menu may finish later in the same turn (a confirmation queued
// on the main queue): it still finds the row that was right-clicked.
TEST(QKTableView, MenuCommandQueuedForTheTurnStillSeesTheClickedRow)
{
    Table table;
    table.view.setResponder(&table.responder);
    QMenu menu;
    QAction* copy = menu.addAction(QStringLiteral("Copy"));
    table.view.setMenu(&menu);
    QList<int> seen;
    QObject::connect(copy, &QAction::triggered, [&] {
        // Reads the clicked row twice: during the trigger, and again from a call queued on the
        // view, which runs after this handler has returned.
        seen << table.view.clickedRow();
        QMetaObject::invokeMethod(
            &table.view, [&] { seen << table.view.clickedRow(); }, Qt::QueuedConnection);
    });
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        // Plays the user's part: once events run with the menu opening, it chooses Copy and closes
        // the menu.
        QTimer::singleShot(0, &menu, [&] {
            copy->trigger();
            menu.close();
        });
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, table.centreOfRow(1),
                            table.view.viewport()->mapToGlobal(table.centreOfRow(1)));
    QApplication::sendEvent(table.view.viewport(), &event);
    // Delivers a queued call that is still waiting, so that both readings are in before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (QList<int>{1, 1}));
    EXPECT_EQ(table.view.clickedRow(), -1);
}

TEST(QKTableView, TabLeavesTheRowAlone)
{
    Table table;
    table.view.selectRow(0);
    // Where an item view uses Tab to step between cells, a table of one column would move on to
    // row 1.
    QTest::keyClick(&table.view, Qt::Key_Tab);
    EXPECT_EQ(table.view.currentIndex().row(), 0) << "Tab moves the focus, not the selection";
    EXPECT_EQ(table.view.selectedRows(), QList<int>{0});
}

TEST(QKTableView, UnselectableRowsAreNeverSelectedByTheProgram)
{
    Table table;
    table.model.item(1)->setSelectable(false);
    int changes = 0;
    QObject::connect(&table.view, &QKTableView::selectionDidChange, [&] { ++changes; });
    table.view.selectRow(2);
    EXPECT_EQ(table.view.selectedRow(), 2);
    table.view.selectRow(1);
    // Asking for row 1, which cannot be selected, clears the selection of row 2 instead of keeping
    // it, and that clearing is the second change counted.
    EXPECT_EQ(table.view.selectedRow(), -1);
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace rr
