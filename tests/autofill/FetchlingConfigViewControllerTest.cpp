/*
 * Drives the configuration screen on its own, without host or extension, over a vault with a
 * single login. Clicking Configure starts a fill that goes on after the click returns, and the
 * tests wait for its outcome: the Dismiss button or the error signal. Three spies record how the
 * screen ended, and each test checks that only the expected signal came. The system identity store
 * must be switched on or off before the click, as this decides whether the fill succeeds.
 */
#include "autofill/FetchlingConfigViewController.h"

#include "frameworks/RAViroDezad/QVAutoFillStore.h"
#include "platform/linux/CredentialIdentityStore.h"
#include "platform/ui/AlertScript.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

class FetchlingConfigViewControllerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Username, password and website together make up the one identity that the fill is
        // expected to produce.
        vault.addEntry(QStringLiteral("Mail"), nullptr,
                       {{QStringLiteral("Username"), QStringLiteral("jane")},
                        {QStringLiteral("Password"), QStringLiteral("hunter2")},
                        {QStringLiteral("Website"), QStringLiteral("https://mail.example.com")}});
        screen.show();
    }

    TestVault vault;
    FetchlingConfigViewController screen;
    // The spies take the address of the screen, so they have to be declared after it.
    QSignalSpy completed{&screen, &FetchlingConfigViewController::userCompletedConfiguration};
    QSignalSpy deferred{&screen, &FetchlingConfigViewController::userDeferredConfiguration};
    QSignalSpy failed{&screen, &FetchlingConfigViewController::errorDuringConfiguration};
};

TEST_F(FetchlingConfigViewControllerTest, FillsTheStoreThenOffersDismiss)
{
    ASSERT_TRUE(CredentialIdentityStore().setEnabled(true));
    QTest::mouseClick(screen.configureButton(), Qt::LeftButton);
    // Checked straight after the click, before events are processed again: the fill is still under
    // way, and both buttons are blocked so it cannot be started twice or deferred midway.
    EXPECT_FALSE(screen.configureButton()->isEnabled());
    EXPECT_FALSE(screen.laterButton()->isEnabled());
    EXPECT_TRUE(screen.spinner()->isVisible());

    ASSERT_TRUE(rr::test::waitUntil([&] { return screen.dismissButton()->isVisible(); }));
    EXPECT_TRUE(screen.dismissButton()->isEnabled());
    EXPECT_FALSE(screen.configureButton()->isVisible());
    EXPECT_FALSE(screen.laterButton()->isVisible());
    EXPECT_FALSE(screen.spinner()->isVisible());
    EXPECT_EQ(screen.instructionLabel()->text(),
              QStringLiteral("Rurureru is ready to AutoFill your passwords!"));
    EXPECT_EQ(screen.hintLabel()->text(), QStringLiteral("Click Dismiss to complete configuration."));
    const QList<CredentialIdentity> identities = CredentialIdentityStore().credentialIdentities();
    ASSERT_EQ(identities.size(), 1);
    EXPECT_EQ(identities[0].serviceIdentifier, QStringLiteral("https://mail.example.com"));
    // A finished fill alone does not complete the configuration; the signal waits for the click on
    // Dismiss.
    EXPECT_EQ(completed.size(), 0);

    QTest::mouseClick(screen.dismissButton(), Qt::LeftButton);
    EXPECT_EQ(completed.size(), 1);
    EXPECT_EQ(deferred.size() + failed.size(), 0);
}

TEST_F(FetchlingConfigViewControllerTest, AFailedFillShowsOneAlertThenReportsTheError)
{
    // Switched off: the store refuses to be filled.
    ASSERT_TRUE(CredentialIdentityStore().setEnabled(false));
    // Answers the alert as soon as it is shown; without a scripted answer the test would wait on
    // it.
    AlertScript script{0};
    QTest::mouseClick(screen.configureButton(), Qt::LeftButton);

    // The error signal follows the answered alert, so once it has arrived the alert can be
    // examined.
    ASSERT_TRUE(rr::test::waitUntil([&] { return failed.size() == 1; }));
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_EQ(script.shown()[0].messageText, QStringLiteral("Error: Unable to configure Rurureru AutoFill"));
    EXPECT_FALSE(script.shown()[0].informativeText.isEmpty());
    EXPECT_EQ(script.shown()[0].buttonTitles, QStringList{QStringLiteral("Dismiss")});
    EXPECT_FALSE(script.shown()[0].asSheet);
    // The screen does not return to its starting state after a failure: both buttons stay disabled
    // and Dismiss never appears.
    EXPECT_FALSE(screen.configureButton()->isEnabled());
    EXPECT_FALSE(screen.laterButton()->isEnabled());
    EXPECT_FALSE(screen.dismissButton()->isVisible());
    EXPECT_EQ(completed.size() + deferred.size(), 0);
}

TEST_F(FetchlingConfigViewControllerTest, LaterFinishesAtOnceAndLeavesTheStoreAlone)
{
    // Switched on, so that an empty store at the end shows that no fill was started, and not that
    // one was refused.
    ASSERT_TRUE(CredentialIdentityStore().setEnabled(true));
    QTest::mouseClick(screen.laterButton(), Qt::LeftButton);
    EXPECT_EQ(deferred.size(), 1);
    // Lets the store finish whatever it has queued; a fill started by mistake would then show up
    // in the check below.
    QVAutoFillStore::setupSharedStoreWithCompletion([](QVAutoFillStore* store) { store->waitUntilIdle(); });
    EXPECT_TRUE(CredentialIdentityStore().credentialIdentities().isEmpty());
    EXPECT_EQ(completed.size() + failed.size(), 0);
}

} // namespace
