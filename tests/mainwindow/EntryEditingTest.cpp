// The entry editor in the main window: what is typed in edit mode reaches the vault however edit
// mode ends, and Undo and Redo take back and replay its changes by name.
#include "editing/QKAttachmentWindowController.h"
#include "editing/QKAttachmentWindowsController.h"
#include "editing/QKAttachmentsViewController.h"
#include "editing/QKEntryAttachmentsController.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMFileAttachment.h"
#include "mainwindow/MainWindowAttachments.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/PanelScript.h"
#include "platform/ui/UndoManager.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The fixture's vault holds Banking (source row 5) with "Current account" and "Savings".
constexpr int kBankingRow = 5;

// Each test starts with a logged-in main window that shows an entry of the Banking category. The
// helpers act through the widgets, as a user would, and stored() reads the outcome from the vault
// and not from the editor.
class EntryEditing : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The lock control is handed over before the login, so it is in place from the moment the
        // vault is open.
        controller().setApplicationLockControl(&lockControl);
        window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        // A fatal failure in SetUp keeps the test body from running, so the tests may rely on an
        // open vault and a selected entry.
        ASSERT_FALSE(controller().isShowingLoginView());
        controller().selectCategory(kBankingRow);
        ASSERT_NE(controller().selectedEntry(), nullptr);
        // Remembered as a key because the selection can change during a test, while stored() must
        // still find this entry.
        shownKey = controller().selectedEntry()->key();
    }
    // The controller holds a plain pointer to a member of this fixture, so it is taken away before
    // the members are destroyed.
    void TearDown() override { controller().setApplicationLockControl(nullptr); }

    EditWindowController& controller() { return *window.controller; }
    QKEntryViewController& editor() { return *controller().entryViewController(); }
    QPlainTextEdit* valueEditor(int row)
    {
        // The cell is looked up on every call, so no pointer to an editor is kept while the table
        // may rebuild its rows. The row must exist.
        return editor().fieldsView()->cellView(row, QKFieldsTableView::valueColumnIndex)->textField();
    }
    // Clicks into a value, as a user does, and types text at its end.
    void typeIntoValue(int row, const QString& text)
    {
        QPlainTextEdit* value = valueEditor(row);
        // The focus comes first, as with a real click. The cursor is then moved to the end, so the
        // text is appended to the value whatever the focus did to the selection.
        value->setFocus(Qt::MouseFocusReason);
        value->moveCursor(QTextCursor::End);
        QTest::keyClicks(value, text);
    }
    void settle()
    {
        // A save may be started by a queued event. Without these rounds the wait below could look
        // before the operation has begun and return at once.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // A timeout here ends this helper only. The calling test continues and fails at its own
        // checks.
        ASSERT_TRUE(waitUntil([&] { return !controller().blockingOperationInProgress(); }));
    }
    bool perform(const char* command)
    {
        // The command is sent from the focused widget, the way a shortcut would arrive, so it has
        // to find its way to the editor's undo manager by itself.
        return CommandRouter::shared().perform(QString::fromLatin1(command), nullptr,
                                               controller().window()->focusWidget());
    }
    // The record as the vault holds it now, read afresh.
    DMEntryPtr stored() const
    {
        for (const DMEntryPtr& entry : DMEntry::getEntries())
            if (entry->key() == shownKey) {
                // Fields and attachments are associations of the entry, so they are loaded before
                // it is handed to a test.
                entry->loadAssociations();
                return entry;
            }
        // Null when the entry is no longer in the vault. Some callers dereference the result
        // directly, so check it first where the entry could be gone.
        return nullptr;
    }

    // Declared before the window, and therefore destroyed after it.
    FakeLockControl lockControl;
    MainWindowUnderTest window;
    QString shownKey;
};

TEST_F(EntryEditing, ViewModeShowsTheEntryAndEditModeTakesTyping)
{
    EXPECT_EQ(editor().nameField()->text(), controller().selectedEntry()->name());
    EXPECT_EQ(editor().categoryLabel()->text(), QStringLiteral("Banking"));
    EXPECT_TRUE(editor().nameField()->isReadOnly());
    EXPECT_TRUE(valueEditor(0)->isReadOnly());

    // editEntry() is a toggle: this call enters edit mode and the next one leaves it, saving what
    // was changed.
    controller().editEntry();
    EXPECT_FALSE(editor().nameField()->isReadOnly());
    EXPECT_FALSE(valueEditor(0)->isReadOnly());
    // The name field takes the focus on entering edit mode, so typing starts there without a
    // click.
    EXPECT_EQ(controller().window()->focusWidget(), static_cast<QWidget*>(editor().nameField()));

    // Leaving without a change writes nothing: a refused write would show.
    controller().editEntry();
    settle();
    EXPECT_TRUE(editor().nameField()->isReadOnly());
    EXPECT_TRUE(valueEditor(0)->isReadOnly());
    EXPECT_EQ(editor().numberOfChangesMade(), 0u);
}

TEST_F(EntryEditing, ATypedValueIsInTheVaultAfterItIsClosedAndOpenedAgain)
{
    // The same row edited twice in a row, without another row selected between: both count.
    for (const char* typed : {"-typed", "-again"}) {
        // A complete edit in each round: enter, type, leave, and wait for the save before the next
        // one starts.
        controller().editEntry();
        typeIntoValue(0, QString::fromLatin1(typed));
        controller().editEntry();
        settle();
    }

    // Closing and reopening discards the objects in memory, so the value read below can only come
    // from what was written.
    window.document.manager.reallyCloseDatabase();
    ASSERT_TRUE(window.document.manager.openRurureruDatabaseWithPassword(
        SecureString::fromUtf8(FakeVaultDocument::kPassword)));
    const DMEntryPtr reopened = stored();
    ASSERT_NE(reopened, nullptr);
    // The value began as "jo". The first round made it "jo-typed" and the second appended
    // "-again".
    EXPECT_EQ(reopened->fields().at(0)->value(), QStringLiteral("jo-typed-again"));
}

TEST_F(EntryEditing, UndoAndRedoTakeBackAndReplayChangesByName)
{
    controller().editEntry();
    const QString oldName = editor().nameField()->text();
    // Without this key the typed letter would replace the selected name instead of being appended
    // to it.
    QTest::keyClick(editor().nameField(), Qt::Key_End); // the name comes selected
    QTest::keyClicks(editor().nameField(), QStringLiteral("X"));
    typeIntoValue(0, QStringLiteral("!"));
    // Return hands over the value while edit mode is still on, and the change is expected on the
    // undo stack right away. The name change made before it lies underneath.
    QTest::keyClick(valueEditor(0), Qt::Key_Return);
    UndoManager* undo = editor().undoManager();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Field Value"));

    // Undo works backwards: the field value goes first, then the name. Both the entry and its
    // widget are compared, since either could be left behind.
    ASSERT_TRUE(perform("undo"));
    EXPECT_EQ(controller().selectedEntry()->fields().at(0)->value(), QStringLiteral("jo"));
    EXPECT_EQ(valueEditor(0)->toPlainText(), QStringLiteral("jo"));
    EXPECT_EQ(undo->redoActionName(), QStringLiteral("Change Field Value"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Name"));

    ASSERT_TRUE(perform("undo"));
    EXPECT_EQ(controller().selectedEntry()->name(), oldName);
    EXPECT_EQ(editor().nameField()->text(), oldName);
    EXPECT_EQ(undo->redoActionName(), QStringLiteral("Change Name"));

    // Redo replays in the original order, the name and then the value, so the value change is on
    // top of the undo stack again.
    ASSERT_TRUE(perform("redo"));
    ASSERT_TRUE(perform("redo"));
    EXPECT_EQ(controller().selectedEntry()->name(), oldName + QStringLiteral("X"));
    EXPECT_EQ(controller().selectedEntry()->fields().at(0)->value(), QStringLiteral("jo!"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Field Value"));

    // Leaving edit mode saves and takes the edit's history with it.
    controller().editEntry();
    settle();
    // The history belongs to a single edit. Once it is saved, Undo must not reach back into it.
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(stored()->fields().at(0)->value(), QStringLiteral("jo!"));
}

TEST_F(EntryEditing, AFavoriteMarkIsSavedAtOnceAndItsUndoToo)
{
    // Called outside edit mode, so there is no later save to rely on: the mark has to be written
    // by the toggle itself.
    controller().toggleFavoriteStatus();
    settle();
    EXPECT_TRUE(stored()->is_favorite());
    EXPECT_FALSE(editor().favoriteLabel()->text().isEmpty());
    UndoManager* undo = editor().undoManager();
    ASSERT_EQ(undo->undoActionName(), QStringLiteral("Change Favorite Status"));

    // The undo has to write too. If it changed only the entry in memory, the vault would keep the
    // mark, as nothing else saves it.
    undo->undo();
    settle();
    EXPECT_FALSE(stored()->is_favorite()) << "the undone mark is in the vault without an edit";
    EXPECT_TRUE(editor().favoriteLabel()->text().isEmpty());
    EXPECT_FALSE(controller().isEditing());
}

TEST_F(EntryEditing, EndingEditModeByLockOrSelectionKeepsWhatIsStillBeingTyped)
{
    struct Case {
        const char* name;
        // The action that ends edit mode. It runs in the middle of an edit, with a value still
        // being typed.
        std::function<void()> end;
    };
    const Case cases[] = {
        {"lock", [this] { controller().endEditingWithCompletion([] {}); }},
        {"another entry selected",
         [this] {
             // Picks the first entry other than the shown one and stops there, so the selection
             // changes exactly once.
             for (const DMEntryPtr& other : controller().entries())
                 if (other->key() != shownKey) {
                     controller().selectEntry(other);
                     return;
                 }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting the category again brings the first entry back after a case that moved to
        // another one. The next line makes sure of it before anything is typed.
        controller().selectCategory(kBankingRow);
        ASSERT_EQ(controller().selectedEntry()->key(), shownKey);
        controller().editEntry();
        // Read anew for each case, because both edit the same entry: the second case finds the "+"
        // of the first and adds another.
        const QString name = editor().nameField()->text();
        QTest::keyClick(editor().nameField(), Qt::Key_End); // the name comes selected
        QTest::keyClicks(editor().nameField(), QStringLiteral("+"));
        // No Return follows, so the text is still in the cell's editor when edit mode ends. This
        // is the input that would be lost if ending did not collect it first. Row 1 is the second
        // field.
        typeIntoValue(1, QStringLiteral("?"));
        c.end();
        settle();
        EXPECT_FALSE(controller().isEditing());
        const DMEntryPtr saved = stored();
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->name(), name + QStringLiteral("+"));
        EXPECT_TRUE(saved->fields().at(1)->value().endsWith(QStringLiteral("?")));
    }
}

TEST_F(EntryEditing, OpenShowsTheWindowsViewerWhoseExportAsksForThePasswordFirst)
{
    const DMEntryPtr entry = controller().selectedEntry();
    // The attachment is added and saved directly on the entry, not through the editor, so the view
    // has to be refreshed before its tab can list it.
    entry->addAttachment(DMFileAttachment::create(QStringLiteral("card.txt"), "4111 1111", "text/plain"));
    entry->save();
    editor().updateView();
    editor().selectTab(QKEntryViewController::AttachmentsTab);
    // Showing attachments works on the selection, so index 0 is selected before Open is called.
    editor().attachmentsViewController()->selectAttachmentIndexes({0});

    QKAttachmentWindowsController* windows = MainWindowAttachments::of(controller()).windowsController();
    ASSERT_TRUE(windows->openWindows().isEmpty());
    editor().attachments()->showAttachments();
    ASSERT_EQ(windows->openWindows().size(), 1) << "Open reached no viewer";
    QKAttachmentWindowController* viewer = windows->openWindows().first();
    // The viewer must hold the entry's own attachment object.
    EXPECT_EQ(viewer->attachment(), entry->attachments().first());
    ASSERT_NE(viewer->exportButton(), nullptr);

    const QString folder = window.document.home.path() + QStringLiteral("/exported");
    ASSERT_TRUE(QDir().mkpath(folder));
    PanelScript panels;
    // The answer is queued before the click, because the folder panel is asked for while the
    // export runs and nobody is there to respond to it.
    panels.answer({folder});
    viewer->exportButton()->click();
    const QString exported = folder + QStringLiteral("/card.txt");
    // The file is not expected as soon as the click returns, so the test waits for it to appear.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(exported); })) << "nothing was exported";
    // Exactly one password challenge for one export: none would mean an unprotected export, and
    // more would mean asking repeatedly.
    EXPECT_EQ(window.document.authorizationChallenges, 1);
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("4111 1111"));
}

} // namespace
} // namespace rr::test
