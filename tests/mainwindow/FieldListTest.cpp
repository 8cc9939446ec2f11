// The main window's Add and Remove commands on the shown entry's fields: they enter edit mode
// when needed, do the whole job, and what they did is in the vault when editing ends.
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "platform/ui/UndoManager.h"
#include "tests/mainwindow/MainWindowFixture.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The fixture's vault holds Banking (source row 5) with "Current account" and "Savings".
constexpr int kBankingRow = 5;

// Holds one logged-in window with a record of the Banking category shown. The lock control is
// declared before the window and so outlives it, and TearDown() still detaches it first.
class FieldList : public ::testing::Test {
  protected:
    void SetUp() override
    {
        controller().setApplicationLockControl(&lockControl);
        window.loginWith(QString::fromUtf8(FakeVaultDocument::kPassword));
        controller().selectCategory(kBankingRow);
        // A fatal failure here ends SetUp() and keeps the test body from running, so the tests may
        // use `shown` without a null check.
        ASSERT_NE(controller().selectedEntry(), nullptr);
        shown = controller().selectedEntry();
        shown->loadAssociations();
    }
    void TearDown() override { controller().setApplicationLockControl(nullptr); }

    EditWindowController& controller() { return *window.controller; }
    QKEntryViewController& editor() { return *controller().entryViewController(); }
    // Looks the record up by its key instead of reading `shown`, whose fields already differ while
    // editing is under way. A field comes out as "label=value", in field order, so a lost, added
    // or moved field changes the list.
    QStringList storedLabels() const
    {
        const DMEntryPtr stored = DMEntry::entryWithKey(shown->key());
        stored->loadAssociations();
        QStringList labels;
        for (const DMFieldPtr& field : stored->fields())
            labels << field->labelName() + QLatin1Char('=') + field->value();
        return labels;
    }
    // Call this in edit mode only: editEntry() switches, and the Remove test uses the same call to
    // start editing. The event rounds come before the wait because a check made too early could
    // find no blocking operation yet and pass at once.
    void endEditing()
    {
        controller().editEntry();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return !controller().blockingOperationInProgress(); }));
    }

    FakeLockControl lockControl;
    MainWindowUnderTest window;
    DMEntryPtr shown;
};

TEST_F(FieldList, AddFromViewModeEntersEditModeAndTheTypedValueIsKept)
{
    const QStringList before = storedLabels();
    ASSERT_FALSE(editor().isEditing());
    controller().addFieldOrAttachment();
    ASSERT_TRUE(editor().isEditing());
    ASSERT_EQ(shown->fields().size(), before.size() + 1);
    // The new value takes the keyboard on the next turn.
    ASSERT_TRUE(waitUntil([&] { return editor().selectedField() == shown->fields().last(); }));
    // The new field is the last one: with two fields before, it sits in row 2.
    const int row = int(shown->fields().size()) - 1;
    QPlainTextEdit* value =
        editor().fieldsView()->cellView(row, QKFieldsTableView::valueColumnIndex)->textField();
    ASSERT_TRUE(waitUntil([&] { return value->hasFocus(); }));
    QTest::keyClicks(value, QStringLiteral("s3cret"));
    endEditing();
    EXPECT_EQ(storedLabels(), before + QStringList{QStringLiteral("Password=s3cret")});
}

TEST_F(FieldList, RemoveTakesTheSelectedFieldAndUndoBringsItBack)
{
    const QStringList before = storedLabels();
    // Rows 0 and 1 are both removed in turn, so two fields are needed.
    ASSERT_GE(before.size(), 2);
    controller().editEntry();
    editor().fieldsView()->selectRow(0);
    controller().removeFieldOrAttachments();
    EXPECT_EQ(shown->fields().size(), before.size() - 1);
    EXPECT_EQ(editor().undoManager()->undoActionName(), QStringLiteral("Remove Field"));
    editor().undoManager()->undo();
    // Row 1 is the old second field only if the undo put the first one back: from [a, b], removing
    // row 0 leaves [b], undo gives [a, b], and removing row 1 leaves [a].
    editor().fieldsView()->selectRow(1);
    controller().removeFieldOrAttachments();
    endEditing();
    QStringList expected = before;
    expected.removeAt(1);
    EXPECT_EQ(storedLabels(), expected);
}

} // namespace
} // namespace rr::test
