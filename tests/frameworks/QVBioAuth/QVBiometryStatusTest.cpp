/*
 * Tests fingerprint availability and verification against the fake fprintd on the private bus. The
 * shared configuration is pointed at a client connection on that bus for the length of each test,
 * and a fake with the wanted settings is started where one is needed. The tests then compare both
 * the result the code reports and the calls the fake has seen, since a reader left claimed would
 * be unusable for others.
 */
#include "frameworks/QVBioAuth/QVBiometryStatus.h"
#include "frameworks/QVBioAuth/QVBioAuthConfiguration.h"
#include "frameworks/QVBioAuth/QVFingerprintReader.h"
#include "frameworks/QVBioAuth/QVFingerprintVerification.h"
#include "tests/frameworks/QVBioAuth/FakeFprintd.h"
#include "tests/frameworks/QVBioAuth/PrivateSessionBus.h"
#include "tests/support/TestSupport.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace rr;
using namespace rr::test;
using Result = QVFingerprintVerification::Result;

namespace {

// Tests that start no fake have a bus without fprintd. A new fake may only be started when the
// pointer is empty, because the old one would otherwise still hold the connection name while the
// new one is built.
class FingerprintTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        client = PrivateSessionBus::shared().connect(QStringLiteral("fingerprint-client"));
        ASSERT_TRUE(client.isConnected());
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(client);
    }
    void TearDown() override
    {
        fake.reset();
        // The configuration is shared by the whole process, so the system bus is put back for
        // tests that follow.
        QVBioAuthConfiguration::sharedConfiguration().setFingerprintBus(QDBusConnection::systemBus());
        // The name is given up so that the next SetUp gets a new connection instead of this one.
        QDBusConnection::disconnectFromBus(QStringLiteral("fingerprint-client"));
    }
    void startFake(const FakeReaderSettings& settings = {})
    {
        fake = std::make_unique<FakeFprintd>(PrivateSessionBus::shared().address());
        fake->configure(settings);
    }
    // A reader that waits for a finger that never comes.
    void startWaitingFake()
    {
        FakeReaderSettings waiting;
        waiting.verifyResults = {};
        startFake(waiting);
    }
    // Runs one whole verification and returns its result, or Pending if the wait runs out, which
    // then fails the caller's comparison. The spy is attached before start so that no early hint
    // is lost.
    Result verify(QStringList* messages = nullptr)
    {
        QVFingerprintVerification verification(client, 5000);
        QSignalSpy hints(&verification, &QVFingerprintVerification::message);
        verification.start();
        waitUntil([&] { return verification.result() != Result::Pending; });
        for (const QList<QVariant>& hint : hints) {
            if (messages)
                messages->append(hint.at(0).toString());
        }
        return verification.result();
    }

    // QDBusConnection has no default constructor, so this begins as an unconnected placeholder
    // until SetUp assigns the real one.
    QDBusConnection client{QString()};
    std::unique_ptr<FakeFprintd> fake;
};

} // namespace

TEST_F(FingerprintTest, AvailableOnlyWithAReaderAndAnEnrolledFinger)
{
    struct Case {
        const char* name;
        bool fakeRuns, hasDevice;
        QStringList fingers;
        bool available;
        int errorCode, biometryType;
    };
    // The last two rows differ only in the fingers. With none enrolled the reader still counts as
    // present, so the biometry type is 1 although authentication is unavailable. In the first row
    // no fake runs and hasDevice is not used.
    const Case cases[] = {
        {"no fprintd", false, false, {}, false, QVFingerprintReader::biometryNotAvailable, 0},
        {"no reader", true, false, {}, false, QVFingerprintReader::biometryNotAvailable, 0},
        {"nothing enrolled", true, true, {}, false, QVFingerprintReader::biometryNotEnrolled, 1},
        {"enrolled", true, true, {QStringLiteral("left-thumb")}, true, 0, 1},
    };
    for (const Case& c : cases) {
        fake.reset();
        if (c.fakeRuns) {
            FakeReaderSettings settings;
            settings.hasDevice = c.hasDevice;
            settings.enrolledFingers = c.fingers;
            startFake(settings);
        }
        // A new Error for each row, so that the code 0 expected in the last row cannot be hidden
        // by the failure of the row before.
        Error error;
        EXPECT_EQ(QVBiometryStatus().isBiometricAuthAvailable(&error), c.available) << c.name;
        EXPECT_EQ(QVBioAuthConfiguration::sharedConfiguration().isBiometricAuthAvailable(), c.available)
            << c.name;
        EXPECT_EQ(error.code(), c.errorCode) << c.name;
        EXPECT_EQ(QVBiometryStatus().biometryType(), c.biometryType) << c.name;
        if (!c.available) {
            const QString text = QVBiometryStatus::localizedBiometryPolicyErrorMessage(error);
            EXPECT_TRUE(text.contains(QStringLiteral("fingerprint"), Qt::CaseInsensitive)) << c.name;
        }
    }
}

TEST_F(FingerprintTest, VerificationReportsTheReadersVerdictAndReleasesIt)
{
    struct Case {
        QStringList results;
        Result expected;
        int hints;
    };
    // In the third row three results arrive: the retry and the short swipe each become a hint and
    // leave the scan running, and the match decides it, giving two hints. A lost reader is Failed
    // and not NoMatch, since no finger was compared.
    const Case cases[] = {
        {{QStringLiteral("verify-match")}, Result::Match, 0},
        {{QStringLiteral("verify-no-match")}, Result::NoMatch, 0},
        {{QStringLiteral("verify-retry-scan"), QStringLiteral("verify-swipe-too-short"),
          QStringLiteral("verify-match")},
         Result::Match,
         2},
        {{QStringLiteral("verify-disconnected")}, Result::Failed, 0},
    };
    startFake();
    for (const Case& c : cases) {
        FakeReaderSettings settings;
        settings.verifyResults = c.results;
        // One fake serves all rows. Configuring it again clears the recorded calls, so the list
        // below holds this row's scan alone.
        fake->configure(settings);
        QStringList hints;
        EXPECT_EQ(verify(&hints), c.expected) << c.results.join(u',').toStdString();
        EXPECT_EQ(hints.size(), c.hints);
        // The order counts: the scan is stopped before the device is released, whatever the
        // verdict was.
        EXPECT_EQ(fake->calls(), (QStringList{QStringLiteral("Claim"), QStringLiteral("VerifyStart"),
                                              QStringLiteral("VerifyStop"), QStringLiteral("Release")}));
        EXPECT_FALSE(fake->isClaimed());
    }
}

TEST_F(FingerprintTest, ReaderInUseOrMissingFails)
{
    FakeReaderSettings refused;
    refused.claimRefused = true;
    startFake(refused);
    EXPECT_EQ(verify(), Result::Failed);
    // After a refused claim there must be no VerifyStart, and no Release either, because the
    // device was never ours.
    EXPECT_EQ(fake->calls(), QStringList{QStringLiteral("Claim")});

    // Without the service the verification ends as Failed instead of staying Pending.
    fake.reset();
    EXPECT_EQ(verify(), Result::Failed);
}

TEST_F(FingerprintTest, CancellingStopsTheScanAndForgedVerdictsAreIgnored)
{
    startWaitingFake();

    QVFingerprintVerification verification(client, 5000);
    verification.start();
    // The count is read directly after start, so Claim and VerifyStart must both have reached the
    // fake by the time start returns.
    ASSERT_EQ(fake->calls().size(), 2);

    // Another program on the bus claims a match for the reader's object: not fprintd, not believed.
    QDBusConnection forger = PrivateSessionBus::shared().connect(QStringLiteral("forger"));
    // Path, interface, member and arguments match the genuine signal, so the sender is the one
    // thing that tells them apart.
    QDBusMessage forged = QDBusMessage::createSignal(QString::fromLatin1(FakeFprintd::devicePath),
                                                     QStringLiteral("net.reactivated.Fprint.Device"),
                                                     QStringLiteral("VerifyStatus"));
    forged << QStringLiteral("verify-match") << true;
    ASSERT_TRUE(forger.send(forged));
    // The event loop has to run here, or the signal would never be delivered and Pending would
    // prove nothing.
    QTest::qWait(200);
    EXPECT_EQ(verification.result(), Result::Pending);
    QDBusConnection::disconnectFromBus(QStringLiteral("forger"));

    verification.cancel();
    // Checked without waiting: cancel has set the result and given the reader back when it
    // returns.
    EXPECT_EQ(verification.result(), Result::Cancelled);
    EXPECT_EQ(fake->calls(), (QStringList{QStringLiteral("Claim"), QStringLiteral("VerifyStart"),
                                          QStringLiteral("VerifyStop"), QStringLiteral("Release")}));
}

TEST_F(FingerprintTest, NoFingerBeforeTheTimeoutCountsAsCancelled)
{
    startWaitingFake();
    // The limit is 100 ms and the reader stays silent, so only the timeout can end this scan. The
    // 3000 ms below merely bound the test's own wait.
    QVFingerprintVerification verification(client, 100);
    verification.start();
    EXPECT_TRUE(waitUntil([&] { return verification.result() == Result::Cancelled; }, 3000));
    // A timeout must free the reader just as an explicit cancel does.
    EXPECT_FALSE(fake->isClaimed());
}
