// The sync-key backup: the wizard's pages, the key file they write and read back, the word list
// and the reminder.
#include "frameworks/CoreRurureru/QVSessionSyncKeyCryptInfo.h"
#include "frameworks/CoreRurureru/QVSessionSyncKeyHelper.h"
#include "frameworks/CoreRurureru/QVSyncEngine.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/PanelScript.h"
#include "sync/QKBackupSyncKeyLandingViewController.h"
#include "sync/QKBackupSyncKeyNavigationCoordinatorViewController.h"
#include "sync/QKBackupSyncKeyPrintViewController.h"
#include "sync/QKBackupSyncKeyReminder.h"
#include "sync/QKBackupSyncKeySaveFileViewController.h"
#include "sync/QKBackupSyncKeyWindowController.h"
#include "sync/QKRescueWordTableRowView.h"
#include "sync/QKRescueWordlistViewController.h"
#include "sync/QKSyncKeyImportFileViewController.h"
#include "sync/QKSyncKeySetupWindowController.h"
#include "sync/QKSyncKeyStore.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"
#include "tests/support/TestSupport.h"
#include "uikit/QKQRGenerator.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// The key derivation is slow on purpose, slower still under the sanitizers.
constexpr int kCryptoMs = 60000;

// Builds a 32-byte key from one repeated character with the first byte set to 1: keyOf('k') is 01
// followed by thirty-one 6B. Different characters give different keys, and the tests use this to
// tell the key already in the vault from the one in an imported file.
SecureBytes keyOf(char fill)
{
    QByteArray bytes(32, fill);
    bytes[0] = 1; // every line's number stays well inside a group
    return SecureBytes::takeFrom(bytes);
}

// The context keeps a plain pointer to the store, so the caller's store has to outlive every use
// of the context.
QKSyncKeySetupContextPtr contextFor(QKSyncKeyStore& store)
{
    auto context = std::make_shared<QKSyncKeySetupContext>();
    context->store = &store;
    return context;
}

// The three start dates cross a month end, a year end and a leap day. In 2028 February has 29
// days, so from the 20th nine days lead to the 29th and five more to March 5; code that took
// February for 28 days would answer March 6.
TEST(BackupSyncKeyReminderTest, IsDueFourteenCalendarDaysLaterAcrossMonthAndYear)
{
    auto clock = std::make_shared<ManualClock>();
    Clock::install(clock);
    struct Case {
        QDate today;
        QDate due;
    };
    for (const Case& c :
         {Case{QDate(2027, 1, 25), QDate(2027, 2, 8)}, Case{QDate(2026, 12, 20), QDate(2027, 1, 3)},
          Case{QDate(2028, 2, 20), QDate(2028, 3, 5)}}) {
        // The clock has to be moved before setupReminder, which works out the due date from the
        // current time. The test keeps its own pointer to the installed clock so it can do this
        // for each case.
        clock->set(QDateTime(c.today, QTime(9, 30)));
        QKBackupSyncKeyReminder::setupReminder();
        const QDateTime stored = UserDefaults::standardUserDefaults()
                                     .objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey)
                                     .toDateTime();
        // The date is taken in local time, because the same moment can fall on another calendar
        // day in UTC.
        EXPECT_EQ(stored.toLocalTime().date(), c.due) << c.today.toString().toStdString();
    }
    // Removing the reminder leaves no value under its key, which also keeps the shared defaults
    // clear for the tests that follow.
    QKBackupSyncKeyReminder::removeReminder();
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey)
                     .isValid());
    // The installed clock is shared by the whole process. The checks above are EXPECTs, which go
    // on after a failure, so this line is reached even when a date is wrong.
    Clock::install(nullptr);
}

// A vault with a sync key, and the backup window over it.
class SyncKeyBackupTest : public ::testing::Test {
  protected:
    // The members are already built when this body runs, so the window exists before the vault has
    // its key and cached password. Animations are off so that the tests can check the top page
    // straight after a click. The cached password is the one the save and print pages encrypt
    // with.
    SyncKeyBackupTest()
    {
        QKNavigationCoordinatorViewController::setAnimationsEnabled(false);
        QVSyncEngine(vault.manager).setSyncKey(key);
        vault.manager.setCachedPassword(vault.password);
    }
    // The animation switch is static, so it is put back here for tests outside this fixture.
    ~SyncKeyBackupTest() override { QKNavigationCoordinatorViewController::setAnimationsEnabled(true); }

    // Shows the one window of the fixture and can be called again after the window has closed,
    // which is how a test checks that it starts over.
    QKBackupSyncKeyNavigationCoordinatorViewController* openWindow()
    {
        window.window()->show();
        return window.navCoordinator();
    }
    // The cast is not checked at run time: it relies on the coordinator's landing page being of
    // this type.
    QKBackupSyncKeyLandingViewController* landing()
    {
        return static_cast<QKBackupSyncKeyLandingViewController*>(
            window.navCoordinator()->landingViewController());
    }
    // Asks a new engine on each call, so the answer comes from the vault and not from a copy that
    // a page or an earlier engine holds.
    SecureBytes storedKey() { return QVSyncEngine(vault.manager).syncKey(); }

    // What a key file holds, opened again with a password.
    std::optional<SecureBytes> decryptFile(const QString& path, const SecureString& password)
    {
        // A saved file has two lines, but they come back as one transfer string that carries both
        // halves. A file that cannot be read as such gives nullopt.
        const std::optional<QString> transfer = QVSyncKeyFile::readTransferString(path);
        if (!transfer)
            return std::nullopt;
        QVSessionSyncKeyCryptInfo info = QVSessionSyncKeyCryptInfo::inputInfoFromURLString(*transfer);
        info.setKey(password);
        // The key is taken out only after decrypt succeeds, so a caller can test for a wrong
        // password by looking for an empty optional.
        if (!info.decrypt())
            return std::nullopt;
        return info.decryptedSyncKeyData();
    }

    // The order of these members matters: the store refers to the vault, the context points to the
    // store and the window holds the context. They are built in this order and destroyed in
    // reverse, so nothing outlives what it refers to.
    TestVault vault;
    SecureBytes key = keyOf('k');
    QKVaultSyncKeyStore store{vault.manager};
    QKSyncKeySetupContextPtr context = contextFor(store);
    QKBackupSyncKeyWindowController window{context};
    // The directory and what the tests wrote into it are removed together with the fixture.
    QTemporaryDir folder;
};

// Follows one backup from the first page to Done. The reminder is set up first, since otherwise
// its absence at the end would prove nothing.
TEST_F(SyncKeyBackupTest, SavedKeyFileOpensWithTheMasterPasswordAndDoneClearsTheReminder)
{
    QKBackupSyncKeyReminder::setupReminder();
    PanelScript panels;
    const QString path = folder.filePath(QStringLiteral("Rurureru.synckey"));
    // The answer has to be queued before the click, because the panel is answered from the script
    // and no user is there to do it.
    panels.answer({path});
    QKBackupSyncKeyNavigationCoordinatorViewController* coordinator = openWindow();
    EXPECT_FALSE(coordinator->backButton()->isVisible()) << "nothing to go back to from the first page";
    landing()->saveButton()->click();
    QKBackupSyncKeySaveFileViewController* save = landing()->saveFileViewController();
    // The click only starts the work. The key is encrypted first and the panel comes after that,
    // so the wait has to cover the slow derivation.
    ASSERT_TRUE(waitUntil([&] { return save->saveCompleteStack()->isVisible(); }, kCryptoMs));
    ASSERT_EQ(panels.shown().size(), 1);
    EXPECT_EQ(panels.shown().first().options.title, QStringLiteral("Save As File"));
    // The suggested name comes without its ending, which is passed separately as the default
    // suffix.
    EXPECT_EQ(panels.shown().first().options.fileName, QStringLiteral("Rurureru"));
    EXPECT_EQ(panels.shown().first().options.defaultSuffix, QStringLiteral("synckey"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    EXPECT_EQ(contents.count('\n'), 1) << "two lines, no line feed at the end";
    EXPECT_FALSE(contents.endsWith('\n'));
    // The key must not stand in the file as plain hex. toHex gives lower-case digits, so this
    // looks for that spelling alone.
    EXPECT_FALSE(contents.contains(QByteArray(reinterpret_cast<const char*>(key.data()), 32).toHex()));
    const std::optional<SecureBytes> opened = decryptFile(path, vault.password);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->equals(key));
    // The same file with another password has to fail, which shows that the match above depends on
    // the password.
    EXPECT_FALSE(decryptFile(path, SecureString::fromUtf8("not the password")));

    save->doneButton()->click();
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey)
                     .isValid());
    // Opened again, the window starts from its first page.
    openWindow();
    // The save page is gone from the stack as well as from view: a stack of one holds just the
    // landing page.
    EXPECT_EQ(window.navCoordinator()->topViewController(), landing());
    EXPECT_EQ(window.navCoordinator()->navigationStack().size(), 1);
}

// The script answers in order, so the first panel is cancelled and the second gets the path.
// Between the two, the page has to keep the encrypted text it already made.
TEST_F(SyncKeyBackupTest, CancelledSavePanelGoesBackAndWritesNothingAndALaterSaveKeepsTheText)
{
    PanelScript panels;
    panels.cancel();
    const QString path = folder.filePath(QStringLiteral("Later.synckey"));
    panels.answer({path});
    openWindow();
    landing()->saveButton()->click();
    QKBackupSyncKeySaveFileViewController* save = landing()->saveFileViewController();
    ASSERT_TRUE(waitUntil([&] { return panels.shown().size() == 1; }, kCryptoMs));
    EXPECT_EQ(window.navCoordinator()->topViewController(), landing());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    // The text is there although nothing was saved, because encryption finished before the panel
    // was shown.
    const QString text = save->syncKeyURLString();
    ASSERT_FALSE(text.isEmpty());

    landing()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return save->saveCompleteStack()->isVisible(); }, kCryptoMs));
    // The second save has to use the text kept from the first one. The file is then compared as a
    // whole, so a single extra byte would fail the test.
    EXPECT_EQ(save->syncKeyURLString(), text);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), text);
}

// The folder "missing" is not created, so the first path cannot be opened for writing. Retry asks
// for a place again and takes the second answer from the script.
TEST_F(SyncKeyBackupTest, FailedWriteShowsTheErrorAndRetryWritesTheSameFile)
{
    PanelScript panels;
    const QString blocked = folder.filePath(QStringLiteral("missing/Rurureru.synckey"));
    const QString path = folder.filePath(QStringLiteral("Rurureru.synckey"));
    panels.answer({blocked}).answer({path});
    openWindow();
    landing()->saveButton()->click();
    QKBackupSyncKeySaveFileViewController* save = landing()->saveFileViewController();
    ASSERT_TRUE(waitUntil([&] { return save->errorStackView()->isVisible(); }, kCryptoMs));
    EXPECT_TRUE(save->errorLabel()->text().contains(QStringLiteral("could not be saved")));
    // The error and the success message exclude each other, so a failed write must not leave the
    // page looking complete.
    EXPECT_FALSE(save->saveCompleteStack()->isVisible());
    save->retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return save->saveCompleteStack()->isVisible(); }, kCryptoMs));
    EXPECT_TRUE(decryptFile(path, vault.password));
}

// Cancels the first print and lets the second write a PDF. The encrypted info made for the first
// attempt has to survive the cancel, or a page printed earlier and one printed later would carry
// different codes.
TEST_F(SyncKeyBackupTest, PrintedPdfHoldsBothCodesAndPrintingAgainKeepsTheEncryption)
{
    PanelScript panels;
    panels.cancel();
    const QString pdf = folder.filePath(QStringLiteral("Backup.pdf"));
    panels.answer({pdf});
    openWindow();
    landing()->printButton()->click();
    QKBackupSyncKeyPrintViewController* print = landing()->printViewController();
    ASSERT_TRUE(waitUntil([&] { return print->printingCanceledStackView()->isVisible(); }, kCryptoMs));
    // Done stays disabled until a print has gone through, so the user cannot finish the backup
    // with nothing on paper.
    EXPECT_FALSE(print->doneButton()->isEnabled());
    ASSERT_TRUE(print->encryptedInfo());
    const QStringList codes = print->encryptedInfo()->qrURLStrings();
    // This has to stop the test when the count is wrong, since first() and last() below need
    // entries and would name the same code if there were only one.
    ASSERT_EQ(codes.size(), 2);
    // The codes on the page read back as the two halves of the key.
    const QImage first = print->firstQrCodeImageView()->pixmap().toImage();
    const QImage second = print->secondQrCodeImageView()->pixmap().toImage();
    // The codes are read back from the pixels on the page. Comparing with a list of one also shows
    // that each image holds a single code.
    EXPECT_EQ(QKQRReader::readQRCodes(first), QStringList{codes.first()});
    EXPECT_EQ(QKQRReader::readQRCodes(second), QStringList{codes.last()});
    EXPECT_FALSE(print->dateLabel()->text().isEmpty());

    print->printRetryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return print->doneButton()->isEnabled(); }, kCryptoMs));
    EXPECT_EQ(print->encryptedInfo()->qrURLStrings(), codes) << "no new encryption";
    // The size is a rough floor that tells a page with content from an almost empty file; the
    // check of the first bytes then confirms the format.
    EXPECT_GT(QFileInfo(pdf).size(), 1000);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

// Leaves the print page while the encryption is still under way. The result still arrives, but it
// must not open a panel.
TEST_F(SyncKeyBackupTest, GoingBackWhileEncryptingPrintsNothing)
{
    PanelScript panels;
    // An answer is queued although none should be used: if a panel did open, it would be recorded
    // and could write a file, and the checks at the end would catch it.
    panels.answer({folder.filePath(QStringLiteral("Backup.pdf"))});
    QKBackupSyncKeyNavigationCoordinatorViewController* coordinator = openWindow();
    landing()->printButton()->click();
    QKBackupSyncKeyPrintViewController* print = landing()->printViewController();
    EXPECT_TRUE(coordinator->backButton()->isVisible());
    // Back is clicked right after Print, before the test waits for anything, so the page learns of
    // it ahead of the encryption result.
    coordinator->backButton()->click();
    EXPECT_TRUE(print->backButtonPressed());
    EXPECT_FALSE(coordinator->backButton()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return print->encryptedInfo().has_value(); }, kCryptoMs));
    // The info can be set before a following step has run. Handling the pending events gives a
    // panel queued behind it the chance to appear before the test looks.
    QApplication::processEvents();
    EXPECT_TRUE(panels.shown().isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

// Replaces the password cached by the fixture with an empty one. Saving and printing both have to
// stop before their panel, each with its own way of showing the error.
TEST_F(SyncKeyBackupTest, WithoutAMasterPasswordNothingIsWrittenAndTheErrorShows)
{
    PanelScript panels;
    vault.manager.setCachedPassword(SecureString());
    openWindow();
    landing()->saveButton()->click();
    QKBackupSyncKeySaveFileViewController* save = landing()->saveFileViewController();
    ASSERT_TRUE(waitUntil([&] { return save->errorStackView()->isVisible(); }, kCryptoMs));
    EXPECT_TRUE(panels.shown().isEmpty());
    EXPECT_TRUE(save->syncKeyURLString().isEmpty());

    // The failed save leaves its page on top, so it is taken off by hand to get back to the
    // landing page and its print button.
    landing()->navCoordinator()->popTopViewController();
    landing()->printButton()->click();
    QKBackupSyncKeyPrintViewController* print = landing()->printViewController();
    ASSERT_TRUE(waitUntil([&] { return print->printingCanceledStackView()->isVisible(); }, kCryptoMs));
    // Printing shows a cancel and a failure in the same stack view, so the label's text is what
    // tells them apart.
    EXPECT_EQ(print->printCanceledOrErrorLabel()->text(), QStringLiteral("Encryption failed."));
}

TEST_F(SyncKeyBackupTest, WordListShowsTheKeysWordsAndConfirmingClosesTheWindow)
{
    QKBackupSyncKeyReminder::setupReminder();
    openWindow();
    landing()->wordsButton()->click();
    // The cast gives null when another page is on top, so the assert after it also checks that the
    // right page was opened.
    auto* words = qobject_cast<QKRescueWordlistViewController*>(window.navCoordinator()->topViewController());
    ASSERT_TRUE(words);
    EXPECT_FALSE(words->isEditable());
    const auto expected = QVSessionSyncKeyHelper::wordListFromData(key);
    ASSERT_TRUE(expected);
    // The list is a grid of four lines with five words each, twenty in all, and every cell is
    // compared with the helper's own list for the same key.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(words->displayedWord(row, column), expected->at(row).at(column));
    EXPECT_TRUE(words->doNotPhotoView()->isVisible());
    // Focus arrives through the event loop after the page is shown, so it has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return words->submitButton()->hasFocus(); }));
    // On a page that is not editable, submitting confirms that the words were written down: it
    // closes the window and clears the reminder.
    words->submitButton()->click();
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_FALSE(UserDefaults::standardUserDefaults()
                     .objectForKey(QKBackupSyncKeyReminder::QKBackupSyncKeyReminderDateKey)
                     .isValid());
}

// The word list typed in, word by word.
class WordEntryTest : public ::testing::Test, public QKRescueWordlistViewDelegate {
  protected:
    // The fixture is the page's delegate, so keys the page captures end up in its own list. The
    // words of the test key are kept as the text to type.
    WordEntryTest()
    {
        page.setDelegate(this);
        page.view()->resize(700, 400);
        page.view()->show();
        QApplication::setActiveWindow(page.view());
        // The fields may not be there yet, so value() is used first: it gives null for a missing
        // row or column, where operator[] would be out of range.
        waitUntil([&] { return page.inputLines().value(0).value(0) && page.inputLines()[0][0]->hasFocus(); });
        QVSessionSyncKeyHelper::wordListFromData(key).value().swap(lines);
    }
    void rescueWordListDidCaptureKey(const SecureBytes& captured) override { keys.append(captured); }

    QKRescueWordTextField* field(int row, int column) { return page.inputLines()[row][column]; }
    // Waits until the focus has really moved, because typing and the checks made on leaving a
    // field depend on it.
    void focus(QKRescueWordTextField* target)
    {
        target->setFocus(Qt::OtherFocusReason);
        waitUntil([&] { return target->hasFocus(); });
    }
    // Types a word into the focused field and leaves it with Return, as a user would: the focus
    // goes on to the next field, or to the button after the last one.
    void typeWord(const QString& word)
    {
        // Starts from the field that has the focus, so a caller has to focus one first. A failed
        // assert here ends only this helper, not the test that called it.
        auto* focused = qobject_cast<QKRescueWordTextField*>(QApplication::focusWidget());
        ASSERT_TRUE(focused);
        const int row = focused->rowIndex();
        const int column = int(page.inputLines()[row].indexOf(focused));
        QTest::keyClicks(focused, word);
        QTest::keyClick(focused, Qt::Key_Return);

        // From row 1, column 4 the next field is row 2, column 0. After row 3, column 4 there is
        // none, so the caller has to wait for the button itself.
        QWidget* next = column < 4 ? field(row, column + 1) : row < 3 ? field(row + 1, 0) : nullptr;
        if (next) {
            ASSERT_TRUE(waitUntil([&] { return next->hasFocus(); }));
        }
    }
    // Focuses only the first field, because each typed word moves the focus on to the next. The
    // fields are expected to be empty.
    void typeAll()
    {
        focus(field(0, 0));
        for (const QStringList& line : std::as_const(lines))
            for (const QString& word : line)
                typeWord(word);
    }
    unsigned rowState(int row) { return page.rowView(row)->state(); }

    SecureBytes key = keyOf('w');
    QVSessionSyncKeyHelper::WordList lines;
    QKRescueWordlistViewController page;
    QList<SecureBytes> keys;
};

TEST_F(WordEntryTest, TypedWordsGiveTheKeyBack)
{
    typeAll();
    ASSERT_TRUE(waitUntil([&] { return page.submitButton()->hasFocus(); }));
    EXPECT_TRUE(page.submitButton()->isEnabled());
    // Space presses the focused button, so this goes through the button as a keyboard user would.
    // Exactly one key must arrive.
    QTest::keyClick(page.submitButton(), Qt::Key_Space);
    ASSERT_EQ(keys.size(), 1);
    EXPECT_TRUE(keys.first().equals(key));
}

TEST_F(WordEntryTest, LettersNoWordContinuesAreRefusedAndOnlyListWordsStay)
{
    const QString word = lines[0][0];
    focus(field(0, 0));
    QTest::keyClicks(field(0, 0), word.left(2));
    QTest::keyClicks(field(0, 0), QStringLiteral("q9"));
    // Both characters are refused, so the two letters typed before them stay as they were.
    EXPECT_EQ(field(0, 0)->text(), word.left(2)) << "letters that no word continues are not taken";
    // A refused letter over a selection takes the selection away.
    field(0, 0)->setSelection(1, 1);
    // The field holds two letters with the second one selected. The selection is removed and the 9
    // is not put in its place, which leaves one letter.
    QTest::keyClicks(field(0, 0), QStringLiteral("9"));
    EXPECT_EQ(field(0, 0)->text(), word.left(1));
    // A part of a word is no token: leaving the field drops it.
    focus(field(0, 1));
    ASSERT_TRUE(field(0, 1)->hasFocus());
    EXPECT_EQ(field(0, 0)->text(), QString()) << word.toStdString();

    // Of several tokens offered to an empty field, only the first stays, and only a list word.
    EXPECT_EQ(QKRescueWordTextField::acceptedToken(QString(), {word.toUpper(), lines[0][1]}), word);
    // The first token decides alone: when it is not in the list the result is empty, even though a
    // valid word follows it.
    EXPECT_TRUE(QKRescueWordTextField::acceptedToken(QString(), {QStringLiteral("zzzzz"), word}).isEmpty());
    // A field that already holds a word keeps it, and the offered token is ignored.
    EXPECT_EQ(QKRescueWordTextField::acceptedToken(word, {lines[0][1]}), word);
}

// A line is judged when its fifth field is left, not while the user moves about among its other
// fields.
TEST_F(WordEntryTest, LeavingTheFifthWordOfAnIncompleteLineMarksItAndAValidLineClearsTheMessage)
{
    focus(field(1, 0));
    typeWord(lines[1][0]);
    focus(field(1, 2));
    focus(field(1, 3));
    EXPECT_EQ(rowState(1), QKRescueWordTableRowView::Normal) << "another field of the line changes nothing";
    EXPECT_TRUE(page.errorLabel()->isHidden());
    focus(field(1, 4));
    focus(field(2, 0));
    EXPECT_EQ(rowState(1), QKRescueWordTableRowView::Error);
    EXPECT_EQ(page.errorLabel()->text(), QStringLiteral("Invalid word group on line: 2"));

    focus(field(0, 0));
    for (const QString& word : std::as_const(lines[0]))
        typeWord(word);
    EXPECT_EQ(rowState(0), QKRescueWordTableRowView::Normal);
    EXPECT_TRUE(page.errorLabel()->isHidden()) << "a valid line clears the message";
    // Only the message goes away. The earlier line keeps its mark and still holds the button back,
    // since its words are incomplete.
    EXPECT_EQ(rowState(1), QKRescueWordTableRowView::Error);
    EXPECT_FALSE(page.submitButton()->isEnabled());
}

TEST_F(WordEntryTest, KeysMoveBetweenLines)
{
    focus(field(2, 0));
    // Qt reports Tab with Shift as a key of its own, Key_Backtab. From row 2, column 0 the focus
    // goes to row 1, column 4.
    QTest::keyClick(field(2, 0), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([&] { return field(1, 4)->hasFocus(); }))
        << "Shift-Tab: fifth word of the line above";
    focus(field(1, 0));
    QTest::keyClick(field(1, 0), Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil([&] { return field(0, 4)->hasFocus(); })) << "Delete in an empty field goes back";
    // The selected row follows the focus, so going back from row 1 to row 0 moves the selection
    // too.
    EXPECT_TRUE(waitUntil([&] { return page.selectedRow() == 0; }));
    EXPECT_TRUE(page.rowView(0)->isSelected());
    EXPECT_FALSE(page.rowView(1)->isSelected());

    // Tab out of the last word goes to the button only once every field is filled.
    focus(field(3, 4));
    // The fields are still empty here, so Tab has to lead somewhere other than the button.
    QTest::keyClick(field(3, 4), Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return !field(3, 4)->hasFocus(); }));
    EXPECT_FALSE(page.submitButton()->hasFocus());
    typeAll();
    // After the last word the focus is on the button already, so it is brought back to the last
    // field to try Tab again, now with every field filled.
    focus(field(3, 4));
    QTest::keyClick(field(3, 4), Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return page.submitButton()->hasFocus(); }));
}

TEST_F(WordEntryTest, SubmitChecksEveryLineNotOnlyTheLastOneEdited)
{
    typeAll();
    ASSERT_TRUE(page.submitButton()->isEnabled());
    // Line 1 becomes a group no key gives, after it was found valid: the highest word five times.
    const QString last = QVSessionSyncKeyHelper::rescueWordList().last();
    for (int column = 0; column < 5; ++column)
        field(0, column)->setText(last);
    // Calls done() directly, so the check has to hold by itself and not because the button happens
    // to be disabled.
    page.done();
    EXPECT_TRUE(keys.isEmpty());
    EXPECT_EQ(rowState(0), QKRescueWordTableRowView::Error);
    // The untouched last line stays unmarked, which shows that each line is judged on its own
    // words.
    EXPECT_EQ(rowState(3), QKRescueWordTableRowView::Normal);
    EXPECT_TRUE(page.errorLabel()->text().contains(QStringLiteral("line: 1")));
}

// A key file opened on another device.
class SyncKeyImportTest : public SyncKeyBackupTest {
  protected:
    // The base constructor has stored its own key by now. This one writes a file with another key
    // under the same password, then empties the vault's key so that an import meets nothing to
    // overwrite. EXPECT is used because ASSERT returns from the function, which a constructor does
    // not allow.
    SyncKeyImportTest()
    {
        QVSessionSyncKeyCryptInfo info;
        info.setKey(vault.password);
        info.setDecryptedSyncKeyData(otherKey);
        EXPECT_TRUE(info.encrypt());
        halves = info.qrURLStrings();
        file = folder.filePath(QStringLiteral("Rurureru.synckey"));
        EXPECT_TRUE(QVSyncKeyFile::save(file, halves));
        QVSyncEngine(vault.manager).setSyncKey(SecureBytes());
        importPage.setImportFileURL(QUrl::fromLocalFile(file));
        importPage.setImportFinished([this](bool success) { results.append(success); });
        importPage.view()->show();
    }
    // Types the password after whatever the field holds, so callers clear it between attempts. The
    // number of results is taken beforehand, since the import ends later and an earlier result
    // must not pass for the new one.
    void submit(const QString& password)
    {
        const qsizetype before = results.size();
        QTest::keyClicks(importPage.passwordField(), password);
        QTest::keyClick(importPage.passwordField(), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return results.size() > before; }, kCryptoMs));
    }
    // The bytes are written as given, with no change of line ends. The file is closed when the
    // function returns, so the import that follows reads all of them.
    void writeFile(const QByteArray& contents)
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(contents);
    }

    SecureBytes otherKey = keyOf('o');
    QStringList halves;
    QString file;
    // Shares the context of the base fixture, so an imported key goes into the same vault that
    // storedKey() reads.
    QKSyncKeyImportFileViewController importPage{context};
    QList<bool> results;
};

TEST_F(SyncKeyImportTest, RightPasswordStoresTheKeyAndAWrongOneStoresNothing)
{
    EXPECT_FALSE(importPage.submitButton()->isEnabled());
    submit(QStringLiteral("wrong password"));
    EXPECT_EQ(results.last(), false);
    EXPECT_TRUE(
        importPage.errorLabel()->text().startsWith(QStringLiteral("Error importing Sync Key file: ")));
    EXPECT_TRUE(storedKey().isEmpty());
    // After a wrong password the input stays visible for another attempt, and the vault still has
    // no key.
    EXPECT_TRUE(importPage.decryptInputStackView()->isVisible());

    importPage.passwordField()->clear();
    submit(vault.password.toQStringUnsafe());
    EXPECT_EQ(results.last(), true);
    EXPECT_TRUE(storedKey().equals(otherKey));
    EXPECT_EQ(importPage.statusField()->text(), QStringLiteral("Sync Key successfully imported!"));
    EXPECT_FALSE(importPage.decryptInputStackView()->isVisible());
    EXPECT_TRUE(importPage.checkMarkStackView()->isVisible());
    EXPECT_TRUE(importPage.passwordField()->text().isEmpty()) << "the password does not stay in the field";
}

TEST_F(SyncKeyImportTest, FileContentsOtherThanOneOrTwoTransferStringsAreRefused)
{
    QVSessionSyncKeyCryptInfo whole;
    whole.setKey(vault.password);
    whole.setDecryptedSyncKeyData(otherKey);
    ASSERT_TRUE(whole.encrypt());
    // Merges the two halves into one string, the other form a file may have. It is the one case
    // below that has to succeed.
    const std::optional<QString> joined =
        QVSessionSyncKeyCryptInfo::consolidateUrlStringsIntoSingleURLStringWithMergedParams(halves);
    ASSERT_TRUE(joined);
    struct Case {
        const char* name;
        QByteArray contents;
        bool imported;
    };
    // The trailing line feed counts as a third, empty line. A single half is one line too, but
    // lacks part of the data. The accepted case comes last, because the page takes no more input
    // after a success.
    const QList<Case> cases{
        {"trailing line feed", halves.join(QLatin1Char('\n')).toUtf8() + "\n", false},
        {"one half", halves.first().toUtf8(), false},
        {"three lines", (halves + QStringList{halves.first()}).join(QLatin1Char('\n')).toUtf8(), false},
        {"empty", QByteArray(), false},
        {"one joined string", joined->toUtf8(), true},
    };
    for (const Case& c : cases) {
        // The stored key is emptied for each case, so a match can only come from the file just
        // written. The page's file address was set once in the fixture, so the page has to read
        // the contents anew on each submit.
        QVSyncEngine(vault.manager).setSyncKey(SecureBytes());
        writeFile(c.contents);
        importPage.passwordField()->clear();
        submit(vault.password.toQStringUnsafe());
        EXPECT_EQ(results.last(), c.imported) << c.name;
        EXPECT_EQ(storedKey().equals(otherKey), c.imported) << c.name;
        if (c.imported)
            break; // the page is done
    }
}

// The vault now holds a key other than the file's, so the import asks first. FirstButton stands
// for Cancel and SecondButton for Overwrite, as the titles below confirm.
TEST_F(SyncKeyImportTest, ADifferentKeyIsReplacedOnlyAfterOverwrite)
{
    QVSyncEngine(vault.manager).setSyncKey(key);
    {
        // The block ends this script before the second one is made, so each import is answered by
        // its own.
        AlertScript alerts{ModalResponse::FirstButton};
        submit(vault.password.toQStringUnsafe());
        ASSERT_EQ(alerts.shown().size(), 1);
        EXPECT_EQ(alerts.shown().first().buttonTitles,
                  (QStringList{QStringLiteral("Cancel"), QStringLiteral("Overwrite")}));
        EXPECT_TRUE(alerts.shown().first().showsHelp);
    }
    // A cancel is reported as no success, but with a status text of its own, and the old key
    // stays.
    EXPECT_EQ(results.last(), false);
    EXPECT_EQ(importPage.statusField()->text(), QStringLiteral("Sync Key file import cancelled."));
    EXPECT_TRUE(storedKey().equals(key));

    AlertScript alerts{ModalResponse::SecondButton};
    importPage.passwordField()->clear();
    submit(vault.password.toQStringUnsafe());
    EXPECT_EQ(results.last(), true);
    EXPECT_TRUE(storedKey().equals(otherKey));
}

// There are two fields, one hidden at a time. Switching has to move the text across and empty the
// one left, so the password is not kept twice.
TEST_F(SyncKeyImportTest, ShowPasswordKeepsTheTextInTheFieldNowShown)
{
    QTest::keyClicks(importPage.passwordField(), QStringLiteral("abc"));
    importPage.showPasswordCheckbox()->click();
    EXPECT_EQ(importPage.activePasswordField(), importPage.plaintextField());
    EXPECT_EQ(importPage.plaintextField()->text(), QStringLiteral("abc"));
    EXPECT_TRUE(importPage.passwordField()->text().isEmpty());
    EXPECT_TRUE(importPage.submitButton()->isEnabled());
    importPage.plaintextField()->clear();
    // The button follows the field now shown, so clearing the plain one disables it.
    EXPECT_FALSE(importPage.submitButton()->isEnabled());
}

} // namespace
} // namespace rr::test

namespace rr::test {
namespace {

TEST_F(SyncKeyImportTest, AKeyFileOpenedFromTheDesktopShowsTheDecryptPage)
{
    // As in the program: with its transitions.
    QKNavigationCoordinatorViewController::setAnimationsEnabled(true);
    QKOnBoardThisDeviceWindowController controller(context);
    // The mode, the file and the title are set before the window is shown, so that it opens on the
    // import page.
    controller.setWindowDisplayMode(QKOnBoardThisDeviceWindowController::DisplayFileImport);
    controller.setImportFileURL(QUrl::fromLocalFile(file));
    controller.setShouldSyncAfter(false);
    controller.window()->setWindowTitle(QStringLiteral("Setup Sync Key"));
    controller.showWindow();
    QKSyncKeyImportFileViewController* page = nullptr;
    // While the window opens there may be no coordinator, or another page on top. Both count as
    // not ready, and the search is repeated until the import page is there. On a timeout the
    // message names the class of the page found instead.
    ASSERT_TRUE(waitUntil([&] {
        QKNavigationCoordinatorViewController* coordinator = controller.currentCoordinator();
        page = coordinator
                   ? qobject_cast<QKSyncKeyImportFileViewController*>(coordinator->topViewController())
                   : nullptr;
        return page != nullptr;
    })) << (controller.currentCoordinator() && controller.currentCoordinator()->topViewController()
                ? controller.currentCoordinator()->topViewController()->metaObject()->className()
                : "none");
    // The address has to reach the page through the controller, not only be stored in it.
    EXPECT_EQ(page->importFileURL(), QUrl::fromLocalFile(file));
    EXPECT_TRUE(page->view()->isVisible());
}

} // namespace
} // namespace rr::test
