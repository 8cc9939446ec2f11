/*
 * Runs the main window on an unlocked vault and checks what follows from a selection: the view
 * shown, the recents dates, the stored last selection, search marks, menu commands, the large-type
 * window and the lookback list. UnlockedWindow logs in and adds known records; the tests move the
 * selection through the window's own lists and read the outcome from its controllers or straight
 * from the database. Row numbers depend on the name order of the "Mixed" category and on the order
 * in which fields are added to its entry. Results that arrive later are awaited with waitUntil.
 */
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldCellView.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKImageViewController.h"
#include "editing/QKNoteViewController.h"
#include "editing/QKQuickLookWindowController.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "mainwindow/QKLookbackWindowController.h"
#include "mainwindow/QVEntryInfoPanelController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include "uikit/QKTableView.h"
#include <QAction>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Lies well before any date a test run would write. touched() compares with exactly this text, so
// the value must reach the database unchanged.
const QString kOldTouch = QStringLiteral("2001-01-01 00:00:00");
// Stored in the entry's one-time code field and used again to work out the code expected on
// screen.
const QString kTwoStepSeed = QStringLiteral("JBSWY3DPEHPK3PXP");

// The size identifies the picture in the tests: 40 by 20 is the stored one, 10 by 10 its
// replacement.
QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage of a given size has undefined pixels until it is filled.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The PNG writer needs a device that is already open for writing.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The fixture's vault, unlocked, plus a category "Mixed" holding one record of each kind (in
// name order: "A entry", "B note", "C image") and an empty category.
struct UnlockedWindow : MainWindowUnderTest {
    // The login comes first because the records are saved into the open vault.
    UnlockedWindow()
    {
        loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        mixed = DMCategory::create(QStringLiteral("Mixed"));
        // Saved before the records that are put into it.
        mixed->save();
        DMCategory::create(QStringLiteral("Empty"))->save();

        entry = DMEntry::create();
        entry->setName(QStringLiteral("A entry"));
        entry->setCategory(mixed);
        // Gives the Favourites group a record to select.
        entry->setIs_favorite(true);
        // The fields become rows in this order: username 0, password 1, one-time code 2. Tests
        // select them by these numbers.
        entry->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Username")), QStringLiteral("jo")));
        entry->addFieldObject(
            DMField::create(DMType::typeWithName(QStringLiteral("Password")), QStringLiteral("hunter2")));
        entry->addFieldObject(DMField::create(
            DMType::typeWithMode(DMModeTOTPMode, QStringLiteral("One-time code")), kTwoStepSeed));
        entry->save();

        note = DMEntry::entryWithNote(QStringLiteral("B note\nbuy milk"));
        // Set explicitly, so the note's place in the name order does not hang on its text.
        note->setName(QStringLiteral("B note"));
        note->setCategory(mixed);
        note->save();

        image = DMEntry::create(DMEntryTypeImage);
        image->setName(QStringLiteral("C image"));
        image->setCategory(mixed);
        image->addAttachment(DMFileAttachment::create(QStringLiteral("scan.png"), pngOfSize(40, 20),
                                                      QStringLiteral("image/png")));
        image->save();

        // The records were saved without going through the window, so its lists are loaded again
        // before a test uses them.
        controller->reloadData();
    }

    EditWindowController& window() { return *controller; }
    VeilDBManager& manager() { return document.manager; }

    // Gives a row of the source list, not an index into categories(): the category at index 2 is
    // at kFirstCategoryRow + 2. An unknown name gives -1.
    int rowOfCategory(const QString& name)
    {
        const QList<DMCategoryPtr>& categories = controller->categories();
        for (int index = 0; index < categories.size(); ++index)
            if (categories[index]->name() == name)
                return EditWindowController::kFirstCategoryRow + int(index);
        return -1;
    }

    // Sets the current row and the selection together, replacing the earlier selection, so the
    // window is notified through the view's selection model.
    void selectEntryRow(int row)
    {
        QAbstractItemView* list = controller->entriesView();
        list->selectionModel()->setCurrentIndex(
            list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Looks the row up on each call, as categories can be added in between.
    void showMixed() { controller->selectCategory(rowOfCategory(QStringLiteral("Mixed"))); }

    // Reads the date from the database, not from the record object, so it sees what was really
    // stored.
    QString touchedAt(const DMEntryPtr& record)
    {
        return manager()
            .getScalar(QStringLiteral("SELECT touched_at FROM touch_history WHERE entry_id = ?;"),
                       {record->key()})
            .toString();
    }
    // Neither a missing date nor the one written by setEveryTouchLongAgo counts as a touch.
    bool touched(const DMEntryPtr& record)
    {
        const QString at = touchedAt(record);
        return !at.isEmpty() && at != kOldTouch;
    }
    // Writes one row for each entry, so records without a history row get the old date too and
    // existing rows are replaced.
    void setEveryTouchLongAgo()
    {
        manager().execute(QStringLiteral("INSERT OR REPLACE INTO touch_history (entry_id, touched_at) "
                                         "SELECT id, ? FROM entries;"),
                          {kOldTouch});
    }

    // Tests compare these with the window's records by key, which holds whether or not both are
    // the same object.
    DMCategoryPtr mixed;
    DMEntryPtr entry;
    DMEntryPtr note;
    DMEntryPtr image;
};

TEST(Selection, EachKindOfRecordShowsItsOwnViewAndNoSelectionTheEmptyView)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    w.showMixed();
    ASSERT_EQ(window.entries().size(), 3);

    // The first row is selected with the category.
    EXPECT_EQ(window.selectedEntry()->key(), w.entry->key());
    EXPECT_EQ(window.currentDataView(), window.entryViewController()->view());
    EXPECT_EQ(window.entryViewController()->entry()->key(), w.entry->key());
    // Showing an entry also selects its first field, which commands on a field then act on.
    EXPECT_EQ(window.entryViewController()->fieldsView()->selectedRow(), 0);
    EXPECT_TRUE(window.maskingToolbarButton()->isEnabled());
    EXPECT_TRUE(window.canEditEntry());

    w.selectEntryRow(1);
    EXPECT_EQ(window.selectedEntry()->key(), w.note->key());
    EXPECT_EQ(window.currentDataView(), window.noteViewController()->view());
    EXPECT_EQ(window.noteViewController()->noteTextView()->toPlainText(), QStringLiteral("B note\nbuy milk"));
    // The entry editor gives up its entry once a note is on show.
    EXPECT_EQ(window.entryViewController()->entry(), nullptr);

    w.selectEntryRow(2);
    EXPECT_EQ(window.currentDataView(), window.imageViewController()->view());
    EXPECT_EQ(window.imageViewController()->entry()->key(), w.image->key());
    // The picture is not expected at once after the selection, so the test waits for it before
    // checking its size.
    ASSERT_TRUE(waitUntil([&] { return !window.imageViewController()->image().isNull(); }));
    EXPECT_EQ(window.imageViewController()->image().size(), QSize(40, 20));
    // Commands of the entry editor no longer reach the previous entry's fields.
    EXPECT_EQ(window.entryViewController()->selectedField(), nullptr);

    // This clears the selection but leaves the current index where it is, so the window has to
    // follow the selection and not the current row.
    window.entriesView()->selectionModel()->clearSelection();
    EXPECT_EQ(window.selectedEntry(), nullptr);
    EXPECT_EQ(window.currentDataView(), window.noEntryView());
    EXPECT_FALSE(window.maskingToolbarButton()->isEnabled());

    // Reaches the empty view in another way: the category has no record that could be selected.
    window.selectCategory(w.rowOfCategory(QStringLiteral("Empty")));
    EXPECT_TRUE(window.entries().isEmpty());
    EXPECT_EQ(window.selectedEntry(), nullptr);
    EXPECT_EQ(window.currentDataView(), window.noEntryView());
}

TEST(Selection, TheAddButtonMakesNotesInTheJournalAndEntriesElsewhere)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    using Command = MainWindowDetailPane::AddButtonCommand;
    // The Journal comes up twice with another group between, so the button has to change in both
    // directions and not just once.
    const struct {
        int row;
        QString toolTip;
        Command command;
    } cases[] = {
        {EditWindowController::JournalRow, QStringLiteral("Create a new Note"), Command::AddNote},
        {EditWindowController::FavoritesRow, QStringLiteral("Create a new Entry"), Command::AddEntry},
        {EditWindowController::JournalRow, QStringLiteral("Create a new Note"), Command::AddNote},
        {w.rowOfCategory(QStringLiteral("Mixed")), QStringLiteral("Create a new Entry"), Command::AddEntry},
    };
    for (const auto& c : cases) {
        window.selectCategory(c.row);
        EXPECT_EQ(window.addEntryButton()->toolTip(), c.toolTip) << "row " << c.row;
        EXPECT_EQ(window.detailPane().addEntryButtonCommand(), c.command) << "row " << c.row;
        // The chosen row itself must stay selected while the button changes.
        EXPECT_EQ(window.selectedCategoryRow(), c.row);
    }
    // The Journal lists the notes only.
    window.selectCategory(EditWindowController::JournalRow);
    ASSERT_EQ(window.entries().size(), 1);
    EXPECT_EQ(window.entries().first()->key(), w.note->key());
}

TEST(Selection, MovingTheSelectionEndsEditModeButReselectingTheSameRecordDoesNot)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    w.showMixed();
    window.setIsEditing(true);
    // Row 0 is already selected after showMixed(), so this sets the same selection again.
    w.selectEntryRow(0);
    EXPECT_TRUE(window.isEditing());
    w.selectEntryRow(1);
    EXPECT_FALSE(window.isEditing());

    // Editing is switched on again because the step before ended it; now a change of category has
    // to end it.
    window.setIsEditing(true);
    window.selectCategory(EditWindowController::FavoritesRow);
    EXPECT_FALSE(window.isEditing());
}

struct TouchCase {
    // Becomes part of the test's name, which GoogleTest limits to letters, digits and underscores.
    const char* name;
    // Runs after the Mixed category is shown with every touch long ago; returns the record shown.
    std::function<DMEntryPtr(UnlockedWindow&)> show;
    // Whether the returned record must have a new date afterwards.
    bool touches;
};

class TouchRule : public ::testing::TestWithParam<TouchCase> {};

TEST_P(TouchRule, OnlyTheUsersOwnChoiceOfARecordCountsForRecents)
{
    UnlockedWindow w;
    w.showMixed();
    // Comes after showMixed(), so a touch made by showing the category is wiped out before the
    // case runs.
    w.setEveryTouchLongAgo();
    // The first two showings from 0 do not count, as the cases below show. Starting at 5 is past
    // that, so each case depends on its own circumstances unless it sets the count back.
    w.window().setIgnoreTouchedAt(5);
    const DMEntryPtr shown = GetParam().show(w);
    // Some cases return the window's selected entry, which may be null; the test stops here before
    // using it.
    ASSERT_TRUE(shown);
    EXPECT_EQ(w.touched(shown), GetParam().touches) << w.touchedAt(shown).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TouchRule,
    ::testing::Values(TouchCase{"ChosenInTheList",
                                [](UnlockedWindow& w) {
                                    // The keyboard is in the list, as when the user picks a record
                                    // there.
                                    w.window().entriesView()->setFocus();
                                    w.selectEntryRow(1);
                                    return w.note;
                                },
                                true},
                      TouchCase{"ImageRecord",
                                [](UnlockedWindow& w) {
                                    w.selectEntryRow(2);
                                    return w.image;
                                },
                                true},
                      TouchCase{"FirstTwoShowingsAfterUnlock",
                                [](UnlockedWindow& w) {
                                    // Back to the state right after unlocking. Rows 1 and 2 are
                                    // then the first and second showings, and neither may touch
                                    // its record.
                                    w.window().setIgnoreTouchedAt(0);
                                    w.selectEntryRow(1);
                                    w.selectEntryRow(2);
                                    EXPECT_FALSE(w.touched(w.note));
                                    return w.image;
                                },
                                false},
                      TouchCase{"ThirdShowingAfterUnlock",
                                [](UnlockedWindow& w) {
                                    // The same start, but row 0 is now the third showing, the
                                    // first that counts.
                                    w.window().setIgnoreTouchedAt(0);
                                    w.selectEntryRow(1);
                                    w.selectEntryRow(2);
                                    w.selectEntryRow(0);
                                    return w.entry;
                                },
                                true},
                      TouchCase{"FavoritesRightAfterUnlock",
                                [](UnlockedWindow& w) {
                                    // Choosing Favourites touches the record it selects even
                                    // though the count starts at 0.
                                    w.window().setIgnoreTouchedAt(0);
                                    w.window().selectCategory(EditWindowController::FavoritesRow);
                                    return w.window().selectedEntry();
                                },
                                true},
                      TouchCase{"FromRecents",
                                [](UnlockedWindow& w) {
                                    // The count is still 5 here, so it is the Recents group that
                                    // keeps the record from being touched.
                                    w.window().selectCategory(EditWindowController::RecentsRow);
                                    w.selectEntryRow(1);
                                    return w.window().selectedEntry();
                                },
                                false},
                      TouchCase{"WhileTypingASearch",
                                [](UnlockedWindow& w) {
                                    // Selects the same row as ChosenInTheList; only the keyboard
                                    // focus differs, and with it the result.
                                    w.window().searchField()->setFocus();
                                    w.selectEntryRow(1);
                                    return w.note;
                                },
                                false},
                      TouchCase{"WithAButtonFocused",
                                [](UnlockedWindow& w) {
                                    // The content view is the parent, so it deletes the button
                                    // along with the window.
                                    auto* button =
                                        new QPushButton(QStringLiteral("Go"), w.window().contentView());
                                    // A hidden widget does not take the keyboard at once, so the
                                    // button is shown before it is focused.
                                    button->show();
                                    button->setFocus();
                                    w.selectEntryRow(0);
                                    return w.entry;
                                },
                                false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(Selection, EveryShownRecordIsStoredAsTheLastSelectionWithItsKeyBound)
{
    UnlockedWindow w;
    // A key that would break a statement pasted together from text.
    const int recordsBefore = DMEntry::count();
    auto quoted = DMEntry::create();
    quoted->setKey(QStringLiteral("it's'); DROP TABLE entries;--"));
    // Sorts after "C image", which puts this record at row 3.
    quoted->setName(QStringLiteral("D quoted"));
    quoted->setCategory(w.mixed);
    quoted->save();
    w.showMixed();

    // Reads the setting afresh on each call, so waitUntil can poll it until the window has stored
    // the new key.
    const auto stored = [&] { return w.manager().preferenceValue(QStringLiteral("QKSettingLastEntryGUID")); };
    ASSERT_TRUE(waitUntil([&] { return stored() == w.entry->key(); }));
    w.selectEntryRow(3);
    ASSERT_TRUE(waitUntil([&] { return stored() == quoted->key(); }));
    w.selectEntryRow(1);
    ASSERT_TRUE(waitUntil([&] { return stored() == w.note->key(); }));

    // Three selections were stored one after another. A single row shows that each replaced the
    // one before.
    const SQLRows rows = w.manager().rowsFor(
        QStringLiteral("SELECT scope, id FROM preferences WHERE name = 'QKSettingLastEntryGUID';"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value(0).toString(), VeilDBManager::applicationIdentifier());
    EXPECT_EQ(rows[0].value(1).toString().size(), 32);
    // Compared with the count taken before the save: one record more, and the table can still be
    // read.
    EXPECT_EQ(DMEntry::count(), recordsBefore + 1);
}

TEST(Selection, TheEntryInformationPanelFollowsTheSelectionAndClosesOnLock)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    w.showMixed();
    window.showEntryInfoWindow();
    // Fetched after the panel has been shown for the first time.
    QVEntryInfoPanelController* panel = window.entryInfoPanelController();
    ASSERT_TRUE(panel->window()->isVisible());
    EXPECT_EQ(panel->nameField()->text(), QStringLiteral("A entry"));
    EXPECT_EQ(panel->GUIDField()->text(), w.entry->key());
    EXPECT_FALSE(panel->createdField()->text().isEmpty());
    EXPECT_FALSE(panel->updatedField()->text().isEmpty());

    w.selectEntryRow(1);
    EXPECT_EQ(panel->GUIDField()->text(), w.note->key());
    // The selection stays as it is and nothing is saved; the panel has to pick up the new name
    // from the change of the record.
    window.selectedEntry()->setName(QStringLiteral("Renamed note"));
    EXPECT_EQ(panel->nameField()->text(), QStringLiteral("Renamed note"));

    // The panel must let go of the record, clear its texts and close, since a GUID or name left
    // there would outlast the lock.
    window.lockWindow();
    EXPECT_EQ(panel->entry(), nullptr);
    EXPECT_TRUE(panel->GUIDField()->text().isEmpty());
    EXPECT_FALSE(panel->window()->isVisible()) << "an empty panel stayed open over the lock screen";
}

TEST(Selection, ASearchMarksTheMatchingFieldOrTheNameAndFindsItInANote)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    // Starts the search directly instead of typing, then lets queued events run so that the mark
    // is in place when the checks look for it.
    const auto search = [&](const QString& text) {
        window.searchField()->setText(text);
        window.searchEntries();
        QCoreApplication::processEvents();
    };
    QKEntryViewController* editor = window.entryViewController();

    // A value: the row of the field that holds it.
    search(QStringLiteral("hunter"));
    // "hunter" is part of the password "hunter2", the field at row 1.
    ASSERT_EQ(window.selectedEntry()->key(), w.entry->key());
    QWidget* mark = window.detailPane().searchMatchHighlight();
    ASSERT_NE(mark, nullptr);
    QKFieldsTableView* fields = editor->fieldsView();
    EXPECT_EQ(mark->parentWidget(), fields->viewport());
    // visualRect is in viewport coordinates, so the two tops can be compared because the mark is a
    // child of that viewport.
    EXPECT_EQ(mark->geometry().top(), fields->visualRect(fields->model()->index(1, 0)).top());
    EXPECT_TRUE(mark->isVisible());

    // The name only: the name field is marked.
    search(QStringLiteral("A ent"));
    // Fetched again, because the mark now belongs to another widget than before.
    mark = window.detailPane().searchMatchHighlight();
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->parentWidget(), editor->view());
    EXPECT_EQ(mark->geometry().size(), editor->nameField()->size());
    // A second later the mark has gone.
    QPointer<QWidget> fading(mark);
    // A QPointer becomes null when its widget is deleted, so this waits for the mark to be
    // destroyed and not merely hidden.
    EXPECT_TRUE(waitUntil([&] { return fading.isNull(); }, 5000));

    // A note: its own search field takes the text and the first match is selected.
    search(QStringLiteral("milk"));
    ASSERT_EQ(window.selectedEntry()->key(), w.note->key());
    QKNoteViewController* note = window.noteViewController();
    EXPECT_EQ(note->searchInNoteField()->text(), QStringLiteral("milk"));
    // Selecting the match in the text is how a note shows it.
    EXPECT_EQ(note->noteTextView()->textCursor().selectedText(), QStringLiteral("milk"));
}

TEST(Selection, MenuCommandsSelectTheSmartGroupsAndFindInTheShownNote)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    CommandRouter& router = CommandRouter::shared();
    // The order matters: the shortcuts are numbered along this list.
    const std::pair<const char*, int> groups[] = {{"showFavoritesView", EditWindowController::FavoritesRow},
                                                  {"showRecentsView", EditWindowController::RecentsRow},
                                                  {"showJournalView", EditWindowController::JournalRow},
                                                  {"showHistoryView", EditWindowController::HistoryRow}};
    int digit = 1;
    for (const auto& [command, row] : groups) {
        SCOPED_TRACE(command);
        QAction* item = window.menuItem(QString::fromLatin1(command));
        ASSERT_NE(item, nullptr);
        // The digit rises with each pass, giving Ctrl+1 for Favourites up to Ctrl+4 for History.
        EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit++)));
        // Goes back to a category each time, so a command that did nothing would leave the wrong
        // row selected.
        w.showMixed();
        // The entry list is given as the place where the search for a handler starts, as if it had
        // the keyboard.
        EXPECT_TRUE(router.perform(QString::fromLatin1(command), nullptr, window.entriesView()));
        EXPECT_EQ(window.selectedSourceListRow(), row);
    }

    QAction* find = window.menuItem(QStringLiteral("activateSearchInNoteField"));
    ASSERT_NE(find, nullptr);
    const ValidatedItem findItem{
        QStringLiteral("activateSearchInNoteField"), ValidatedItem::Kind::MenuItem, {}};
    w.showMixed();
    EXPECT_FALSE(router.validate(findItem, {}, window.entriesView()).enabled)
        << "an entry has no note text to find in";
    w.selectEntryRow(1);
    EXPECT_TRUE(router.validate(findItem, {}, window.entriesView()).enabled);
    // A widget counts as visible only when its window is shown, which the check of the search
    // field below needs.
    window.window()->show();
    EXPECT_TRUE(router.perform(QStringLiteral("activateSearchInNoteField"), nullptr, window.entriesView()));
    EXPECT_TRUE(window.noteViewController()->searchInNoteField()->isVisible());
}

TEST(Selection, AnImageRecordBeingEditedTakesTheWindowsUndoAndRedo)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    w.showMixed();
    w.selectEntryRow(2);
    QKImageViewController* viewer = window.imageViewController();
    // Waits for the stored picture, since undo has to bring exactly this one back.
    ASSERT_TRUE(waitUntil([&] { return viewer->image().size() == QSize(40, 20); }));
    window.editEntry();
    ASSERT_TRUE(viewer->isEditing());
    QImage replacement(10, 10, QImage::Format_RGB32);
    replacement.fill(Qt::red);
    // Reports a new picture to the controller directly, as one change that can be undone.
    viewer->didUpdateImage(replacement, QStringLiteral("red"));
    CommandRouter& router = CommandRouter::shared();
    // The keyboard in the entry list, not on the picture.
    EXPECT_TRUE(router.perform(QStringLiteral("undo"), nullptr, window.entriesView()));
    // Undo returns from 10 by 10 to the stored 40 by 20, and redo below goes forward again.
    EXPECT_EQ(viewer->image().size(), QSize(40, 20));
    EXPECT_TRUE(router.perform(QStringLiteral("redo"), nullptr, window.entriesView()));
    EXPECT_EQ(viewer->image().size(), QSize(10, 10));
}

TEST(QuickLook, ShowsTheSelectedFieldUnmaskedAndOnlyWhenThereIsOne)
{
    int beeps = 0;
    // The handler is shared by all windows and holds a reference to the local counter, so it is
    // taken out again at the end of the test.
    EditWindowController::setBeepHandler([&] { ++beeps; });
    UnlockedWindow w;
    EditWindowController& window = w.window();

    // First case without a field: the category has no record at all. The answer is a beep, and no
    // window is made.
    window.selectCategory(w.rowOfCategory(QStringLiteral("Empty")));
    window.showQuickLook();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(window.quickLookWC(), nullptr);

    w.showMixed();
    // Second case: a record is shown, but none of its fields is selected.
    window.entryViewController()->fieldsView()->clearSelection();
    window.showQuickLook();
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(window.quickLookWC(), nullptr);

    window.entryViewController()->fieldsView()->selectRow(1);
    // The list must not show the password in clear here, or the check of the large window below
    // would prove nothing.
    ASSERT_NE(window.entryViewController()->fieldsView()->cellView(1, 1)->shownText(),
              QStringLiteral("hunter2"));
    window.showQuickLook();
    // Held through a QPointer, so the test can tell later that this controller was destroyed.
    QPointer<QKQuickLookWindowController> first = window.quickLookWC();
    ASSERT_TRUE(first);
    QWidget* largeType = first->window();
    EXPECT_TRUE(largeType->isVisible());
    // Window opacity need not be kept exactly, hence the tolerance.
    EXPECT_NEAR(largeType->windowOpacity(), 0.9, 0.01);
    EXPECT_EQ(largeType->windowTitle(), QStringLiteral("Password"));
    EXPECT_EQ(first->tableView()->rowCount(), 1);
    ASSERT_TRUE(first->cellView());
    EXPECT_EQ(first->cellView()->shownText(), QStringLiteral("hunter2")) << "in clear text";
    // The countdown belongs to one-time codes only, so a password has none.
    EXPECT_FALSE(first->progressView());
    EXPECT_GT(first->columnWidth(), 0);
    EXPECT_EQ(first->scrollViewHeightConstraint(), largeType->height());

    // A two-step field shows its code, never the seed, beside the countdown; the earlier
    // window is gone.
    window.entryViewController()->fieldsView()->selectRow(2);
    window.showQuickLook();
    EXPECT_TRUE(first.isNull());
    QKQuickLookWindowController* code = window.quickLookWC();
    ASSERT_TRUE(code->cellView());
    // The expected text goes through the same formatting as the cell, so the grouping of the
    // digits does not matter.
    EXPECT_EQ(code->cellView()->shownText(), QVTOTP::formattedCode(currentTOTPCode(kTwoStepSeed)));
    ASSERT_TRUE(code->progressView());
    // Asks whether the countdown would show in its window, whatever the state of the window
    // itself.
    EXPECT_TRUE(code->progressView()->isVisibleTo(code->window()));

    // Posts the notification without locking the window. The controller lives on, but has to hide
    // its window and drop the cell that holds the code.
    NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);
    EXPECT_FALSE(code->window()->isVisible());
    EXPECT_FALSE(code->cellView()) << "no value is left in the window";
    // The counter is about to go out of scope, and the handler still refers to it.
    EditWindowController::setBeepHandler(nullptr);
}

// The whole value shows; Escape or a click closes the window; the record's menu stays usable.
TEST(QuickLook, ShowsTheWholeValueAndEscapeOrAClickClosesIt)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    w.showMixed();
    window.window()->show();
    // Changes the record's field in memory without saving; the large window must show this new
    // text.
    w.entry->fields().at(1)->setValue(QStringLiteral("me@example.com"));
    window.entryViewController()->fieldsView()->selectRow(1);
    enum class Closing { EscapeInIt, EscapeInTheMainWindow, Click };
    // Each way of closing gets a newly opened window.
    for (const Closing closing : {Closing::EscapeInIt, Closing::EscapeInTheMainWindow, Closing::Click}) {
        window.showQuickLook();
        QKQuickLookWindowController* large = window.quickLookWC();
        QWidget* largeType = large->window();
        // Sizes and input events can be relied on only once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(largeType));
        QKFieldCellView* cell = large->cellView();
        ASSERT_TRUE(cell);
        // The width the text takes on one line in the large font. The cell's viewport must be
        // wider, or the end of the value would be hidden.
        const int needed =
            QFontMetrics(QKQuickLookWindowController::largeTypeFont()).horizontalAdvance(cell->shownText());
        EXPECT_GT(cell->textField()->viewport()->width(), needed) << "the value is cut off";
        // The main window's commands reach it from the large-type window's chain too.
        const ValidatedItem info{QStringLiteral("showEntryInfoWindow"), ValidatedItem::Kind::MenuItem, {}};
        EXPECT_TRUE(CommandRouter::shared().validate(info, {}, largeType).enabled)
            << "the Entry menu is off while the large-type window is in front";
        // The click goes to the table inside the window. Escape goes either to that window or to
        // the main window's entry list, and both have to close it.
        if (closing == Closing::Click)
            QTest::mouseClick(large->tableView()->viewport(), Qt::LeftButton);
        else
            QTest::keyClick(closing == Closing::EscapeInIt ? largeType : window.entriesView(),
                            Qt::Key_Escape);
        // A failure prints the way of closing as a number, from 0 for Escape in the window to 2
        // for the click.
        EXPECT_FALSE(largeType->isVisible()) << int(closing);
    }
}

TEST(QuickLook, LongAndTallValuesStayWithinTheScreen)
{
    UnlockedWindow w;
    EditWindowController& window = w.window();
    w.showMixed();
    const QRect visible = window.window()->screen()->availableGeometry();
    const DMFieldPtr password = w.entry->fields().at(1);
    // One value for each direction: 400 wide letters on a single line, then 200 short lines.
    for (const QString& value : {QString(400, QLatin1Char('W')), QStringLiteral("line\n").repeated(200)}) {
        password->setValue(value);
        // The row is selected again after the value has changed, before the large window is opened
        // for it.
        window.entryViewController()->fieldsView()->selectRow(1);
        window.showQuickLook();
        const QSize size = window.quickLookWC()->window()->size();
        EXPECT_LE(size.width(), visible.width());
        // The window has to leave at least 100 pixels of the available height free.
        EXPECT_LE(size.height(), visible.height() - 100);
    }
}

TEST(Selection, ForwardedCommandsActOnlyOnEntries)
{
    // Collects the addresses that launchField opens, so that the test can compare them.
    WorkspaceRecorder recorder;
    UnlockedWindow w;
    EditWindowController& window = w.window();
    auto site = DMField::create(DMType::typeWithMode(DMModeURLMode, QStringLiteral("Website")),
                                QStringLiteral("example.com"));
    // Placed at 0, it becomes the field that is selected when the entry is shown, and so the one
    // launchField opens.
    w.entry->insertFieldObject(site, 0);
    w.entry->save();
    w.showMixed();

    window.toggleAllMaskedFields();
    EXPECT_TRUE(window.entryViewController()->showProtectedFields());
    EXPECT_TRUE(window.maskingToolbarButton()->isChecked());
    window.launchField();
    // The stored text has no scheme; https is put in front when it is opened.
    EXPECT_EQ(recorder.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.com"))});

    // Showing another record masks again.
    w.selectEntryRow(1);
    EXPECT_FALSE(window.maskingToolbarButton()->isChecked());
    // With a note on show neither command may do anything: the button stays unchecked, and the
    // recorder still holds just the one address from before.
    window.toggleAllMaskedFields();
    window.launchField();
    EXPECT_FALSE(window.maskingToolbarButton()->isChecked());
    EXPECT_EQ(recorder.opened().size(), 1);
}

TEST(Lookback, AnUnreadableVaultIsSaidNotShownAsAnEmptyList)
{
    UnlockedWindow w;
    // Takes the table away under its name, so reading the entries fails.
    w.manager().execute(QStringLiteral("ALTER TABLE entries RENAME TO gone;"));
    // Given no answers; it is here to record the alert that is shown.
    AlertScript alerts;
    QKLookbackWindowController lookback;
    lookback.showWindow();
    // Put back before the checks, so the window is torn down with a complete vault even if one of
    // them ends the test.
    w.manager().execute(QStringLiteral("ALTER TABLE gone RENAME TO entries;"));

    EXPECT_TRUE(lookback.entries().isEmpty());
    ASSERT_EQ(alerts.shown().size(), 1);
    EXPECT_EQ(alerts.shown().first().messageText,
              QStringLiteral("The entries could not be read from the vault."));
}

TEST(Lookback, ListsOrdinaryEntriesOldestUpdateFirstAndADoubleClickSelectsOne)
{
    UnlockedWindow w;
    // The note and the image get the oldest dates of all. If the list did not leave them out, they
    // would stand at its top.
    const struct {
        DMEntryPtr record;
        const char* updated;
    } dates[] = {
        {w.entry, "2020-05-01 10:00:00"}, {w.note, "2000-01-01 00:00:00"}, {w.image, "2001-01-01 00:00:00"}};
    for (const auto& d : dates)
        w.manager().execute(QStringLiteral("UPDATE entries SET updated_at = ? WHERE id = ?;"),
                            {QString::fromLatin1(d.updated), d.record->key()});
    auto older = DMEntry::create();
    older->setName(QStringLiteral("Old login"));
    older->setCategory(w.mixed);
    older->save();
    // Written after the save and straight into the table, so the date stays as given. 2019 puts
    // this record ahead of "A entry" from 2020.
    w.manager().execute(QStringLiteral("UPDATE entries SET updated_at = '2019-01-01 00:00:00' WHERE id = ?;"),
                        {older->key()});

    QStringList asked;
    QKLookbackWindowController lookback;
    // Stands in for the main window and notes which keys it is asked to select.
    lookback.setSelectEntryWithGUID([&](const QString& key) { asked.append(key); });
    lookback.showWindow();

    QStringList names;
    for (const DMEntryPtr& record : lookback.entries()) {
        EXPECT_EQ(record->type(), DMEntryTypeEntry);
        names.append(record->name());
    }
    ASSERT_EQ(names.size(), 4);
    // Only the first two are compared by name. The other two are the fixture's own entries, whose
    // dates are not set here.
    EXPECT_EQ(names.mid(0, 2), (QStringList{QStringLiteral("Old login"), QStringLiteral("A entry")}));
    EXPECT_EQ(lookback.tableView()->model()->rowCount(), 4);

    QTableView* table = lookback.tableView();
    // Row 1 is "A entry", so the double click has to deliver its key.
    const QRect secondRow = table->visualRect(table->model()->index(1, 0));
    ASSERT_TRUE(secondRow.isValid());
    // An item view takes a double click only on the row the press before it hit.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, secondRow.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, secondRow.center());
    EXPECT_EQ(asked, QStringList{w.entry->key()});

    // -1 is the row of an invalid index and 4 is one past the last row. Neither may lead to a
    // request.
    lookback.doubleClickEntry(-1);
    lookback.doubleClickEntry(4);
    EXPECT_EQ(asked.size(), 1);
}

} // namespace
} // namespace rr::test
