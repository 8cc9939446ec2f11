/*
 * Drives the entry picker through real list requests and checks what it shows for an address, how
 * typing, arrow keys and double clicks change that, and what its menu ticks. Most tests hand a
 * script to withPicker, which opens the vault if needed, sends the request, runs the script while
 * the picker is up and then closes the window. Rows are read from the picker's model as plain
 * strings, and changes that follow typing are waited for. Two-step codes are checked without a
 * window.
 */
#include "autofill/FetchlingAutoLock.h"
#include "autofill/FetchlingEntryCellView.h"
#include "autofill/FetchlingSelectViewController.h"
#include "autofill/FetchlingViewController.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "tests/autofill/AutoFillVault.h"

#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>

namespace rr::test {

namespace {

using Ending = CredentialProviderHost::Answer::Ending;

class FetchlingPickerTest : public AutoFillTest {
  protected:
    // The four entries differ in how close they come to the login address used below: Login Page
    // holds that very address, Home Page only the bare host, Forum shares no more than the name
    // "example", and Bank shares nothing. Home Page is the one favourite, which the expected
    // orders rely on.
    void SetUp() override
    {
        AutoFillTest::SetUp();
        auto site = [](const char* url) {
            return QPair<QString, QString>(QStringLiteral("Website"), QString::fromLatin1(url));
        };
        const QPair<QString, QString> password(QStringLiteral("Password"), QStringLiteral("pw"));
        addEntry(QStringLiteral("Login Page"), {site("https://www.example.com/login"), password});
        addEntry(QStringLiteral("Home Page"), {site("example.com"), password}, true);
        addEntry(QStringLiteral("Forum"), {site("https://forum.example.org"), password});
        addEntry(QStringLiteral("Bank"),
                 {site("https://bank.test"),
                  password,
                  {QStringLiteral("2-Step Code"), QStringLiteral("JBSWY3DPEHPK3PXP")}});
        lockVault();
        ASSERT_TRUE(unlockVault()); // open from an earlier request: the picker shows at once
    }

    // The rows as "# header | subtitle" and entry names.
    static QStringList rowsOf(const FetchlingSelectViewController& picker)
    {
        QStringList rows;
        const FetchlingMatchModel& model = *picker.model();
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row);
            // Headers get a "# " mark and their subtitle, so one string comparison checks
            // grouping, order and titles together.
            rows << (model.isGroupRow(row)
                         ? QStringLiteral("# %1 | %2")
                               .arg(index.data().toString(),
                                    index.data(FetchlingMatchModel::SubtitleRole).toString())
                         : index.data().toString());
        }
        return rows;
    }

    // Runs a list request for url; script acts on the picker, then the request is cancelled.
    void withPicker(const QString& url, const std::function<void(FetchlingSelectViewController&)>& script)
    {
        openAgain();
        const auto answer = request(listRequest(url), [&](QWidget* window) {
            FetchlingSelectViewController* picker = waitForPicker(window);
            if (!picker) {
                // The failure is recorded without leaving at once, because the window still has to
                // be closed for the request to end.
                ADD_FAILURE() << "no picker";
                window->close();
                return;
            }
            // The script must not choose an entry: that would end the request with a credential,
            // and the check for Cancel below would fail.
            script(*picker);
            window->close();
        });
        EXPECT_EQ(answer.ending, Ending::Cancel);
    }

    // Each request closes the vault after it (no auto-lock time): open it as an unlock would.
    void openAgain()
    {
        if (!DataModel::manager().isDatabaseUnlocked()) {
            ASSERT_TRUE(unlockVault());
        }
    }

    // Typing does not change the rows at once, so this polls the model until it equals the
    // expected list. After ten seconds it gives up and returns false.
    static bool waitForRows(FetchlingSelectViewController& picker, const QStringList& rows)
    {
        return QTest::qWaitFor([&] { return rowsOf(picker) == rows; }, 10000);
    }
};

// For the first address each of the three groups gets one entry, from the closest match to the
// loosest, and Bank appears in none of them.
TEST_F(FetchlingPickerTest, MatchesShowInTheirGroupsInOrder)
{
    withPicker(QStringLiteral("https://www.example.com/login"), [](FetchlingSelectViewController& picker) {
        EXPECT_EQ(rowsOf(picker),
                  (QStringList{QStringLiteral("# Exact URL Matches | https://www.example.com/login"),
                               QStringLiteral("Login Page"),
                               QStringLiteral("# Hostname Matches | https://www.example.com"),
                               QStringLiteral("Home Page"), QStringLiteral("# Suggestions | example"),
                               QStringLiteral("Forum")}));
        EXPECT_FALSE(picker.isSearchActive());
    });
    withPicker(QStringLiteral("HTTPS://Example.com/"), [](FetchlingSelectViewController& picker) {
        // The same address in another spelling is still exact.
        EXPECT_EQ(rowsOf(picker).mid(0, 2),
                  (QStringList{QStringLiteral("# Exact URL Matches | https://example.com"),
                               QStringLiteral("Home Page")}));
    });
    // Neither the whole address nor the host matches here, so both of those groups and their
    // headers are left out. Within the group the favourite Home Page comes first, then Forum and
    // Login Page by name.
    withPicker(QStringLiteral("https://shop.example.net/"), [](FetchlingSelectViewController& picker) {
        // Only suggestions: one header with the site's name.
        EXPECT_EQ(rowsOf(picker),
                  (QStringList{QStringLiteral("# Suggestions | example"), QStringLiteral("Home Page"),
                               QStringLiteral("Forum"), QStringLiteral("Login Page")}));
    });
}

TEST_F(FetchlingPickerTest, NothingMatchedListsEveryEntryAndClearingTheSearchKeepsThemListed)
{
    const QStringList everyEntry{QStringLiteral("Home Page"), QStringLiteral("Bank"), QStringLiteral("Forum"),
                                 QStringLiteral("Login Page")};
    withPicker(QStringLiteral("https://nothing.invalid"), [&](FetchlingSelectViewController& picker) {
        // With no match the picker starts out in search mode although nothing has been typed.
        EXPECT_TRUE(picker.isSearchActive());
        EXPECT_EQ(rowsOf(picker), everyEntry); // favourites first, then by name
        // Small letters find "Bank", so the search ignores case.
        QTest::keyClicks(picker.searchTextField(), QStringLiteral("ba"));
        EXPECT_TRUE(waitForRows(picker, {QStringLiteral("Bank")}));
        picker.searchTextField()->clear();
        EXPECT_TRUE(waitForRows(picker, everyEntry));
    });
}

TEST_F(FetchlingPickerTest, ASearchReplacesTheMatchesUntilTheFieldIsEmptyAgain)
{
    withPicker(QStringLiteral("https://www.example.com/login"), [](FetchlingSelectViewController& picker) {
        // Taken before typing, so that clearing the field can be checked to bring back exactly
        // this list, headers included.
        const QStringList matches = rowsOf(picker);
        QTest::keyClicks(picker.searchTextField(), QStringLiteral("Bank"));
        EXPECT_TRUE(waitForRows(picker, {QStringLiteral("Bank")}));
        EXPECT_TRUE(picker.isSearchActive());
        picker.searchTextField()->clear();
        EXPECT_TRUE(waitForRows(picker, matches));
        EXPECT_FALSE(picker.isSearchActive());
    });
}

// The rows for this address are 0 header, 1 Login Page, 2 header, 3 Home Page, 4 header, 5 Forum.
// The row numbers 2 and 3 used below depend on that order.
TEST_F(FetchlingPickerTest, ArrowKeysSkipHeadersAndDoubleClickChoosesOnlyEntries)
{
    withPicker(QStringLiteral("https://www.example.com/login"), [](FetchlingSelectViewController& picker) {
        QLineEdit* field = picker.searchTextField();
        // The keys go to the search field, yet they move the selection in the list.
        QTest::keyClick(field, Qt::Key_Down); // from no selection: the first entry, below its header
        // Stops the script before a null entry is read; withPicker still closes the window
        // afterwards.
        ASSERT_TRUE(picker.selectedEntry());
        EXPECT_EQ(picker.selectedEntry()->name(), QStringLiteral("Login Page"));
        QTest::keyClick(field, Qt::Key_Up); // nothing above but the header
        EXPECT_EQ(picker.selectedEntry()->name(), QStringLiteral("Login Page"));
        QTest::keyClick(field, Qt::Key_Down);
        EXPECT_EQ(picker.selectedEntry()->name(), QStringLiteral("Home Page"));
        QTest::keyClick(field, Qt::Key_Up);
        EXPECT_EQ(picker.selectedEntry()->name(), QStringLiteral("Login Page"));
        // A header cannot be chosen, even with an entry selected.
        picker.doubleClick(picker.model()->index(2));
        // That the header gave no answer is also shown by withPicker, which expects the request to
        // end as cancelled.
        EXPECT_FALSE(picker.tableView()->selectionModel()->isRowSelected(2));
    });
    // This request ends with a credential, not a cancel, so withPicker cannot run it and the vault
    // is opened by hand.
    openAgain();
    const auto answer =
        request(listRequest(QStringLiteral("https://www.example.com/login")), [](QWidget* window) {
            FetchlingSelectViewController* picker = waitForPicker(window);
            ASSERT_NE(picker, nullptr);
            picker->doubleClick(picker->model()->index(3));
        });
    // The credential is read on the next line, so any other ending has to stop the test here.
    ASSERT_EQ(answer.ending, Ending::Credential);
    EXPECT_EQ(answer.credential->password, QStringLiteral("pw"));
}

TEST_F(FetchlingPickerTest, TwoStepCodesShowOrSayTheKeyIsInvalid)
{
    const auto valid = FetchlingEntryCellView::codeForKey(QStringLiteral("JBSWY3DPEHPK3PXP"));
    EXPECT_TRUE(valid.validTOTPCode);
    EXPECT_EQ(valid.text.size(), 7); // "123 456"
    // A code in its last moments still counts as having one second left, not zero.
    EXPECT_GE(valid.secondsLeft, 1);
    const auto invalid = FetchlingEntryCellView::codeForKey(QStringLiteral("not a key!"));
    EXPECT_FALSE(invalid.validTOTPCode);
    EXPECT_EQ(invalid.text, QStringLiteral("Invalid Key"));
    // No key is told apart from a bad one: the text stays empty instead of saying "Invalid Key".
    EXPECT_TRUE(FetchlingEntryCellView::codeForKey({}).text.isEmpty());
}

TEST_F(FetchlingPickerTest, TheMenuTicksTheStoredAutoLockTimeAndTheCopySetting)
{
    withPicker(QStringLiteral("https://www.example.com/login"), [](FetchlingSelectViewController& picker) {
        auto ticked = [&] {
            // The menu is never popped up here, so the call that refreshes its ticks is made by
            // hand before they are read.
            picker.menuWillOpen();
            QStringList titles;
            for (QAction* item : picker.menu()->actions())
                if (item->isChecked())
                    titles << item->text();
            return titles;
        };
        EXPECT_EQ(ticked(), QStringList{QStringLiteral("Lock Immediately")}); // no row: 0 seconds
        // Time items carry their seconds as data, so 300 finds the five-minute item whatever its
        // title says.
        for (QAction* item : picker.menu()->actions())
            if (item->data().toUInt() == 300)
                item->trigger();
        EXPECT_EQ(ticked(), QStringList{QStringLiteral("Lock After 5 Minutes")});
        picker.selectedAutoLockTimerMenuItem(&picker); // not a menu item: ignored
        EXPECT_EQ(ticked(), QStringList{QStringLiteral("Lock After 5 Minutes")});
        // A time no item offers ticks none.
        FetchlingAutoLock::storeDuration(DataModel::manager(), 42);
        EXPECT_TRUE(ticked().isEmpty());
        // The copy item carries a tag instead of a time. The 42 seconds are still stored, so no
        // time item is ticked and the copy setting ends up as the only tick.
        for (QAction* item : picker.menu()->actions())
            if (item->data().toInt() == FetchlingSelectViewController::kCopyTOTPMenuTag)
                item->trigger();
        EXPECT_EQ(ticked(), QStringList{QStringLiteral("Copy 2-Step Codes")});
    });
}

} // namespace

} // namespace rr::test
