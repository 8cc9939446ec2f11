/*
 * Covers small helpers that share no state: version comparison, cloud server settings and their
 * URLs, the dictionary form of errors, the sync status and the alert controller. The first four
 * are conversions, checked with fixed inputs and outputs. The alert tests first create an
 * AlertScript, which supplies the button press and records what was shown, so nobody has to click.
 */
#include "frameworks/CoreRurureru/CloudServerConfiguration.h"
#include "frameworks/CoreRurureru/LCSyncStatus.h"
#include "frameworks/CoreRurureru/QVAppVersion.h"
#include "frameworks/CoreRurureru/QVErrorDictionary.h"
#include "frameworks/CoreRurureru/QVMacAlertController.h"
#include "platform/ui/AlertScript.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace rr;

TEST(QVAppVersion, ComparesComponentByComponent)
{
    struct Case {
        const char* smaller;
        const char* larger;
    };
    // Components compare as numbers: 5.9 is below 5.10 because 9 < 10, though as text it would
    // sort after it. The first difference decides, so 4.3.0 is below 10. An empty string ranks
    // below 0.1.
    for (const Case& c : {Case{"4.9.9", "5.0.0"}, Case{"5.0", "5.0.1"}, Case{"5.9", "5.10"},
                          Case{"4.3.0", "10"}, Case{"", "0.1"}}) {
        const QVAppVersion a = QVAppVersion::versionWithString(QString::fromLatin1(c.smaller));
        const QVAppVersion b = QVAppVersion::versionWithString(QString::fromLatin1(c.larger));
        EXPECT_TRUE(a.isSmallerThan(b)) << c.smaller << " < " << c.larger;
        // The reverse is checked too, or a comparison that answers true for everything would pass.
        EXPECT_FALSE(b.isSmallerThan(a)) << c.larger << " !< " << c.smaller;
    }
    // Missing components count as zero, so 4.3 and 4.3.0 are equal.
    EXPECT_EQ(QVAppVersion::versionWithString("4.3"), QVAppVersion::versionWithString("4.3.0"));
    // Reading stops at the first character that does not belong to a number or dot, so "b2" is
    // dropped. With no leading number, as in "beta", the version is invalid.
    EXPECT_EQ(QVAppVersion::versionWithString("5.1b2").string(), QStringLiteral("5.1"));
    EXPECT_FALSE(QVAppVersion::versionWithString("beta").isValid());
}

TEST(CloudServerConfiguration, BuildsURLsForEachServer)
{
    // With all three flags off, both server types share one HTTPS address without a port.
    const CloudServerConfiguration production(QStringLiteral("cloud.example.org"), false, false, false);
    EXPECT_EQ(production.URLComponentsWithServerType(CloudServerConfiguration::WebServer).toString(),
              QStringLiteral("https://cloud.example.org"));
    EXPECT_EQ(production.URLComponentsWithServerType(CloudServerConfiguration::APIServer).toString(),
              QStringLiteral("https://cloud.example.org"));

    // With all three on, the host is this computer, so plain HTTP is granted, and the two servers
    // get ports of their own, 4000 and 4001.
    const CloudServerConfiguration development(QStringLiteral("localhost"), true, true, true);
    EXPECT_FALSE(development.usesHTTPS());
    EXPECT_EQ(development.URLComponentsWithServerType(CloudServerConfiguration::WebServer).toString(),
              QStringLiteral("http://localhost:4000"));
    EXPECT_EQ(development.URLComponentsWithServerType(CloudServerConfiguration::APIServer).toString(),
              QStringLiteral("http://localhost:4001"));
}

TEST(CloudServerConfiguration, PlainHTTPOnlyForThisComputer)
{
    struct Case {
        const char* host;
        bool overridesHTTPS;
        bool accepted;
    };
    for (const Case& c :
         {Case{"localhost", true, true}, Case{"127.0.0.1", true, true}, Case{"::1", true, true},
          Case{"cloud.example.org", false, true}, Case{"cloud.example.org", true, false},
          Case{"10.0.0.2", true, false}, Case{"localhost.evil.example", true, false},
          Case{"cloud.example.org/path", false, false}, Case{"user@cloud.example.org", false, false},
          Case{"cloud.example.org:8443", false, false}, Case{"", false, false}}) {
        const QVariantMap file{{CloudServerConfiguration::HostnameKey, QString::fromLatin1(c.host)},
                               {CloudServerConfiguration::HTTPSOverrideKey, c.overridesHTTPS}};
        Error error;
        const auto configuration = CloudServerConfiguration::configurationWithDictionary(file, &error);
        EXPECT_EQ(configuration.has_value(), c.accepted) << c.host;
        // The result and the error must agree: a configuration comes with a null error, and a
        // refusal sets one.
        EXPECT_EQ(error.isNull(), c.accepted) << c.host;
    }
    // The built-in settings cannot switch HTTPS off for a remote host either.
    EXPECT_TRUE(
        CloudServerConfiguration(QStringLiteral("cloud.example.org"), false, true, false).usesHTTPS());
}

TEST(CloudServerConfiguration, FlagsMustBeBooleans)
{
    // The text "YES" is not taken as true. The flag reads as false while the rest of the file is
    // still used, as the real boolean after it shows.
    const QVariantMap file{{CloudServerConfiguration::HostnameKey, QStringLiteral("localhost")},
                           {CloudServerConfiguration::UsesPort4000Key, QStringLiteral("YES")},
                           {CloudServerConfiguration::UsesSeparatePortsKey, true}};
    // The error pointer is optional, so null is passed here.
    const auto configuration = CloudServerConfiguration::configurationWithDictionary(file, nullptr);
    ASSERT_TRUE(configuration);
    EXPECT_FALSE(configuration->usesPort4000());
    EXPECT_TRUE(configuration->usesSeparatePorts());
}

TEST(QVErrorDictionary, RoundTripsAndRejectsForeignForms)
{
    // The user info carries a token so that the test can show it is left out of the dictionary.
    const Error error(QStringLiteral("QVSessionClientErrorDomain"), 401, QStringLiteral("Signed out"),
                      QStringLiteral("The password changed"),
                      {{QStringLiteral("token"), QStringLiteral("secret")}});
    const QVariantMap form = QVErrorDictionary::dictionaryForError(error);
    EXPECT_FALSE(form.contains(QStringLiteral("token"))) << "user info never reaches the settings file";
    const Error back = QVErrorDictionary::errorForDictionary(form);
    EXPECT_EQ(back.domain(), error.domain());
    EXPECT_EQ(back.code(), 401);
    EXPECT_EQ(back.localizedFailureReason(), error.localizedFailureReason());
    // Converting the restored error again gives the same dictionary, so everything stored in it
    // survives the round trip.
    EXPECT_EQ(QVErrorDictionary::dictionaryForError(back), form);

    EXPECT_TRUE(QVErrorDictionary::errorForDictionary({}).isNull());
    // A domain alone is not enough to make an error, and the result is null, just as for an empty
    // dictionary.
    EXPECT_TRUE(
        QVErrorDictionary::errorForDictionary({{QStringLiteral("domain"), QStringLiteral("x")}}).isNull());
    EXPECT_TRUE(QVErrorDictionary::dictionaryForError(Error()).isEmpty());
}

TEST(LCSyncStatus, ErrorIsStateFour)
{
    // 4 is the state that means error and 0 is ready. Unauthorized is a status of its own and does
    // not count as an error.
    const LCSyncStatus status = LCSyncStatus::statusWithState(4, QStringLiteral("Sync failed"));
    EXPECT_TRUE(status.isError());
    EXPECT_EQ(status.message(), QStringLiteral("Sync failed"));
    EXPECT_EQ(LCSyncStatus::statusReady().state(), 0);
    EXPECT_FALSE(LCSyncStatus::statusUnauthorized().isError());
}

TEST(QVMacAlertController, RunsTheChosenActionOnly)
{
    // Must exist before the alert is presented. Buttons are numbered in the order the actions are
    // added, so SecondButton is "Overwrite".
    AlertScript script{ModalResponse::SecondButton};
    int cancelled = 0, confirmed = 0;
    QVMacAlertController alert(QStringLiteral("Confirm Overwrite"),
                               QStringLiteral("This will replace your data."),
                               QStringLiteral("THIS IS DANGEROUS!"));
    alert.setType(QVMacAlertController::Critical);
    alert.addActions({QVAlertAction::actionWithTitle(QStringLiteral("Cancel"), QVAlertAction::Cancel,
                                                     [&] { ++cancelled; }),
                      QVAlertAction::actionWithTitle(QStringLiteral("Overwrite"), QVAlertAction::Destructive,
                                                     [&] { ++confirmed; })});
    alert.presentAlert();
    // No window is set, so the alert is answered before presentAlert() returns and the counts can
    // be read at once.
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 0);
    ASSERT_EQ(script.shown().size(), 1);
    const ShownAlert& shown = script.shown().first();
    EXPECT_EQ(shown.style, Alert::Style::Critical);
    EXPECT_EQ(shown.messageText, QStringLiteral("Confirm Overwrite"));
    // The third constructor text comes first, then a blank line, then the second text.
    EXPECT_EQ(shown.informativeText, QStringLiteral("THIS IS DANGEROUS!\n\nThis will replace your data."));
    EXPECT_EQ(shown.buttonTitles, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Overwrite")}));
}

TEST(QVMacAlertController, SheetAnswersLaterOnItsWindow)
{
    AlertScript script{ModalResponse::FirstButton};
    QWidget window;
    bool dismissed = false;
    QVMacAlertController alert(QStringLiteral("Did You Forget Your Password?"),
                               QStringLiteral("Use fingerprint."));
    // Having a window turns the alert into a sheet, whose action runs from the event loop and not
    // inside presentAlert().
    alert.setWindow(&window);
    alert.addAction(QVAlertAction::actionWithTitle(QStringLiteral("Try Again"), QVAlertAction::Cancel,
                                                   [&] { dismissed = true; }));
    alert.presentAlert();
    EXPECT_FALSE(dismissed) << "a sheet answers after the caller returned";
    EXPECT_TRUE(test::waitUntil([&] { return dismissed; }));
    EXPECT_TRUE(script.shown().first().asSheet);
}
