// The save-website offer, the 2-step code copy and the configuration screen as a request
// reaches them through the host, after the unlock.
#include "autofill/FetchlingConfigViewController.h"
#include "autofill/FetchlingCredentialCompletion.h"
#include "autofill/FetchlingSelectViewController.h"
#include "frameworks/RAViroDezad/DMStagedAutoFillDatabase.h"
#include "frameworks/RAViroDezad/DataModel.h"
#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "platform/linux/CredentialIdentityStore.h"
#include "platform/ui/AlertScript.h"
#include "platform/ui/ModalResponse.h"
#include "platform/ui/Pasteboard.h"
#include "tests/autofill/AutoFillVault.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace rr::test {

namespace {

using Request = CredentialProviderHost::Request;
using Ending = CredentialProviderHost::Answer::Ending;

// Every test starts with a locked vault holding one entry, Shop. The requested site decides which
// question comes up: a site the entry lacks leads to the save offer, and the entry's own website
// leads to the 2-step question.
class AutoFillScreensFlowTest : public AutoFillTest {
  protected:
    void SetUp() override
    {
        AutoFillTest::SetUp();
        // Kept in a member because staged() needs the entry's key after the request has ended.
        m_shop = addEntry(QStringLiteral("Shop"),
                          {{QStringLiteral("Email"), QStringLiteral("me@shop.example")},
                           {QStringLiteral("Password"), QStringLiteral("pw-shop")},
                           {QStringLiteral("Website"), QStringLiteral("https://shop.example")},
                           {QStringLiteral("2-Step Code"), QStringLiteral("JBSWY3DPEHPK3PXP")}});
        // Comes after the entry is saved, since saving needs the open vault. The request then has
        // to pass the unlock screen.
        lockVault();
        // A known text, so a test can tell whether anything was copied after this point.
        Pasteboard::general().setString(QStringLiteral("copied before"));
    }

    // Unlocks, then fills the entry of that name from the picker.
    static void chooseEntry(QWidget* window, const QString& name)
    {
        typePassword(window, QString::fromLatin1(kPassword));
        FetchlingSelectViewController* picker = waitForPicker(window);
        ASSERT_NE(picker, nullptr);
        // The selection may hold no entry, so the pointer is tested before the name.
        const auto chosen = [&] {
            return picker->selectedEntry() && picker->selectedEntry()->name() == name;
        };
        // Walks down one row at a time and stops on the named entry. The row count bounds the
        // walk, so a name that is not listed ends at the assertion below instead of looping
        // forever.
        for (int step = 0; step < picker->model()->rowCount() && !chosen(); ++step)
            picker->moveDown();
        ASSERT_TRUE(chosen());
        picker->fillButton()->click();
    }

    // Tells whether the text is staged for the Shop entry. It opens the vault for the lookup and
    // locks it again; a vault that does not open also reads as false, so a failed expectation can
    // mean either.
    bool staged(const QString& text)
    {
        if (!unlockVault())
            return false;
        const bool found = DMStagedAutoFillDatabase::containsValue(DataModel::manager(), m_shop->key(), text);
        lockVault();
        return found;
    }

    DMEntryPtr m_shop;
};

// The host signin.shop.example.net is not the entry's shop.example, so the save offer comes up.
// Having shown that one, the request does not ask the 2-step question as well: the setting stays
// undecided and the pasteboard keeps its old text.
TEST_F(AutoFillScreensFlowTest, ASavedSiteIsStagedAndTheTwoStepQuestionWaitsForTheNextRequest)
{
    // The one scripted answer accepts the save offer; the staged site below depends on it.
    AlertScript script{ModalResponse::FirstButton};
    const auto answer = request(listRequest(QStringLiteral("https://signin.shop.example.net/login?next=1")),
                                [](QWidget* window) { chooseEntry(window, QStringLiteral("Shop")); });

    ASSERT_EQ(answer.ending, Ending::Credential);
    EXPECT_EQ(answer.credential->user, QStringLiteral("me@shop.example"));
    EXPECT_EQ(answer.credential->password, QStringLiteral("pw-shop"));
    // Exactly one alert: a second would mean that the 2-step question followed in the same
    // request.
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].messageText, QStringLiteral("Save for Next Time?"));
    EXPECT_TRUE(postedActions().contains(QStringLiteral("action_95")));
    EXPECT_EQ(getAutoFillSettingCopyTOTP(FetchlingDefaults::standard()), FetchlingCopyTOTPUndecided);
    EXPECT_EQ(Pasteboard::general().string(), QStringLiteral("copied before"));
    EXPECT_TRUE(staged(QStringLiteral("https://signin.shop.example.net")));
    // Waits for the store's outstanding work, so that none of it is still running when the fixture
    // is taken down.
    QVAutoFillStore::setupSharedStoreWithCompletion([](QVAutoFillStore* store) { store->waitUntilIdle(); });
}

// The site is already on the entry, so the 2-step question is the one alert. Its second button
// accepts copying, which is stored as the setting, puts the code on the pasteboard and shows the
// countdown window.
TEST_F(AutoFillScreensFlowTest, TheTwoStepCodeIsCopiedAsTheCredentialGoesOut)
{
    AlertScript script{ModalResponse::SecondButton};
    bool countdownShown = false;
    const auto answer = request(listRequest(QStringLiteral("https://shop.example/")), [&](QWidget* window) {
        chooseEntry(window, QStringLiteral("Shop"));
        // Has to be checked inside the script, while the request is still running, because the
        // countdown is closed before the credential is delivered. The window is a top-level widget
        // of its own, not a child of the host window, so it is looked up by object name among all
        // of them.
        countdownShown = QTest::qWaitFor(
            [] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->objectName() == QLatin1String("CopyTOTP") && top->isVisible())
                        return true;
                return false;
            },
            5000);
    });

    ASSERT_EQ(answer.ending, Ending::Credential);
    EXPECT_TRUE(countdownShown);
    ASSERT_EQ(script.shown().size(), 1); // no save question: the site is on the entry
    EXPECT_EQ(script.shown()[0].messageText, QStringLiteral("Copy 2-Step Codes?"));
    // The code depends on the time of the run, so its form is checked and not its value. A failure
    // prints the length of the pasteboard text, not the text itself.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{6}$")).match(Pasteboard::general().string()).hasMatch())
        << Pasteboard::general().string().size();
    EXPECT_EQ(getAutoFillSettingCopyTOTP(FetchlingDefaults::standard()), FetchlingCopyTOTPCopy);
}

// Runs the configuration screen once for each way of leaving it and compares the ending, the
// identities left in the store and whether action_92 was recorded. Dismiss and Escape both come
// after a finished fill, so they leave the same identities and differ in ending and count.
TEST_F(AutoFillScreensFlowTest, ConfigurationFillsTheIdentityStoreUnlessFinishedLater)
{
    // Dismiss and Escape act on the screen after the fill; Later leaves without starting one.
    enum class Leave { Dismiss, Escape, Later };
    struct Case {
        const char* name;
        Leave leave;
        Ending ending;
        QStringList identities;
        bool counted;
    };
    const Case cases[] = {
        {"set up, then Dismiss",
         Leave::Dismiss,
         Ending::Configured,
         {QStringLiteral("https://shop.example")},
         true},
        // Escape cancels the request; what was filled stays.
        {"set up, then Escape",
         Leave::Escape,
         Ending::Cancel,
         {QStringLiteral("https://shop.example")},
         false},
        {"later", Leave::Later, Ending::Configured, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Switched off, which empties it; the request switches it on. A configuration leaves the
        // vault open: it is locked again as the application leaves it.
        ASSERT_TRUE(CredentialIdentityStore().setEnabled(false));
        lockVault();
        // A failed fill would wait for its alert to be answered.
        AlertScript noAlert;
        Request configuration;
        configuration.kind = Request::Kind::Configuration;
        // The cases share one message queue, so the count is taken before the request and only the
        // difference is compared.
        const int countedBefore = int(postedActions().count(QStringLiteral("action_92")));
        const auto answer = request(configuration, [&](QWidget* window) {
            typePassword(window, QString::fromLatin1(kPassword));
            FetchlingConfigViewController* screen = nullptr;
            // The screen appears only after the unlock, so the lookup is repeated until it is
            // found and visible. A failed assertion here leaves the script, not the test function.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    screen = window->findChild<FetchlingConfigViewController*>();
                    return screen && screen->isVisible();
                },
                10000));
            if (c.leave == Leave::Later) {
                screen->laterButton()->click();
                return;
            }
            screen->configureButton()->click();
            // The Dismiss button becomes visible when the fill is done, so from here on the store
            // holds the identities.
            ASSERT_TRUE(QTest::qWaitFor([&] { return screen->dismissButton()->isVisible(); }, 10000));
            if (c.leave == Leave::Escape)
                QTest::keyClick(screen->dismissButton(), Qt::Key_Escape);
            else
                screen->dismissButton()->click();
        });
        EXPECT_EQ(answer.ending, c.ending);
        EXPECT_TRUE(noAlert.shown().isEmpty());
        // Only a cancelled request carries an error to compare.
        if (c.ending == Ending::Cancel) {
            EXPECT_EQ(answer.error, ExtensionErrorCode::UserCanceled);
        }
        // Read through a new store object, so this sees what the request left behind. With one
        // website in the vault the list has one item or none, and order does not matter.
        QStringList services;
        for (const CredentialIdentity& identity : CredentialIdentityStore().credentialIdentities())
            services << identity.serviceIdentifier;
        EXPECT_EQ(services, c.identities);
        EXPECT_EQ(postedActions().count(QStringLiteral("action_92")) - countedBefore, c.counted ? 1 : 0);
    }
}

} // namespace

} // namespace rr::test
