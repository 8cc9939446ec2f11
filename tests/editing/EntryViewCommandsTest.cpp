/*
 * Drives the commands of a shown entry without a window on screen: opening links, masking values
 * and copying, plus the reading and searching of a note. Each entry test builds a one-field entry,
 * hands it to the editor and selects row 0, because the commands work on the selected field.
 * Results are read from the side they affect: the recorder for opened links, the cell for shown
 * text and the clipboard for copies. Refusals are checked as closely as successes, both by the
 * returned or validated state and by the absence of any effect.
 */
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKNoteViewController.h"
#include "frameworks/CoreRurureru/QVEraseboard.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/WorkspaceRecorder.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The masked flag goes to two places: the label, which says that such values are to be hidden, and
// the field, which says whether this value is hidden now. Setting both gives a field that starts
// out hidden.
DMEntryPtr entryWithField(const QString& mode, const QString& value, bool masked = false)
{
    auto entry = DMEntry::create();
    entry->setName(QStringLiteral("Shop"));
    auto field = DMField::create(DMType::create(QStringLiteral("Label"), mode, masked), value);
    field->setDisplayedMasked(masked);
    entry->addFieldObject(field);
    return entry;
}

// The name becomes part of the generated test's name, so it has to be unique within the suite and
// made of letters and digits.
struct LaunchCase {
    const char* name;
    QString mode;
    QString value;
    QString opened; // empty: refused
};

class LaunchField : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchField, OpensOnlyWebMailAndPhoneLinks)
{
    const LaunchCase& c = GetParam();
    // Set up before the launch so that it sees each link the editor opens, and a refusal can be
    // proved by an empty list.
    WorkspaceRecorder recorder;
    QKEntryViewController editor;
    editor.view();
    editor.setEntry(entryWithField(c.mode, c.value));
    editor.fieldsView()->selectRow(0);

    // The return value and the recorder have to agree: a refused value gives false and opens
    // nothing.
    EXPECT_EQ(editor.launchField(), !c.opened.isEmpty());
    if (c.opened.isEmpty())
        EXPECT_TRUE(recorder.opened().isEmpty());
    else
        EXPECT_EQ(recorder.opened(), QList<QUrl>{QUrl(c.opened)});
}

// A bare host gets https, and "localhost:8080" must not be taken for a scheme called "localhost".
// The script, file and ssh addresses are refused. In the mail case "?" and "=" are
// percent-encoded, so the text after the address cannot become a bcc header. The phone number
// loses its spaces, brackets and hyphen but keeps the plus. The plain text case holds a proper web
// address and is still refused, because the label's mode decides and not the text.
INSTANTIATE_TEST_SUITE_P(
    Values, LaunchField,
    ::testing::Values(
        LaunchCase{"BareHost", DMModeURLMode, QStringLiteral("example.com/login"),
                   QStringLiteral("https://example.com/login")},
        LaunchCase{"HostWithPort", DMModeURLMode, QStringLiteral("localhost:8080"),
                   QStringLiteral("https://localhost:8080")},
        LaunchCase{"Http", DMModeURLMode, QStringLiteral("http://example.org/"),
                   QStringLiteral("http://example.org/")},
        LaunchCase{"JavaScript", DMModeURLMode, QStringLiteral("javascript:alert(document.cookie)"),
                   QString()},
        LaunchCase{"File", DMModeURLMode, QStringLiteral("file:///etc/passwd"), QString()},
        LaunchCase{"OtherProgram", DMModeURLMode, QStringLiteral("ssh://host"), QString()},
        LaunchCase{"Mail", DMModeEmailMode, QStringLiteral("jo@example.com"),
                   QStringLiteral("mailto:jo@example.com")},
        LaunchCase{"MailWithHeaders", DMModeEmailMode, QStringLiteral("jo@example.com?bcc=eve@example.com"),
                   QStringLiteral("mailto:jo@example.com%3Fbcc%3Deve@example.com")},
        LaunchCase{"Phone", DMModePhoneMode, QStringLiteral("+44 (20) 7946-0018"),
                   QStringLiteral("tel:+442079460018")},
        LaunchCase{"PlainText", DMModePlainText, QStringLiteral("https://example.com"), QString()},
        LaunchCase{"Empty", DMModeURLMode, QString(), QString()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The value itself could be opened, so the missing selection is the sole reason for the refusal.
TEST(EntryViewCommands, NothingSelectedLaunchesNothing)
{
    WorkspaceRecorder recorder;
    QKEntryViewController editor;
    editor.view();
    editor.setEntry(entryWithField(DMModeURLMode, QStringLiteral("example.com")));
    EXPECT_EQ(editor.selectedField(), nullptr);
    EXPECT_FALSE(editor.launchField());
    EXPECT_TRUE(recorder.opened().isEmpty());
}

TEST(EntryViewCommands, MaskingOneFieldAndAllFields)
{
    QKEntryViewController editor;
    editor.view();
    editor.setEntry(entryWithField(DMModePasswordMode, QStringLiteral("hunter2"), true));
    // Column 1 holds the value; the text is read anew after each toggle.
    const auto shownValue = [&] { return editor.fieldsView()->cellView(0, 1)->shownText(); };
    // The value has to start hidden, or the toggles below would prove nothing.
    ASSERT_NE(shownValue(), QStringLiteral("hunter2"));

    editor.fieldsView()->selectRow(0);
    editor.toggleMasking();
    EXPECT_EQ(shownValue(), QStringLiteral("hunter2"));
    editor.toggleMasking();
    EXPECT_NE(shownValue(), QStringLiteral("hunter2"));

    // The single toggles left the value hidden again, so this one begins from the same state as
    // the first.
    editor.toggleAllMaskedFields();
    EXPECT_TRUE(editor.showProtectedFields());
    EXPECT_EQ(shownValue(), QStringLiteral("hunter2"));
    editor.toggleAllMaskedFields();
    EXPECT_NE(shownValue(), QStringLiteral("hunter2"));
}

// Copy goes to the desktop clipboard through the eraseboard, marked secret, and is wiped on lock.
TEST(EntryViewCommands, CopyPutsTheSelectedValueOnTheClipboardUntilTheLock)
{
    struct Case {
        QString mode;
        QString value;
        QString copied; // empty: nothing copied
    };
    const QString seed = QStringLiteral("JBSWY3DPEHPK3PXP");
    // The trailing space of the password must survive the copy. A two-step field is expected to
    // give its current code, and one whose secret cannot be decoded gives nothing, just like an
    // empty value.
    const QList<Case> cases{
        {DMModePasswordMode, QStringLiteral("hunter2 with spaces "), QStringLiteral("hunter2 with spaces ")},
        {DMModeTOTPMode, seed, currentTOTPCode(seed)},
        {DMModeTOTPMode, QStringLiteral("not base32 !"), QString()},
        {DMModePlainText, QString(), QString()},
    };
    Pasteboard& clipboard = Pasteboard::general();
    for (const Case& c : cases) {
        // A known text makes an untouched clipboard recognisable: a refused copy must leave
        // "before" in place rather than empty it.
        clipboard.setString(QStringLiteral("before"));
        QKEntryViewController editor;
        editor.view();
        editor.setEntry(entryWithField(c.mode, c.value, c.mode == DMModePasswordMode));
        const ValidatedItem copy{QStringLiteral("copy"), ValidatedItem::Kind::MenuItem, {}};
        EXPECT_FALSE(editor.validateItem(copy, {}).enabled) << "nothing selected";

        editor.fieldsView()->selectRow(0);
        EXPECT_EQ(editor.validateItem(copy, {}).enabled, !c.copied.isEmpty()) << c.mode.toStdString();
        // The table takes the copy and hands it to the editor.
        Responder* target =
            CommandRouter::shared().targetForCommand(QStringLiteral("copy"), editor.fieldsView());
        // The test stops here if the route leads elsewhere, since the target is used on the next
        // line.
        ASSERT_EQ(target, editor.fieldsView());
        target->performCommand(QStringLiteral("copy"), nullptr);
        if (c.copied.isEmpty()) {
            EXPECT_EQ(clipboard.string(), QStringLiteral("before")) << c.mode.toStdString();
            continue;
        }
        EXPECT_EQ(clipboard.string(), c.copied);
        EXPECT_NE(clipboard.string(), seed) << "never the two-step seed";
        EXPECT_TRUE(clipboard.holdsSecret());
        // Posting the notice is enough to stand for the lock. The next case sets the clipboard
        // anew, so the wiped text does not carry over.
        NotificationCenter::defaultCenter().post(QKApplicationWillLockNotification);
        EXPECT_TRUE(clipboard.string().isEmpty()) << "the lock clears the copied value";
    }
}

TEST(NoteView, ShowsTheNoteReadOnlyAndFindsTextWrappingAround)
{
    auto note = DMEntry::create(DMEntryTypeNote);
    note->addFieldObject(DMField::create(DMType::create(QStringLiteral("Note"), DMModeNoteMode),
                                         QStringLiteral("Milk\nEggs\nmilk chocolate")));
    // Set to true beforehand so that the check below can show that displaying the note clears it.
    note->setEndSessionWhenSaving(true);
    QKNoteViewController notes;
    notes.setEntry(note);

    EXPECT_EQ(notes.noteTextView()->toPlainText(), QStringLiteral("Milk\nEggs\nmilk chocolate"));
    EXPECT_TRUE(notes.noteTextView()->isReadOnly());
    EXPECT_FALSE(note->endSessionWhenSaving());
    // Read-only: a suggested password goes nowhere.
    notes.acceptPasswordSuggestion(QStringLiteral("pw"));
    EXPECT_EQ(notes.noteTextView()->toPlainText(), QStringLiteral("Milk\nEggs\nmilk chocolate"));

    // Upper case finds both "Milk" and "milk". The first two lines take five characters each with
    // their line breaks, so the second match starts at 10. The third search finds nothing further
    // on and wraps to 0.
    notes.searchInNoteField()->setText(QStringLiteral("MILK"));
    ASSERT_TRUE(notes.searchInNote());
    EXPECT_EQ(notes.noteTextView()->textCursor().selectionStart(), 0);
    ASSERT_TRUE(notes.searchInNote());
    EXPECT_EQ(notes.noteTextView()->textCursor().selectionStart(), 10);
    ASSERT_TRUE(notes.searchInNote());
    EXPECT_EQ(notes.noteTextView()->textCursor().selectionStart(), 0);
    // Wrapping must end: a word that occurs nowhere gives false instead of searching on.
    notes.searchInNoteField()->setText(QStringLiteral("bread"));
    EXPECT_FALSE(notes.searchInNote());

    // Draining has to remove the text from the view as well as let go of the entry.
    notes.drainData();
    EXPECT_TRUE(notes.noteTextView()->toPlainText().isEmpty());
    EXPECT_EQ(notes.entry(), nullptr);
}

} // namespace
} // namespace rr::test
