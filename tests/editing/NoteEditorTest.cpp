// The note editor against a real vault: typed text reaches the note field and the vault, the
// name follows the note's first line, and nothing typed is lost to a save or a lock.
#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKNoteViewController.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

struct CountingDelegate : QKEditingViewControllerDelegate {
    void editingViewControllerDidFinishSavingEntry(ViewController*, const DMEntryPtr&) override
    {
        ++finished;
    }
    bool checkIfApplyingLargeChangeset() const override { return false; }
    int finished = 0;
};

struct NoteEditor : ::testing::Test {
    TestVault vault;
    CountingDelegate delegate;
    QKNoteViewController editor;
    DMEntryPtr note;

    void SetUp() override
    {
        note = DMEntry::create(DMEntryTypeNote);
        note->noteField()->setValue(QStringLiteral("Old"));
        note->setName(QStringLiteral("Old"));
        note->save();
        editor.view();
        editor.setEditingDelegate(&delegate);
        editor.setEntry(note);
    }

    QString stored() const
    {
        const DMEntryPtr read = DMEntry::entryWithKey(note->key());
        read->loadAssociations();
        return QKNoteViewController::noteText(*read);
    }

    void type(const QString& text) { QTest::keyClicks(editor.noteTextView(), text); }

    // The reports are queued on the main thread.
    void drainReports() { QCoreApplication::processEvents(); }
};

TEST_F(NoteEditor, TheNameFollowsTheFirstLineThatIsNotBlank)
{
    struct Case {
        QString text;
        QString name;
    };
    const QList<Case> cases{
        {QStringLiteral("Shopping\nmilk"), QStringLiteral("Shopping")},
        {QStringLiteral("\n   \n  Door code  \n1234"), QStringLiteral("Door code")},
        {QString(150, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
    };
    editor.startEditing();
    for (const Case& c : cases) {
        editor.noteTextView()->setPlainText(c.text);
        EXPECT_EQ(note->name(), c.name) << c.text.toStdString();
        EXPECT_EQ(note->noteField()->value(), c.text);
    }
    editor.noteTextView()->clear();
    EXPECT_TRUE(note->name().isEmpty()) << "an emptied note has no title to take";
}

TEST_F(NoteEditor, ReadOnlyUntilEditModeAndAClickStartsItOnce)
{
    type(QStringLiteral("ignored"));
    EXPECT_EQ(note->noteField()->value(), QStringLiteral("Old"));
    EXPECT_FALSE(editor.editingHasTakenPlace());

    QSignalSpy clicks(&editor, &QKNoteViewController::clickEditingChanged);
    QTest::mouseClick(editor.noteTextView()->viewport(), Qt::LeftButton);
    QTest::mouseClick(editor.noteTextView()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(editor.isEditing());
    ASSERT_EQ(clicks.count(), 1) << "a second click changes nothing";
    EXPECT_TRUE(clicks.at(0).at(0).toBool());

    QTest::keyClick(editor.noteTextView(), Qt::Key_End, Qt::ControlModifier);
    type(QStringLiteral(" typed"));
    EXPECT_EQ(note->noteField()->value(), QStringLiteral("Old typed"));
    EXPECT_TRUE(editor.autosaveTimer()->isActive());
}

TEST_F(NoteEditor, KeystrokesThatArriveDuringASaveAreKeptForTheNextSave)
{
    editor.startEditing();
    type(QStringLiteral("A"));
    // Typed while the save runs: they wait in the event queue until it has returned.
    for (const QChar c : QStringLiteral("BC"))
        QCoreApplication::postEvent(editor.noteTextView(),
                                    new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
    editor.saveChanges();
    EXPECT_EQ(stored(), QStringLiteral("AOld"));
    QCoreApplication::processEvents();
    EXPECT_EQ(note->noteField()->value(), QStringLiteral("ABCOld"));
    EXPECT_TRUE(editor.editingHasTakenPlace()) << "the later keystrokes still count as unsaved";
    editor.saveChanges();
    EXPECT_EQ(stored(), QStringLiteral("ABCOld"));
    EXPECT_FALSE(editor.editingHasTakenPlace());
}

TEST_F(NoteEditor, EndingEditModeForALockSavesWhatWasTypedBeforeTheCompletion)
{
    editor.startEditing();
    type(QStringLiteral("Wifi: hunter2"));
    QTest::keyClick(editor.noteTextView(), Qt::Key_Return);
    bool completed = false;
    editor.endEditingWithCompletion([&] {
        completed = true;
        EXPECT_EQ(stored(), QStringLiteral("Wifi: hunter2\nOld"));
    });
    EXPECT_TRUE(completed) << "the lock waits for the completion";
    EXPECT_FALSE(editor.isEditing());
    EXPECT_TRUE(editor.noteTextView()->isReadOnly());
    EXPECT_FALSE(editor.autosaveTimer()->isActive());
    EXPECT_EQ(note->name(), QStringLiteral("Wifi: hunter2"));
    drainReports();
    EXPECT_EQ(delegate.finished, 1);
}

TEST_F(NoteEditor, EverySaveStepReportsOnceAlsoWithoutChanges)
{
    editor.stopEditing();
    drainReports();
    EXPECT_EQ(delegate.finished, 1) << "outside edit mode";

    editor.startEditing();
    editor.saveChanges();
    drainReports();
    EXPECT_EQ(delegate.finished, 2) << "a tick without changes";
    EXPECT_EQ(stored(), QStringLiteral("Old"));

    type(QStringLiteral("x"));
    editor.stopEditing();
    drainReports();
    EXPECT_EQ(delegate.finished, 3);
    EXPECT_EQ(stored(), QStringLiteral("xOld"));
}

TEST_F(NoteEditor, LeavingTheNoteWhileEditingKeepsTheText)
{
    editor.startEditing();
    type(QStringLiteral("kept "));
    editor.setEntry(nullptr);
    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(stored(), QStringLiteral("kept Old"));
    EXPECT_TRUE(editor.noteTextView()->toPlainText().isEmpty());
}

} // namespace
} // namespace rr::test
