/*
 * Drives the entry editor's real widgets and reads back what they show: masking, two-step codes,
 * row heights, links, edit mode, the large-type window and a toolbar item's state. Fields come
 * from makeField and reach a cell either directly through setObjectValue or by way of a DMEntry
 * set on a QKEntryViewController, whose table then hands out the cells. Most checks compare
 * shownText before and after a change of mode. What would vary from run to run is replaced: a
 * ManualClock supplies the time, a WorkspaceRecorder collects the opened addresses, and a table
 * subclass dictates text measurements.
 */
#include "editing/QKEntryToolbarItem.h"
#include "editing/QKEntryToolbarItemDelegate.h"
#include "editing/QKEntryViewController.h"
#include "editing/QKFieldLabelCellView.h"
#include "editing/QKFieldTOTPCellView.h"
#include "editing/QKFieldValueCellView.h"
#include "editing/QKFieldWebsiteCellView.h"
#include "editing/QKFieldsTableView.h"
#include "editing/QKQuickLookWindowController.h"
#include "frameworks/RAViroDezad/DMMode.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/QVTOTP.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/WorkspaceRecorder.h"
#include "uikit/QKColor.h"
#include "uikit/QKLinkButton.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace rr::test {
namespace {

// A well-formed base32 key, so that codes can be made from it. The tests also compare against it,
// to tell a displayed code from the key itself.
const QString kSeed = QStringLiteral("JBSWY3DPEHPK3PXP");

// The flag goes both to the label's type and to the field itself, so the two agree when a test
// starts. A test that wants them to differ has to change one afterwards.
DMFieldPtr makeField(const QString& mode, const QString& value, bool masked = false)
{
    auto field = DMField::create(DMType::create(QStringLiteral("Label"), mode, masked), value);
    field->setDisplayedMasked(masked);
    return field;
}

// --- masking by the label's mode, through the editor ---

TEST(FieldCells, MaskedLabelsShowBulletsInViewModeAndClearTextWhileEditing)
{
    struct Row {
        QString mode;
        QString value;
        bool masked;
    };
    // The checks after the first loop address these rows by number: 0 is the password, 2 the
    // masked address, 3 the open address and 4 the two-step key. Add new rows at the end, or those
    // numbers shift.
    const QList<Row> rows{
        {DMModePasswordMode, QStringLiteral("hunter2"), true},
        {DMModePlainText, QStringLiteral("jo"), false},
        {DMModeURLMode, QStringLiteral("bank.example"), true},
        {DMModeURLMode, QStringLiteral("shop.example"), false},
        {DMModeTOTPMode, kSeed, true},
        {DMModePINMode, QString(), true},
    };
    auto entry = DMEntry::create();
    for (const Row& row : rows)
        entry->addFieldObject(makeField(row.mode, row.value, row.masked));
    QKEntryViewController editor;
    editor.view();
    editor.setEntry(entry);
    QKFieldsTableView* table = editor.fieldsView();
    // An assertion rather than an expectation, because the loops below dereference the cells of
    // each row.
    ASSERT_EQ(table->numberOfRows(), rows.size());

    for (int row = 0; row < rows.size(); ++row) {
        const Row& r = rows[row];
        const QString shown = table->cellView(row, 1)->shownText();
        SCOPED_TRACE(r.mode.toStdString());
        EXPECT_EQ(table->cellView(row, 0)->shownText(), QStringLiteral("Label"));
        // Emptiness is tested before masking because the last row is both: it is masked, yet
        // bullets there would suggest a PIN that does not exist.
        if (r.value.isEmpty())
            EXPECT_TRUE(shown.isEmpty()) << "an empty masked value shows no bullets";
        else if (r.masked)
            EXPECT_EQ(shown, QKInsetSecureTextField::maskedText());
        else
            EXPECT_EQ(shown, r.value);
    }
    // The bullets never tell the value's length.
    auto* password = qobject_cast<QKFieldValueCellView*>(table->cellView(0, 1));
    ASSERT_TRUE(password);
    EXPECT_EQ(password->secureTextField()->text().size(), QKInsetSecureTextField::bulletCount);
    // No widget holds a secret that is not on screen: not the masked value, not a two-step key.
    EXPECT_TRUE(password->textField()->toPlainText().isEmpty());
    EXPECT_TRUE(table->cellView(2, 1)->textField()->toPlainText().isEmpty());
    EXPECT_TRUE(table->cellView(4, 1)->textField()->toPlainText().isEmpty());
    auto* site = qobject_cast<QKFieldWebsiteCellView*>(table->cellView(3, 1));
    ASSERT_TRUE(site);
    // An unmasked address is shown by the link button alone, so both text fields have to be hidden
    // or the address would appear twice.
    EXPECT_FALSE(site->clickableButtonLink()->isHidden());
    EXPECT_TRUE(site->textField()->isHidden());
    EXPECT_TRUE(site->secureTextField()->isHidden());
    auto* maskedSite = qobject_cast<QKFieldWebsiteCellView*>(table->cellView(2, 1));
    ASSERT_TRUE(maskedSite);
    EXPECT_TRUE(maskedSite->clickableButtonLink()->isHidden()) << "a masked address is no link";

    editor.startEditing();
    // Masked rows are included on purpose. For row 4 this means that edit mode shows the key, not
    // a code made from it, since the key is what the user edits.
    for (int row = 0; row < rows.size(); ++row) {
        EXPECT_TRUE(table->cellView(row, 1)->isEditing());
        EXPECT_EQ(table->cellView(row, 1)->shownText(), rows[row].value) << "edited in clear text";
        // The editor's window is never shown in this test, so isVisible() would be false for every
        // widget. isVisibleTo() asks instead whether the field would appear if its cell did.
        EXPECT_FALSE(table->cellView(row, 0)->textField()->isVisibleTo(table->cellView(row, 0)));
    }
    auto* label = qobject_cast<QKFieldLabelCellView*>(table->cellView(0, 0));
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->labelPopUpButton()->isHidden());

    editor.stopEditing();
    EXPECT_EQ(table->cellView(0, 1)->shownText(), QKInsetSecureTextField::maskedText());
    // Fetched again instead of reusing the earlier pointer, so the check does not rely on the
    // table keeping the same cell object when the mode changes.
    label = qobject_cast<QKFieldLabelCellView*>(table->cellView(0, 0));
    EXPECT_TRUE(label->labelPopUpButton()->isHidden());
}

TEST(FieldCells, MaskingAppliesAtOnceInAValueCellAndWithTheModeInAWebSiteCell)
{
    QKFieldValueCellView value;
    value.setObjectValue(makeField(DMModePasswordMode, QStringLiteral("hunter2"), true));
    QSignalSpy announced(&value, &QKFieldValueCellView::displayedMaskedChanged);
    value.setDisplayedMasked(true);
    EXPECT_EQ(value.shownText(), QKInsetSecureTextField::maskedText());
    value.setDisplayedMasked(false);
    EXPECT_EQ(value.shownText(), QStringLiteral("hunter2"));
    // Both calls are announced, the first one too, although the field was already built as masked.
    EXPECT_EQ(announced.count(), 2);

    QKFieldWebsiteCellView site;
    site.setObjectValue(makeField(DMModeURLMode, QStringLiteral("bank.example"), true));
    site.setDisplayedMasked(true);
    EXPECT_EQ(site.shownText(), QStringLiteral("bank.example")) << "masking waits for the mode";
    // There was no setIsEditing(true) before this. The call itself brings the display in line with
    // view mode, which is when the website cell takes up the mask set above.
    site.setIsEditing(false);
    EXPECT_EQ(site.shownText(), QKInsetSecureTextField::maskedText());
}

// --- two-step codes follow the countdown's clock ---

class FieldCellsWithClock : public ::testing::Test {
  protected:
    // The clock is installed for the whole process, and before the test body creates a cell, so
    // the cell's first code is already made from the manual time.
    void SetUp() override { Clock::install(clock); }
    // Withdraws this fixture's clock, so that tests run later do not inherit a time that stands
    // still.
    void TearDown() override { Clock::install(nullptr); }

    // Two seconds into a period.
    std::shared_ptr<ManualClock> clock =
        std::make_shared<ManualClock>(QDateTime::fromSecsSinceEpoch(1'700'000'012, Qt::UTC));
};

TEST_F(FieldCellsWithClock, ATwoStepCodeChangesWhenItsPeriodEndsAndTurnsRedBefore)
{
    const auto totp = QVTOTP::TOTPWithKey(kSeed);
    ASSERT_TRUE(totp);
    QKFieldTOTPCellView cell;
    cell.setObjectValue(makeField(DMModeTOTPMode, kSeed));
    // The expected code is worked out from the same key and clock rather than written down, so the
    // start time can change without a new literal here.
    const QString first = QVTOTP::formattedCode(totp->codeAt(clock->now()));
    EXPECT_EQ(cell.TOTPField()->text(), first);
    EXPECT_EQ(cell.shownText(), first);
    EXPECT_TRUE(cell.progressView()->isAnimating());
    // Spaces are taken out first, so that a key displayed in groups would be caught as well.
    EXPECT_NE(cell.shownText().remove(QLatin1Char(' ')), kSeed) << "never the seed";

    // Remembered before the warning colour sets in, to check at the end that the new period brings
    // back exactly this colour.
    const QColor normal = cell.TOTPField()->palette().color(QPalette::WindowText);
    // The start is 2 seconds into a 30-second period, so 24 more make it 26 and leave 4. The code
    // is still the first one, but the warning colour is due.
    clock->advance(24'000); // 4 seconds left
    // Moving the clock does not notify the cell. The countdown has to be refreshed by hand before
    // the cell takes notice of the new time.
    cell.progressView()->refresh();
    EXPECT_EQ(cell.TOTPField()->text(), first);
    EXPECT_EQ(cell.TOTPField()->palette().color(QPalette::WindowText),
              QKColor::named(QStringLiteral("redAlertColor")).resolve(&cell));

    // 26 plus 5 is 31 seconds, one second into the next period. The code on screen is now out of
    // date until the refresh below.
    clock->advance(5'000); // the next period
    EXPECT_EQ(cell.TOTPField()->text(), first) << "only the countdown changes the code";
    cell.progressView()->refresh();
    const QString second = QVTOTP::formattedCode(totp->codeAt(clock->now()));
    // Key and times are constant, so this pair of codes is the same on every run. If a changed
    // start time gave two equal codes, the next check would prove nothing, and this line would
    // tell.
    EXPECT_NE(second, first);
    EXPECT_EQ(cell.TOTPField()->text(), second);
    EXPECT_EQ(cell.TOTPField()->palette().color(QPalette::WindowText), normal);
}

TEST_F(FieldCellsWithClock, AKeyThatGivesNoCodeSaysSoAndCountsNothingDown)
{
    QKFieldTOTPCellView cell;
    // The spaces and the exclamation mark lie outside the base32 alphabet. The field is accepted
    // all the same; the cell puts words in place of the code and hides the countdown.
    cell.setObjectValue(makeField(DMModeTOTPMode, QStringLiteral("not base32 !")));
    EXPECT_EQ(cell.TOTPField()->text(), QStringLiteral("Invalid Key"));
    EXPECT_FALSE(cell.progressView()->isAnimating());
    EXPECT_TRUE(cell.progressView()->isHidden());
}

TEST_F(FieldCellsWithClock, TheLargeTypeTwoStepCellIgnoresSelectionColouring)
{
    QKFieldTOTPCellView cell;
    cell.setForMagnifyDisplay(true);
    cell.setObjectValue(makeField(DMModeTOTPMode, kSeed));
    // The request is dropped, not merely left unpainted: backgroundStyle() goes on reporting
    // Normal afterwards.
    cell.setBackgroundStyle(QKCellBackgroundStyle::Emphasized);
    EXPECT_FALSE(cell.progressView()->isSelected());
    EXPECT_EQ(cell.backgroundStyle(), QKCellBackgroundStyle::Normal);

    // The same steps without the magnify flag. This shows that the flag makes the difference, and
    // not the two-step mode.
    QKFieldTOTPCellView inTable;
    inTable.setObjectValue(makeField(DMModeTOTPMode, kSeed));
    inTable.setBackgroundStyle(QKCellBackgroundStyle::Emphasized);
    EXPECT_TRUE(inTable.progressView()->isSelected());
    // The expected colour is read from the application's palette for this widget, so the check
    // holds under whatever theme the tests run with.
    EXPECT_EQ(inTable.TOTPField()->palette().color(QPalette::WindowText),
              QApplication::palette(&inTable).color(QPalette::HighlightedText))
        << "the code reads on the selected row";
}

// --- row heights ---

// Measures every text as the height it is told to.
class FixedHeightTable : public QKFieldsTableView {
  public:
    // The height reported for every text, whatever its content or font. Set it before asking the
    // table for a height.
    double measured = 0;
    // Counts the calls of heightForContent, so a test can tell a measured height from one answered
    // without measuring.
    int measurings = 0;

  protected:
    double heightForContent(const QString&, const QFont&) const override
    {
        // The overridden method is const, so the count is raised through a cast. That is defined
        // behaviour only while the table object itself is not const, as in these tests.
        ++const_cast<FixedHeightTable*>(this)->measurings;
        return measured;
    }
};

// The lowest row holds the label popup button of edit mode, and never less than 20 points.
TEST(FieldsTable, RowHeightsKeepTheLowestAddThreeWhenTallerAndStopAtTheCap)
{
    // The lowest height is asked of a table instead of written as a number, and the cases below
    // are stated relative to it.
    const double lowest = FixedHeightTable().rowHeightForControls();
    ASSERT_GE(lowest, 20);
    struct Case {
        QString text;
        double measured;
        double height;
    };
    // With a lowest height of 24, a text measured at 38 gets 41 and one at 24.5 gets 27.5, while
    // 24 and 18 both give 24. 20000 is cut to 16000. The empty text is given a tall measurement of
    // 54 to show that it is not used.
    const QList<Case> cases{
        {QString(), lowest + 30, lowest},
        {QStringLiteral("one line"), lowest, lowest},
        {QStringLiteral("small"), lowest - 6, lowest},
        {QStringLiteral("x"), lowest + 0.5, lowest + 3.5},
        {QStringLiteral("two\nlines"), lowest + 14, lowest + 17},
        {QStringLiteral("huge"), 20000, 16000},
    };
    for (const Case& c : cases) {
        // A new table for each case, so that the cache is empty and the count of measurings starts
        // at zero.
        FixedHeightTable table;
        table.measured = c.measured;
        const DMFieldPtr field = makeField(DMModePlainText, c.text);
        EXPECT_DOUBLE_EQ(table.setCachedHeightOfText(c.text, QFont(), field.get()), c.height)
            << c.text.toStdString();
        ASSERT_TRUE(table.getCachedHeightForField(field.get()));
        EXPECT_DOUBLE_EQ(*table.getCachedHeightForField(field.get()), c.height);
        // The lookups above must not measure again, so one measuring is all a text may cost, and
        // an empty one costs none.
        EXPECT_EQ(table.measurings, c.text.isEmpty() ? 0 : 1);
    }
}

TEST(FieldsTable, HeightsAreKeptByFieldKeyExceptForTwoStepCodes)
{
    FixedHeightTable table;
    table.measured = 40;
    const DMFieldPtr note = makeField(DMModePlainText, QStringLiteral("long"));
    const DMFieldPtr code = makeField(DMModeTOTPMode, kSeed);
    EXPECT_FALSE(table.getCachedHeightForField(note.get()));
    table.setCachedHeightOfText(QStringLiteral("long"), QFont(), note.get());
    // The call is made for the code as for the note, but its height is not kept: the cache below
    // holds the note's key alone.
    table.setCachedHeightOfText(QStringLiteral("123 456"), QFont(), code.get());
    EXPECT_EQ(table.cellRowHeightsCache().keys(), QList<QString>{note->key()});
    EXPECT_FALSE(table.getCachedHeightForField(code.get()));

    const double lowest = table.rowHeightForControls();
    // Without a field, or with a field whose key is empty, there is nothing to keep a height
    // under. The answer is then the lowest height in spite of the 40 measured, and the cache stays
    // at one entry.
    EXPECT_DOUBLE_EQ(table.setCachedHeightOfText(QStringLiteral("long"), QFont(), nullptr), lowest);
    auto keyless = makeField(DMModePlainText, QStringLiteral("long"));
    keyless->setKey(QString());
    EXPECT_DOUBLE_EQ(table.setCachedHeightOfText(QStringLiteral("long"), QFont(), keyless.get()), lowest);
    EXPECT_EQ(table.cellRowHeightsCache().size(), 1);

    table.clearCachedHeightForField(note.get());
    EXPECT_TRUE(table.cellRowHeightsCache().isEmpty());
}

TEST(FieldsTable, TheEditorShowsWrappedValuesInTallerRowsAndMeasuresAgainOnResize)
{
    auto entry = DMEntry::create();
    entry->addFieldObject(makeField(DMModePlainText, QStringLiteral("short")));
    entry->addFieldObject(makeField(DMModePlainText, QStringLiteral("word ").repeated(60)));
    QKEntryViewController editor;
    editor.view()->resize(600, 400);
    editor.setEntry(entry);
    QKFieldsTableView* table = editor.fieldsView();
    // Wrapping depends on the column's width, so it is set explicitly before any height is read.
    table->setColumnWidth(QKFieldsTableView::valueColumnIndex, 400);
    // Table rows have whole-pixel heights, so the fractional lowest height is rounded up; rounding
    // down would cut into the controls.
    const int lowest = int(std::ceil(table->rowHeightForControls()));
    EXPECT_EQ(table->rowHeight(0), lowest);
    const int wide = table->rowHeight(1);
    EXPECT_GT(wide, 40);
    EXPECT_EQ(table->cellRowHeightsCache().size(), 2);

    // Nothing but the width changes here and no cache is cleared by hand. If the heights measured
    // at 400 were still used, row 1 would stay at its old height.
    table->setColumnWidth(QKFieldsTableView::valueColumnIndex, 200);
    EXPECT_GT(table->rowHeight(1), wide) << "a narrower column wraps into more lines";
    EXPECT_EQ(table->rowHeight(0), lowest);

    // Edit mode's label button fits in its row; a row being typed into follows its text.
    editor.startEditing();
    auto* label =
        qobject_cast<QKFieldLabelCellView*>(table->cellView(0, QKFieldsTableView::labelColumnIndex));
    ASSERT_TRUE(label);
    EXPECT_LE(label->labelPopUpButton()->sizeHint().height(), table->rowHeight(0));
    // The text goes into the text field only and editing is not ended, so the row must follow what
    // is being typed and not the short value it began with.
    editor.fieldsView()->cellView(0, 1)->textField()->setPlainText(QStringLiteral("word ").repeated(60));
    EXPECT_GT(table->rowHeight(0), 40);
}

// --- links ---

TEST(FieldCells, WebAddressesOpenAsWebPagesAndOtherSchemesAreRefused)
{
    struct Case {
        QString value;
        QString opened; // empty: refused
    };
    // An address without a scheme gets https, while a given http is kept. "localhost:8080" is the
    // delicate case: it has the same shape as "javascript:alert(1)", a word, a colon and more, but
    // must be taken as host and port while the other is refused.
    const QList<Case> cases{
        {QStringLiteral("example.com/login"), QStringLiteral("https://example.com/login")},
        {QStringLiteral("localhost:8080"), QStringLiteral("https://localhost:8080")},
        {QStringLiteral("www.example.com:443/a"), QStringLiteral("https://www.example.com:443/a")},
        {QStringLiteral("http://example.com"), QStringLiteral("http://example.com")},
        {QStringLiteral("HTTPS://example.com/x?y=1"), QStringLiteral("https://example.com/x?y=1")},
        {QStringLiteral("file:///etc/passwd"), QString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("ssh://host"), QString()},
        {QStringLiteral("/home/user/app.desktop"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        // A new recorder for each case, made before the click, so that opened() holds this case's
        // address and nothing from earlier ones.
        WorkspaceRecorder recorder;
        QKFieldWebsiteCellView cell;
        cell.setObjectValue(makeField(DMModeURLMode, c.value));
        cell.setIsEditing(false);
        // The return value and the recorder are checked separately: a refusal must both answer
        // false and leave nothing opened.
        EXPECT_EQ(cell.clickedURLLink(), !c.opened.isEmpty()) << c.value.toStdString();
        EXPECT_EQ(recorder.opened(), c.opened.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(c.opened)})
            << c.value.toStdString();
    }
}

TEST(FieldCells, AClickOnTheLinkOpensItInViewMode)
{
    WorkspaceRecorder recorder;
    QKFieldWebsiteCellView cell;
    cell.resize(300, 20);
    cell.setObjectValue(makeField(DMModeURLMode, QStringLiteral("example.com")));
    cell.setIsEditing(false);
    cell.show();
    QKLinkButton* link = cell.clickableButtonLink();
    // The link's text has to be laid out in an exposed window before its rectangles are read and a
    // click is aimed at them.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cell));
    // value(0) yields an empty rectangle if there is no text, so such a failure shows up as a
    // missed click below and not as an index out of range.
    const QRectF text = link->textRects().value(0);
    // The rectangles are in the title label's coordinates, but the click is sent to the link,
    // hence the mapping.
    const QPoint onText = link->titleLabel()->mapTo(link, text.center().toPoint());
    QTest::mouseClick(link, Qt::LeftButton, {}, onText);
    EXPECT_EQ(recorder.opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.com"))});
}

// --- edit mode of a cell ---

TEST(FieldCells, EscapeRestoresTheTextAndAnnouncesItWhileReturnEndsTheRow)
{
    QKFieldValueCellView cell;
    cell.setObjectValue(makeField(DMModePlainText, QStringLiteral("before")));
    cell.setIsEditing(true);
    QSignalSpy changed(&cell, &QKFieldCellView::textDidChange);
    QSignalSpy ended(&cell, &QKFieldCellView::editingDidEnd);
    QSignalSpy cancelled(&cell, &QKFieldCellView::cancelRequested);
    cell.show();
    cell.textField()->setFocus();
    // Typed keys go in at the cursor, so it is moved to the end for the text to become "before
    // typed".
    cell.textField()->moveCursor(QTextCursor::End);

    QTest::keyClicks(cell.textField(), QStringLiteral(" typed"));
    EXPECT_EQ(cell.editedText(), QStringLiteral("before typed"));
    QTest::keyClick(cell.textField(), Qt::Key_Escape);
    EXPECT_EQ(cell.editedText(), QStringLiteral("before"));
    EXPECT_EQ(cancelled.count(), 1);
    // The signal's second argument is the text. Escape reports the restored text, so a listener
    // that followed the typing does not keep " typed".
    EXPECT_EQ(changed.last().at(1).toString(), QStringLiteral("before"));
    EXPECT_EQ(ended.count(), 0) << "Escape discards, it keeps nothing";
    EXPECT_EQ(cell.objectValue()->value(), QStringLiteral("before")) << "a cell stores nothing";

    // Escape leaves the cell editable with the cursor at the end, so this key gives "before!".
    QTest::keyClicks(cell.textField(), QStringLiteral("!"));
    QTest::keyClick(cell.textField(), Qt::Key_Return);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended.last().at(1).toString(), QStringLiteral("before!"));
    QTest::keyClick(cell.textField(), Qt::Key_Escape);
    EXPECT_EQ(cell.editedText(), QStringLiteral("before!")) << "the kept text is what Escape restores";

    // Leaving edit mode would report text not yet told, but "before!" was already announced by
    // Return and has not changed since.
    cell.setIsEditing(false);
    EXPECT_EQ(ended.count(), 1) << "nothing new to tell";
    EXPECT_FALSE(cell.textField()->isEditable());
}

TEST(FieldCells, LeavingEditModeKeepsWhatWasStillBeingTyped)
{
    auto entry = DMEntry::create();
    entry->addFieldObject(makeField(DMModePlainText, QStringLiteral("old")));
    QKEntryViewController editor;
    editor.view()->show();
    editor.setEntry(entry);
    editor.startEditing();
    QKFieldCellView* cell = editor.fieldsView()->cellView(0, 1);
    ASSERT_TRUE(cell->textField()->isEditable());
    // Neither Return nor Escape follows, so no key press has ended the row. stopEditing() itself
    // has to collect this text and store it in the entry.
    cell->textField()->setPlainText(QStringLiteral("new value"));
    EXPECT_EQ(entry->fields().at(0)->value(), QStringLiteral("old"));

    editor.stopEditing();
    EXPECT_EQ(entry->fields().at(0)->value(), QStringLiteral("new value"));
    EXPECT_FALSE(editor.fieldsView()->cellView(0, 1)->isEditing());
    EXPECT_EQ(editor.fieldsView()->cellView(0, 1)->shownText(), QStringLiteral("new value"));
}

// --- the large-type window and the entry toolbar item ---

TEST(LargeType, TheColumnTakesTheValuesWidthWithTenPointsOfSlack)
{
    QKQuickLookWindowController large;
    large.setField(makeField(DMModePasswordMode, QStringLiteral("hunter2"), true));
    large.window();
    QHeaderView* header = large.tableView()->horizontalHeader();
    // Set below the 900 that follows, so that the maximum has to grow: 900 plus 10 is 910. The
    // later width of 600 would need only 610, and the maximum is not lowered for it.
    header->setMaximumSectionSize(400);
    large.setColumnWidth(900);
    EXPECT_EQ(header->maximumSectionSize(), 910) << "a wider value raises the maximum";
    large.setColumnWidth(600);
    EXPECT_EQ(header->maximumSectionSize(), 910);

    // Raised by hand so that 150 falls below it. The minimum then gives way to 150 less 10, which
    // is 140.
    header->setMinimumSectionSize(200);
    large.setColumnWidth(150);
    EXPECT_EQ(header->minimumSectionSize(), 140);
    header->setMinimumSectionSize(20);
    // 5 less 10 would be -5, so the minimum is held at 1.
    large.setColumnWidth(5);
    EXPECT_EQ(header->minimumSectionSize(), 1) << "never below one point";
    // The slack goes into the header's limits alone; columnWidth() gives back the width as it was
    // set.
    EXPECT_EQ(large.columnWidth(), 5);

    ASSERT_TRUE(large.cellView());
    EXPECT_EQ(large.cellView()->shownText(), QStringLiteral("hunter2")) << "a masked value in clear text";
}

TEST(EntryToolbarItem, TakesTheDelegatesAnswerAndKeepsItsStateWithoutOne)
{
    // Answers with whatever the test put in, where an empty optional means no opinion, and notes
    // which item asked.
    struct Delegate : QKEntryToolbarItemDelegate {
        std::optional<bool> answer;
        QKEntryToolbarItem* asked = nullptr;
        std::optional<bool> validateEntryToolbarItem(QKEntryToolbarItem* item) override
        {
            asked = item;
            return answer;
        }
    };
    QKEntryToolbarItem item(QStringLiteral("QKToolbarMaskingItemIdentifier"));
    EXPECT_FALSE(item.activeOnEditOnly());
    EXPECT_FALSE(item.activeOnViewOnly());
    item.validate();
    EXPECT_TRUE(item.isEnabled()) << "no delegate, no change";

    Delegate delegate;
    item.setDelegate(&delegate);
    // The order matters. The false comes first so that the empty answer meets a disabled item:
    // keeping it disabled proves the state was left alone, whereas an enabled one could have been
    // a reset to the default. The true then enables it again.
    for (const std::optional<bool> answer :
         {std::optional<bool>(false), std::optional<bool>(), std::optional<bool>(true)}) {
        const bool before = item.isEnabled();
        delegate.answer = answer;
        item.validate();
        EXPECT_EQ(delegate.asked, &item);
        EXPECT_EQ(item.isEnabled(), answer.value_or(before));
    }
}

} // namespace
} // namespace rr::test
