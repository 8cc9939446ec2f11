/*
 * Drives the AutoFill screens as a browser's request would, from the unlock screen to the
 * delivered credential or the cancellation. A test passes request() a description and, where a
 * window is expected, a callback that acts as the user; the returned answer tells how the request
 * ended. The vault starts locked in each test, and whether it closes after a request depends on
 * the auto-lock time stored in the vault itself. The shared auto-lock timer and the host's count
 * of ignored endings show what a single answer cannot.
 */
#include "autofill/FetchlingAutoLock.h"
#include "autofill/FetchlingSelectViewController.h"
#include "autofill/FetchlingViewController.h"
#include "autofill/QKFetchlingTabView.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/QVAgentCipherManager.h"
#include "platform/ui/Alert.h"
#include "tests/autofill/AutoFillVault.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace rr::test {

namespace {

using Request = CredentialProviderHost::Request;
using Ending = CredentialProviderHost::Answer::Ending;

// Adds two entries with the same website to the base fixture: one with a user and a password, and
// one with neither. Both fit the same address, so a test has to choose between them.
class AutoFillFlowTest : public AutoFillTest {
  protected:
    void SetUp() override
    {
        // The base class prepares the vault that the entries below are saved to, so it has to run
        // first.
        AutoFillTest::SetUp();
        m_login = addEntry(QStringLiteral("Example Login"),
                           {{QStringLiteral("Email"), QStringLiteral("me@example.com")},
                            {QStringLiteral("Password"), QStringLiteral("pw-example")},
                            {QStringLiteral("Website"), QStringLiteral("https://www.example.com/login")}});
        m_empty = addEntry(QStringLiteral("Only a Website"),
                           {{QStringLiteral("Website"), QStringLiteral("https://www.example.com/login")}});
        // Saving needed an open vault; the tests are to begin at the unlock screen.
        lockVault();
    }

    // Builds a request for one known record. By default it is the silent kind, which may show no
    // window; Kind::Identity allows one.
    static Request identityRequest(const QString& recordIdentifier,
                                   Request::Kind kind = Request::Kind::IdentityWithoutInterface)
    {
        Request request;
        request.kind = kind;
        request.identity.recordIdentifier = recordIdentifier;
        return request;
    }

    // The time is a row in the vault's database, so the vault has to be open to write it. It is
    // locked again afterwards, so that the next request still asks for the password.
    void setAutoLockSeconds(unsigned seconds)
    {
        ASSERT_TRUE(unlockVault());
        FetchlingAutoLock::storeDuration(DataModel::manager(), seconds);
        lockVault();
    }

    static FetchlingViewController* screens(QWidget* window)
    {
        return window->findChild<FetchlingViewController*>();
    }

    DMEntryPtr m_login;
    DMEntryPtr m_empty;
};

// Goes through one request with a wrong password, the right one and a choice in the picker, and
// expects a single delivered credential.
TEST_F(AutoFillFlowTest, ALockedVaultIsUnlockedFirstThenTheChosenLoginIsDelivered)
{
    // Set inside the callback and checked after the request. The three conditions are joined, so
    // it stays false when one of them fails.
    bool beepedOnWrongPassword = false;
    const auto answer =
        request(listRequest(QStringLiteral("https://www.example.com/login")), [&](QWidget* window) {
            auto* field = window->findChild<QLineEdit*>(QStringLiteral("passwordTextField"));
            typePassword(window, QStringLiteral("wrong"));
            // A wrong password keeps the text and the unlock screen.
            beepedOnWrongPassword = QTest::qWaitFor([&] { return field->isEnabled(); }, 10000) &&
                                    field->text() == QStringLiteral("wrong") &&
                                    screens(window)->selectedTab() == FetchlingViewController::UnlockTab;
            // Typed into the same window: a failed attempt must leave the request open for another
            // try.
            typePassword(window, QString::fromLatin1(kPassword));
            FetchlingSelectViewController* picker = waitForPicker(window);
            ASSERT_NE(picker, nullptr);
            EXPECT_TRUE(field->text().isEmpty()); // cleared before the routing
            // One step down selects row 1, which the next lines check is the entry with a user and
            // a password before it is filled in.
            picker->moveDown();
            ASSERT_EQ(picker->selectedEntry(), picker->model()->entryAt(1));
            EXPECT_EQ(picker->selectedEntry()->name(), QStringLiteral("Example Login"));
            picker->fillButton()->click();
        });
    EXPECT_TRUE(beepedOnWrongPassword);
    // Has to hold before the credential is read, as a cancelled request has none to read.
    ASSERT_EQ(answer.ending, Ending::Credential);
    EXPECT_EQ(answer.credential->user, QStringLiteral("me@example.com"));
    EXPECT_EQ(answer.credential->password, QStringLiteral("pw-example"));
    // The host counts endings that arrive after the first. Zero means that filling in and closing
    // the window did not both answer.
    EXPECT_EQ(m_host.ignoredEndings(), 0);
    // The whole list is compared, so the failed attempt must not have posted anything: action_93
    // is there once, for the successful unlock.
    EXPECT_EQ(postedActions(), (QStringList{QStringLiteral("action_93"), QStringLiteral("action_96")}));
}

TEST_F(AutoFillFlowTest, AnEmptyPasswordNeverReachesTheVault)
{
    const auto answer = request(listRequest(QStringLiteral("https://www.example.com")), [&](QWidget* window) {
        typePassword(window, QString());
        // Gives an unlock started by mistake 50 ms to open the vault before the checks.
        QTest::qWait(50);
        EXPECT_FALSE(QVAgentCipherManager::sharedManager().isDatabaseUnlocked());
        EXPECT_EQ(screens(window)->selectedTab(), FetchlingViewController::UnlockTab);
        // The request is still waiting for the user, so closing the window is what ends it.
        window->close();
    });
    EXPECT_EQ(answer.ending, Ending::Cancel);
}

// Four ways of leaving, from both screens, have to give the same answer, and give it once.
TEST_F(AutoFillFlowTest, ClosingTheWindowOrEscapeEndsTheRequestOnceAsCancelled)
{
    struct Case {
        const char* name;
        std::function<void(QWidget*)> leave;
    };
    const Case cases[] = {
        {"window closed on the unlock screen", [](QWidget* window) { window->close(); }},
        {"window closed in the picker",
         [](QWidget* window) {
             typePassword(window, QString::fromLatin1(kPassword));
             ASSERT_NE(waitForPicker(window), nullptr);
             window->close();
         }},
        {"Escape in the picker's search field",
         [](QWidget* window) {
             typePassword(window, QString::fromLatin1(kPassword));
             FetchlingSelectViewController* picker = waitForPicker(window);
             ASSERT_NE(picker, nullptr);
             // The key goes to the search field and not to the window, since a text field may take
             // Escape for itself and keep it from closing the picker.
             QTest::keyClick(picker->searchTextField(), Qt::Key_Escape);
         }},
        {"picker's Cancel",
         [](QWidget* window) {
             typePassword(window, QString::fromLatin1(kPassword));
             FetchlingSelectViewController* picker = waitForPicker(window);
             ASSERT_NE(picker, nullptr);
             picker->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Relies on the vault being locked again by the end of the previous turn. With an open
        // vault the picker would appear without a password, and the steps typed here would not
        // fit.
        const auto answer = request(listRequest(QStringLiteral("https://www.example.com/login")), c.leave);
        EXPECT_EQ(answer.ending, Ending::Cancel);
        EXPECT_EQ(answer.error, ExtensionErrorCode::UserCanceled);
        EXPECT_EQ(m_host.ignoredEndings(), 0);
        // The host no longer has a window, so nothing of this turn is left over for the next.
        EXPECT_EQ(m_host.window(), nullptr);
        // No auto-lock time: the vault closes right after the request.
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return !QVAgentCipherManager::sharedManager().isDatabaseUnlocked(); }, 5000));
    }
}

// The first request unlocks and is cancelled, the second goes through without a password, and then
// the stored time is changed while the timer runs.
TEST_F(AutoFillFlowTest, WithAnAutoLockTimeTheNextRequestSkipsThePasswordAndACancelRestartsIt)
{
    setAutoLockSeconds(300);
    auto answer = request(listRequest(QStringLiteral("https://www.example.com/login")), [](QWidget* window) {
        typePassword(window, QString::fromLatin1(kPassword));
        FetchlingSelectViewController* picker = waitForPicker(window);
        ASSERT_NE(picker, nullptr);
        QTest::keyClick(picker->searchTextField(), Qt::Key_Escape);
    });
    ASSERT_EQ(answer.ending, Ending::Cancel);
    EXPECT_TRUE(QVAgentCipherManager::sharedManager().isDatabaseUnlocked());
    EXPECT_TRUE(FetchlingAutoLock::shared().isScheduled());
    // The stored 300 seconds are 300,000 ms. A value above 290,000 shows that the cancel started
    // the full time again, with 10 seconds allowed for a slow machine.
    EXPECT_GT(FetchlingAutoLock::shared().remainingMilliseconds(), 290000);

    // The second request passes the unlock screen at once, straight to the picker.
    answer = request(listRequest(QStringLiteral("https://www.example.com/login")), [](QWidget* window) {
        FetchlingSelectViewController* picker = waitForPicker(window);
        ASSERT_NE(picker, nullptr);
        picker->moveDown();
        picker->fillButton()->click();
    });
    EXPECT_EQ(answer.ending, Ending::Credential);
    // The password was typed once but the action is counted twice: passing the unlock screen with
    // an open vault counts as an unlock too.
    EXPECT_EQ(postedActions().count(QStringLiteral("action_93")), 2);

    // A later change of the time takes effect at the next restart.
    FetchlingAutoLock::storeDuration(DataModel::manager(), 0);
    // Storing 0 does not stop the timer already running; the new time is read when the timer is
    // next restarted.
    EXPECT_TRUE(FetchlingAutoLock::shared().isScheduled());
    const QVariant rows = DataModel::manager().getScalar(
        QStringLiteral("SELECT count(*) FROM preferences WHERE name = 'QKAutoFillAutoLockTimerDuration'"));
    // The time was stored twice in this test, 300 and then 0, and the table still holds one row
    // for it.
    EXPECT_EQ(rows.toInt(), 1);
}

TEST_F(AutoFillFlowTest, TheTimerNeverClosesTheVaultUnderAnOpenRequest)
{
    ASSERT_TRUE(unlockVault());
    FetchlingAutoLock::shared().requestBegan();
    // A time of 0 would close the vault at once, but a request has begun and holds that off until
    // it ends.
    FetchlingAutoLock::shared().reset(0);
    // Runs the event loop, so that a timer of 0 ms would have had the chance to fire.
    QTest::qWait(20);
    EXPECT_TRUE(QVAgentCipherManager::sharedManager().isDatabaseUnlocked());
    FetchlingAutoLock::shared().requestEnded();
    // Checked without running the event loop again: the overdue lock is carried out inside
    // requestEnded().
    EXPECT_FALSE(QVAgentCipherManager::sharedManager().isDatabaseUnlocked());
}

TEST_F(AutoFillFlowTest, StoringTheAutoLockTimeKeepsOneRowWithANewIdEachTime)
{
    ASSERT_TRUE(unlockVault());
    VeilDBManager& manager = DataModel::manager();
    // A new vault has no such row, and a missing row reads as 0, meaning no auto-lock time.
    EXPECT_EQ(FetchlingAutoLock::storedDuration(manager), 0u);
    const QString sql =
        QStringLiteral("SELECT id FROM preferences WHERE name = 'QKAutoFillAutoLockTimerDuration'");
    FetchlingAutoLock::storeDuration(manager, 60);
    const SQLRows first = manager.rowsFor(sql);
    FetchlingAutoLock::storeDuration(manager, 900);
    const SQLRows second = manager.rowsFor(sql);
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    // Different ids show that the old row is replaced and not updated in place. Together with the
    // row counts above, this means the old one is also removed.
    EXPECT_NE(first.at(0).at(0), second.at(0).at(0));
    EXPECT_EQ(FetchlingAutoLock::storedDuration(manager), 900u);
}

// No callback is passed, as a silent request has no user to act for. Each reason for not answering
// has its own error code.
TEST_F(AutoFillFlowTest, ASilentRequestAnswersWithoutAnyWindow)
{
    struct Case {
        const char* name;
        bool unlocked;
        QString record;
        Ending ending;
        ExtensionErrorCode code;
    };
    // The locked case uses a record that exists, so its error comes from the lock and not from the
    // search. The last case's code is a filler, since the error is compared just for cancelled
    // requests.
    const Case cases[] = {
        {"locked", false, m_login->key(), Ending::Cancel, ExtensionErrorCode::UserInteractionRequired},
        {"unknown record", true, QStringLiteral("NO-SUCH-KEY"), Ending::Cancel,
         ExtensionErrorCode::CredentialIdentityNotFound},
        {"no user and no password", true, m_empty->key(), Ending::Cancel, ExtensionErrorCode::UserCanceled},
        {"a login", true, m_login->key(), Ending::Credential, ExtensionErrorCode::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because without an auto-lock time the vault may have closed after the
        // request before.
        if (c.unlocked)
            ASSERT_TRUE(unlockVault());
        else
            lockVault();
        const auto answer = request(identityRequest(c.record));
        EXPECT_EQ(answer.ending, c.ending);
        if (c.ending == Ending::Cancel)
            EXPECT_EQ(answer.error, c.code);
        else
            EXPECT_EQ(answer.credential->password, QStringLiteral("pw-example"));
    }
}

// The record does not exist, so after the unlock an alert offers the search or a cancel. Both
// turns end as cancelled, because the picker of the search turn is cancelled too.
TEST_F(AutoFillFlowTest, AQuickTypePickNotFoundOffersTheSearchOrACancel)
{
    for (const bool search : {true, false}) {
        SCOPED_TRACE(search ? "Search Rurureru" : "Cancel");
        lockVault();
        const auto answer =
            request(identityRequest(QStringLiteral("GONE"), Request::Kind::Identity), [&](QWidget* window) {
                FetchlingViewController* fetchling = screens(window);
                Alert* alert = nullptr;
                // Connected before the password is typed, as the alert follows the unlock and its
                // signal could otherwise be missed.
                QObject::connect(fetchling, &FetchlingViewController::credentialNotFoundShown, fetchling,
                                 [&](QWidget* shown) { alert = qobject_cast<Alert*>(shown); });
                typePassword(window, QString::fromLatin1(kPassword));
                ASSERT_TRUE(QTest::qWaitFor([&] { return alert != nullptr && alert->isVisible(); }, 10000));
                EXPECT_EQ(alert->messageText(), QStringLiteral("Credential Not Found"));
                EXPECT_EQ(
                    alert->informativeText(),
                    QStringLiteral("Rurureru was unable to find an Entry matching the requested account."));
                // Button 0 leads to the search and button 1 cancels, so one test body serves both
                // turns.
                alert->buttons().at(search ? 0 : 1)->click();
                if (!search)
                    return;
                // The picker, with no services to match: every entry.
                FetchlingSelectViewController* picker = waitForPicker(window);
                ASSERT_NE(picker, nullptr);
                EXPECT_TRUE(picker->isSearchActive());
                picker->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            });
        EXPECT_EQ(answer.ending, Ending::Cancel);
        EXPECT_EQ(answer.error, ExtensionErrorCode::UserCanceled);
    }
    // Statistics: the QuickType request each time, the unlock twice when searching.
    EXPECT_EQ(postedActions().count(QStringLiteral("action_94")), 2);
    // The search turn counts two unlocks and the cancel turn one, which makes three; the request
    // itself is counted once per turn.
    EXPECT_EQ(postedActions().count(QStringLiteral("action_93")), 3);
}

// The record is named in the request, so the unlock is the one step left to the user: no picker
// appears, and the callback does nothing after the password.
TEST_F(AutoFillFlowTest, AQuickTypePickOfAKnownEntryIsDeliveredAfterTheUnlock)
{
    const auto answer =
        request(identityRequest(m_login->key(), Request::Kind::Identity),
                [](QWidget* window) { typePassword(window, QString::fromLatin1(kPassword)); });
    ASSERT_EQ(answer.ending, Ending::Credential);
    EXPECT_EQ(answer.credential->user, QStringLiteral("me@example.com"));
}

// The entry matches the website but holds nothing to fill in. Choosing it ends the request as
// cancelled and not with an empty credential.
TEST_F(AutoFillFlowTest, ChoosingAnEntryWithoutUserOrPasswordCancels)
{
    const auto answer =
        request(listRequest(QStringLiteral("https://www.example.com/login")), [](QWidget* window) {
            typePassword(window, QString::fromLatin1(kPassword));
            FetchlingSelectViewController* picker = waitForPicker(window);
            ASSERT_NE(picker, nullptr);
            int row = 0;
            // A row may have no entry, so that is tested before the name is read. The loop also
            // stops at the row count, so it ends even when no row matches.
            while (row < picker->model()->rowCount() &&
                   (!picker->model()->entryAt(row) ||
                    picker->model()->entryAt(row)->name() != QStringLiteral("Only a Website")))
                ++row;
            picker->doubleClick(picker->model()->index(row));
        });
    EXPECT_EQ(answer.ending, Ending::Cancel);
    EXPECT_EQ(answer.error, ExtensionErrorCode::UserCanceled);
}

} // namespace

} // namespace rr::test
