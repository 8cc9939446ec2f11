// The note editor against a real vault: typed text reaches the note field and the vault, the
// name follows the note's first line, and nothing typed is lost to a save or a lock.
#include "editing/QKEditingViewControllerDelegate.h"
#include "editing/QKEditorPreferenceKeys.h"
#include "editing/QKNoteDataDetector.h"
#include "editing/QKNoteViewController.h"
#include "frameworks/RAViroDezad/DMField.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// Drives a note view controller with synthetic keystrokes, clicks and notifications, then compares
// the text view, the note field in memory and the text read back by key. The fixture saves a note
// holding "Old" and shows it in the editor before a test starts, so typed text lands in front of
// "Old" unless the test moves the cursor. Finished saves are reported through the event queue, so
// a test must drain it before reading the delegate's count. Link detection and writing direction
// are also checked on bare strings from tables of cases.
struct CountingDelegate : QKEditingViewControllerDelegate {
    void editingViewControllerDidFinishSavingEntry(ViewController*, const DMEntryPtr&) override
    {
        ++finished;
    }
    bool checkIfApplyingLargeChangeset() const override { return false; }
    int finished = 0;
};

// Members are built in this order and destroyed in reverse, so the note and the editor go before
// the delegate and the vault they work with.
struct NoteEditor : ::testing::Test {
    TestVault vault;
    CountingDelegate delegate;
    QKNoteViewController editor;
    DMEntryPtr note;

    void SetUp() override
    {
        // The name is set by hand along with the field, because no editor holds this note yet to
        // derive one from the other.
        note = DMEntry::create(DMEntryTypeNote);
        note->noteField()->setValue(QStringLiteral("Old"));
        note->setName(QStringLiteral("Old"));
        note->save();
        // The view is made before the entry is set; the stored link detection preference is read
        // at this point, so a later change has to arrive as a notification.
        editor.view();
        editor.setEditingDelegate(&delegate);
        editor.setEntry(note);
    }

    // Looks the note up by its key instead of asking the note member, so that a test can hold the
    // saved text against what the editor changed in memory. The associations are loaded before the
    // text is read from the entry.
    QString stored() const
    {
        const DMEntryPtr read = DMEntry::entryWithKey(note->key());
        read->loadAssociations();
        return QKNoteViewController::noteText(*read);
    }

    // Sends key presses and releases to the widget, so the text goes in at the cursor and
    // read-only mode can refuse it, which a call to setPlainText would bypass.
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
    // In the second case the empty line and the line of three spaces are skipped, and "  Door code
    // " is trimmed. In the third, a line of 150 characters gives a name cut to 100.
    const QList<Case> cases{
        {QStringLiteral("Shopping\nmilk"), QStringLiteral("Shopping")},
        {QStringLiteral("\n   \n  Door code  \n1234"), QStringLiteral("Door code")},
        {QString(150, QLatin1Char('x')), QString(100, QLatin1Char('x'))},
    };
    editor.startEditing();
    for (const Case& c : cases) {
        // Replaces the whole text in one change; name and field must both follow at once, with no
        // save in between.
        editor.noteTextView()->setPlainText(c.text);
        EXPECT_EQ(note->name(), c.name) << c.text.toStdString();
        // The field keeps the text as typed, blank lines and all 150 characters included; trimming
        // and cutting apply to the name alone.
        EXPECT_EQ(note->noteField()->value(), c.text);
    }
    editor.noteTextView()->clear();
    EXPECT_TRUE(note->name().isEmpty()) << "an emptied note has no title to take";
}

TEST_F(NoteEditor, ReadOnlyUntilEditModeAndAClickStartsItOnce)
{
    // The text view is still read-only here, so the keys must neither change the field nor mark
    // the note as edited.
    type(QStringLiteral("ignored"));
    EXPECT_EQ(note->noteField()->value(), QStringLiteral("Old"));
    EXPECT_FALSE(editor.editingHasTakenPlace());

    QSignalSpy clicks(&editor, &QKNoteViewController::clickEditingChanged);
    // The clicks go to the viewport because a scroll area's mouse events arrive there and not at
    // the outer widget.
    QTest::mouseClick(editor.noteTextView()->viewport(), Qt::LeftButton);
    QTest::mouseClick(editor.noteTextView()->viewport(), Qt::LeftButton);
    EXPECT_TRUE(editor.isEditing());
    ASSERT_EQ(clicks.count(), 1) << "a second click changes nothing";
    // The signal's first argument is the new state, true for edit mode switched on.
    EXPECT_TRUE(clicks.at(0).at(0).toBool());

    // Ctrl+End puts the cursor behind "Old", wherever the click left it, so the next keys append.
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
    // The two posted events belong to the event queue now and have not been delivered, so this
    // save sees "AOld" and nothing of B or C.
    editor.saveChanges();
    EXPECT_EQ(stored(), QStringLiteral("AOld"));
    // Delivers B and then C behind the A, where the cursor stayed. A save that reloaded the text
    // or moved the cursor would break the expected "ABCOld".
    QCoreApplication::processEvents();
    EXPECT_EQ(note->noteField()->value(), QStringLiteral("ABCOld"));
    EXPECT_TRUE(editor.editingHasTakenPlace()) << "the later keystrokes still count as unsaved";
    // The second save picks up the late keys, and only then may the unsaved mark go.
    editor.saveChanges();
    EXPECT_EQ(stored(), QStringLiteral("ABCOld"));
    EXPECT_FALSE(editor.editingHasTakenPlace());
}

TEST_F(NoteEditor, EndingEditModeForALockSavesWhatWasTypedBeforeTheCompletion)
{
    editor.startEditing();
    type(QStringLiteral("Wifi: hunter2"));
    // Return is sent as a key of its own and pushes "Old" to the second line, so the typed line
    // alone becomes the name.
    QTest::keyClick(editor.noteTextView(), Qt::Key_Return);
    bool completed = false;
    // The completion has to run before this call returns, since the flag is checked right after it
    // without draining events. Reading the stored text inside it proves that the save came first.
    editor.endEditingWithCompletion([&] {
        completed = true;
        EXPECT_EQ(stored(), QStringLiteral("Wifi: hunter2\nOld"));
    });
    EXPECT_TRUE(completed) << "the lock waits for the completion";
    EXPECT_FALSE(editor.isEditing());
    EXPECT_TRUE(editor.noteTextView()->isReadOnly());
    EXPECT_FALSE(editor.autosaveTimer()->isActive());
    EXPECT_EQ(note->name(), QStringLiteral("Wifi: hunter2"));
    // Saving and leaving edit mode together must give one report, not one for each step.
    drainReports();
    EXPECT_EQ(delegate.finished, 1);
}

TEST_F(NoteEditor, EverySaveStepReportsOnceAlsoWithoutChanges)
{
    // Edit mode was never started, yet the caller still gets its report. A count of one also shows
    // that setting the entry during SetUp reported nothing.
    editor.stopEditing();
    drainReports();
    EXPECT_EQ(delegate.finished, 1) << "outside edit mode";

    editor.startEditing();
    editor.saveChanges();
    drainReports();
    EXPECT_EQ(delegate.finished, 2) << "a tick without changes";
    EXPECT_EQ(stored(), QStringLiteral("Old"));

    // This time there is something to save, and stopping still adds a single report, from two to
    // three.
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
    // Taking the entry away must save into the old note before the editor lets go of it. The
    // fixture keeps its own pointer, so stored() can still find the key.
    editor.setEntry(nullptr);
    EXPECT_FALSE(editor.isEditing());
    EXPECT_EQ(stored(), QStringLiteral("kept Old"));
    EXPECT_TRUE(editor.noteTextView()->toPlainText().isEmpty());
}

TEST(NoteDataDetector, FindsLinksMailAndPhoneOfAllowedSchemesOnly)
{
    struct Case {
        QString text;
        QStringList urls;
    };
    // The full stop after "b=1" and the brackets around the www address stay outside the link, and
    // a bare www address gets https. Phone numbers lose spaces, brackets and hyphens: "(555)
    // 010-2030" becomes tel:5550102030.
    const QList<Case> cases{
        {QStringLiteral("See https://example.com/a?b=1."), {QStringLiteral("https://example.com/a?b=1")}},
        {QStringLiteral("(www.example.org)"), {QStringLiteral("https://www.example.org")}},
        {QStringLiteral("mail jo@example.com now"), {QStringLiteral("mailto:jo@example.com")}},
        {QStringLiteral("call +41 44 668 18 00 or (555) 010-2030"),
         {QStringLiteral("tel:+41446681800"), QStringLiteral("tel:5550102030")}},
        // Codes and card numbers are no phone numbers.
        {QStringLiteral("PIN 12345678, card 4111 1111 1111 1111"), {}},
        // Schemes the workspace would refuse stay plain text.
        {QStringLiteral("javascript:alert(1) file:///etc/passwd ftp://example.com smb://host/share"), {}},
        {QStringLiteral("https:// and http://"), {}},
        // The address inside a link is part of the link.
        {QStringLiteral("https://jo@example.com/x"), {QStringLiteral("https://jo@example.com/x")}},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const QKNoteDataDetector::Link& link : QKNoteDataDetector::detect(c.text))
            found.append(link.url.toString());
        // Comparing whole lists checks order and number too, so an extra link fails just as a
        // missing one does.
        EXPECT_EQ(found, c.urls) << c.text.toStdString();
    }
}

TEST_F(NoteEditor, DetectedLinksFollowThePreferenceAndOpenOnlyWhenReadOnly)
{
    WorkspaceRecorder recorder;
    const QString text = QStringLiteral("Portal https://example.com\nnot javascript:alert(1)");
    note->noteField()->setValue(text);
    // The field was changed behind the editor's back, so the entry is taken out and set again to
    // load the new text.
    editor.setEntry(nullptr);
    editor.setEntry(note);
    EXPECT_FALSE(editor.isDataDetectionEnabled()) << "off unless the preference asks";
    EXPECT_TRUE(editor.detectedLinks().isEmpty());

    // The new value travels in the notification itself; nothing is written to the user defaults
    // here.
    const auto post = [](bool on) {
        NotificationCenter::defaultCenter().post(QKPreferenceNoteDataDetectionKey, nullptr,
                                                 {{QKPreferenceChangeValueKey, on}});
    };
    post(true);
    ASSERT_EQ(editor.detectedLinks().size(), 1);
    // The link is marked by an extra selection, which changes how the text looks but not the
    // document.
    EXPECT_EQ(editor.noteTextView()->extraSelections().size(), 1);
    // This is offset 15, in the middle of the address that starts at 7, so a hit anywhere inside
    // the link has to count.
    const int link = int(text.indexOf(QStringLiteral("example")));
    EXPECT_TRUE(editor.openLinkAt(link));
    EXPECT_FALSE(editor.openLinkAt(int(text.indexOf(QStringLiteral("alert")))));
    EXPECT_EQ(recorder.opened(), (QList<QUrl>{QUrl(QStringLiteral("https://example.com"))}));

    // Edit mode shows the plain text; leaving it brings the links back.
    editor.startEditing();
    EXPECT_TRUE(editor.detectedLinks().isEmpty());
    EXPECT_FALSE(editor.openLinkAt(link));
    // An empty completion is accepted when the caller has nothing to run afterwards.
    editor.endEditingWithCompletion({});
    EXPECT_EQ(editor.detectedLinks().size(), 1);

    post(false);
    EXPECT_TRUE(editor.detectedLinks().isEmpty());
    EXPECT_TRUE(editor.noteTextView()->extraSelections().isEmpty());
    // Still the one address from before: the attempts on plain text and in edit mode opened
    // nothing.
    EXPECT_EQ(recorder.opened().size(), 1);

    // The stored preference is read when the view is made.
    UserDefaults::standardUserDefaults().setBool(true, QKPreferenceNoteDataDetectionKey);
    // The last notification said false, so a link in this second editor can come only from the
    // stored value.
    QKNoteViewController fresh;
    fresh.view();
    fresh.setEntry(note);
    EXPECT_EQ(fresh.detectedLinks().size(), 1);
    fresh.view()->resize(500, 200);
    // Saving an image does not create its folder, so the folder is made first.
    QDir().mkpath(artifactDirectory());
    fresh.view()->grab().save(artifactDirectory() + QStringLiteral("/note-detected-link.png"));
    UserDefaults::standardUserDefaults().removeObjectForKey(QKPreferenceNoteDataDetectionKey);
}

TEST_F(NoteEditor, TheWritingDirectionFollowsMostOfTheTextAndTheFontThePreference)
{
    struct Case {
        QString text;
        Qt::LayoutDirection direction;
    };
    // "Wi-Fi: שלום" has four letters of each script and stays left to right. The Arabic case
    // starts with three Latin letters but has twelve Arabic ones, so the first letter does not
    // decide. Digits alone give left to right.
    const QList<Case> cases{
        {QStringLiteral("שלום עולם"), Qt::RightToLeft},
        {QStringLiteral("Wi-Fi: שלום"), Qt::LeftToRight},
        {QStringLiteral("PIN: مرحبا بالعالم"), Qt::RightToLeft},
        {QStringLiteral("1234"), Qt::LeftToRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QKNoteViewController::writingDirection(c.text), c.direction) << c.text.toStdString();

    note->noteField()->setValue(QStringLiteral("שלום עולם"));
    editor.setEntry(nullptr);
    editor.setEntry(note);
    EXPECT_EQ(editor.noteTextView()->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
    EXPECT_EQ(editor.noteTextView()->font().pointSize(), 14);

    EXPECT_EQ(editor.noteTextView()->font().family(),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());

    // The General preference's switch reaches the shown note at once, and back: the system's
    // fixed font, whatever fonts the machine has (fontconfig may give the one it chooses no
    // spacing, so that Qt does not report it as fixed pitch).
    for (const bool fixedWidth : {true, false}) {
        NotificationCenter::defaultCenter().post(QKPreferenceUseFixedWidthFontKey, nullptr,
                                                 {{QKPreferenceChangeValueKey, fixedWidth}});
        EXPECT_EQ(
            editor.noteTextView()->font().family(),
            QFontDatabase::systemFont(fixedWidth ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont)
                .family());
        // A system font brings its own size, so the 14 points have to be applied again after each
        // switch.
        EXPECT_EQ(editor.noteTextView()->font().pointSize(), 14);
    }
}

} // namespace
} // namespace rr::test
