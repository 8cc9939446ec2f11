/*
 * Runs SoftwareUpdater against a loopback server that offers a feed at /feed.xml and its detached
 * signature at /feed.xml.sig. The fixture gives the delegate the server's address and stores the
 * public half of a fresh key pair in the settings, so a test can sign whatever feed it serves.
 * Each check answers through a callback with an outcome and, where a release was found, its item.
 * The tests go through newer and older builds, bad signatures, unusable feeds, absent settings and
 * skipped versions.
 */
#include "frameworks/CoreRurureru/SoftwareUpdater.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/frameworks/CoreRurureru/LoopbackHTTPServer.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace rr;
using Outcome = SoftwareUpdateCheckResult::Outcome;

namespace {

// Puts the build under test between two others. 9000 is older than every build the tests pass in,
// so taking the first item would be wrong. 99999 is the highest number, but its download is a file
// URL, so taking the highest version alone would be wrong as well.
QByteArray feedOf(const QByteArray& newestBuild)
{
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel><title>Rurureru</title>
  <item><title>Rurureru</title><version>9000</version><shortVersionString>0.9</shortVersionString>
    <enclosure url="https://downloads.example.net/rurureru_0.9_amd64.deb" length="10"/></item>
  <item><title>Rurureru</title><version>)" +
           newestBuild + R"(</version><shortVersionString>new</shortVersionString>
    <releaseNotesLink>https://rurureru.example/notes/</releaseNotesLink>
    <enclosure url="https://downloads.example.net/rurureru_new_amd64.deb" length="10"/></item>
  <item><version>99999</version><enclosure url="file:///etc/passwd"/></item>
</channel></rss>)";
}

// A new random signing pair for each instance, so a second one produces signatures that the first
// one's public key rejects.
struct KeyPair {
    KeyPair()
    {
        // sodium_init() returns 0 the first time, 1 when the library is already set up and -1 on
        // failure, so a second pair passes as well.
        EXPECT_GE(sodium_init(), 0);
        // libsodium writes raw bytes into these buffers and does not check their length, so they
        // must have their full size first.
        publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    QByteArray sign(const QByteArray& document) const
    {
        // The length output can be null because a detached signature has the fixed size
        // crypto_sign_BYTES.
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(document.constData()),
                             static_cast<unsigned long long>(document.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        // The signature travels as base64 text ending in a newline, so the updater has to accept
        // that newline.
        return signature.toBase64() + "\n";
    }
    QByteArray publicKey;
    QByteArray secretKey;
};

class FixedFeed : public SoftwareUpdaterDelegate {
  public:
    QUrl feedURL() const override { return url; }
    bool mayPerformUpdateCheck(SoftwareUpdateCheckKind kind) const override
    {
        // The switch affects scheduled checks only. A check the user asked for is let through
        // either way.
        return kind == SoftwareUpdateCheckKind::UserInitiated || scheduledChecksAllowed;
    }
    void didSkipVersion(const SoftwareUpdateItem& item) override { skipped.append(item.versionString); }
    QUrl url;
    bool scheduledChecksAllowed = true;
    QStringList skipped;
};

class SoftwareUpdaterTest : public ::testing::Test {
  protected:
    SoftwareUpdaterTest()
    {
        // This body runs after the updater member has been built, so the updater has to read the
        // address and the key when it checks, not when it is constructed.
        delegate.url = server.url(QStringLiteral("/feed.xml"));
        defaults.setObject(QString::fromLatin1(key.publicKey.toBase64()), SoftwareUpdater::PublicKeyKey);
    }

    void serve(const QByteArray& feed, const QByteArray& signature)
    {
        server.setAnswer("/feed.xml", {200, feed, {}});
        server.setAnswer("/feed.xml.sig", {200, signature, {}});
    }

    std::optional<SoftwareUpdateCheckResult>
    check(SoftwareUpdateCheckKind kind = SoftwareUpdateCheckKind::UserInitiated)
    {
        // Stays empty if no answer arrives before the wait gives up. A check that the delegate
        // refuses never answers, so such a case cannot go through this helper.
        std::optional<SoftwareUpdateCheckResult> answer;
        updater.check(kind, [&](const SoftwareUpdateCheckResult& result) { answer = result; });
        test::waitUntil([&] { return answer.has_value(); });
        return answer;
    }

    test::TemporaryHome home;
    UserDefaults defaults{home.path() + QStringLiteral("/updates.conf")};
    test::LoopbackHTTPServer server;
    KeyPair key;
    FixedFeed delegate;
    // Declared last because it uses the settings and the delegate, which therefore exist before it
    // and outlive it. 10000 is the running build that feeds are compared with.
    SoftwareUpdater updater{QStringLiteral("10000"), defaults, &delegate, nullptr};
};

} // namespace

TEST_F(SoftwareUpdaterTest, ComparesTheNewestSignedReleaseWithThisBuild)
{
    struct Case {
        QByteArray newestBuild;
        Outcome expected;
    };
    // With 10000 as the running build, 10100 is newer, 10000 is equal and 9500 is older; only the
    // first is an update.
    for (const Case& c : {Case{"10100", Outcome::UpdateAvailable}, Case{"10000", Outcome::UpToDate},
                          Case{"9500", Outcome::UpToDate}}) {
        const QByteArray feed = feedOf(c.newestBuild);
        // The signature covers the exact bytes, so the same variable is signed and served.
        serve(feed, key.sign(feed));
        const std::optional<SoftwareUpdateCheckResult> result = check();
        ASSERT_TRUE(result) << c.newestBuild.constData();
        EXPECT_EQ(result->outcome, c.expected) << c.newestBuild.constData();
        // The newest item is reported even when the outcome is UpToDate.
        ASSERT_TRUE(result->item);
        EXPECT_EQ(result->item->versionString, QString::fromLatin1(c.newestBuild))
            << "an item whose download is not a web address is never offered";
    }
    const QByteArray feed = feedOf("10100");
    serve(feed, key.sign(feed));
    const SoftwareUpdateItem item = *check()->item;
    // Shown to the user from shortVersionString, while the comparison uses the version element.
    EXPECT_EQ(item.displayVersionString, QStringLiteral("new"));
    EXPECT_EQ(item.downloadURL, QUrl(QStringLiteral("https://downloads.example.net/rurureru_new_amd64.deb")));
    EXPECT_EQ(item.releaseNotesURL, QUrl(QStringLiteral("https://rurureru.example/notes/")));
}

TEST_F(SoftwareUpdaterTest, RefusesAFeedWithoutAValidSignature)
{
    const QByteArray feed = feedOf("10100");
    const KeyPair otherKey;
    QByteArray tampered = feed;
    // Changes only the download host, and is served below with the signature of the unchanged
    // feed.
    tampered.replace("downloads.example.net", "downloads.example.org");
    struct Case {
        const char* what;
        QByteArray feed;
        test::LoopbackHTTPServer::Answer signature;
    };
    // Each case must end as BadSignature with no item. That includes the 404: a feed that arrives
    // without its signature is refused, not reported as Unreachable.
    for (const Case& c : {Case{"signed by another key", feed, {200, otherKey.sign(feed), {}}},
                          Case{"changed after signing", tampered, {200, key.sign(feed), {}}},
                          Case{"signature that is not base64", feed, {200, "not a signature", {}}},
                          Case{"no signature", feed, {404, {}, {}}}}) {
        server.setAnswer("/feed.xml", {200, c.feed, {}});
        server.setAnswer("/feed.xml.sig", c.signature);
        const std::optional<SoftwareUpdateCheckResult> result = check();
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->outcome, Outcome::BadSignature) << c.what;
        EXPECT_FALSE(result->item) << c.what;
    }
}

TEST_F(SoftwareUpdaterTest, ReportsAnUnreachableOrUnreadableFeed)
{
    const QByteArray notXML = "{\"version\": \"10100\"}";
    // Signed correctly, so the signature cannot be the reason for the refusal and the outcome has
    // to come from reading the feed.
    serve(notXML, key.sign(notXML));
    EXPECT_EQ(check()->outcome, Outcome::InvalidFeed);

    const QByteArray noItems = "<rss version=\"2.0\"><channel></channel></rss>";
    serve(noItems, key.sign(noItems));
    EXPECT_EQ(check()->outcome, Outcome::InvalidFeed);

    // Only the feed's answer is replaced. The signature left from the step before does not fit
    // this body, yet the outcome is Unreachable, so the failed status counts first.
    server.setAnswer("/feed.xml", {500, feedOf("10100"), {}});
    EXPECT_EQ(check()->outcome, Outcome::Unreachable);

    // Opening a server and closing it again yields an address where nothing listens any more.
    test::LoopbackHTTPServer closed;
    delegate.url = closed.url(QStringLiteral("/feed.xml"));
    closed.close();
    EXPECT_EQ(check()->outcome, Outcome::Unreachable);
}

TEST_F(SoftwareUpdaterTest, NothingIsFetchedUntilTheFeedAndItsKeyAreConfigured)
{
    const QUrl configured = delegate.url;
    // A missing address and a remote one over plain HTTP are treated alike, as not configured.
    for (const QUrl& url : {QUrl(), QUrl(QStringLiteral("http://updates.example.net/feed.xml"))}) {
        delegate.url = url;
        EXPECT_EQ(check()->outcome, Outcome::NotConfigured) << url.toString().toStdString();
    }
    // The address is put back first, so the missing key is the only reason left for the next
    // outcome.
    delegate.url = configured;
    defaults.removeObjectForKey(SoftwareUpdater::PublicKeyKey);
    EXPECT_EQ(check()->outcome, Outcome::NotConfigured);
    EXPECT_TRUE(server.requests().isEmpty());

    // Eight base64 characters hold at most six bytes, far fewer than crypto_sign_PUBLICKEYBYTES.
    // The updater must refuse to start and say so through the error.
    defaults.setObject(QStringLiteral("c2hvcnQ="), SoftwareUpdater::PublicKeyKey);
    Error error;
    EXPECT_FALSE(updater.startUpdater(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(updater.isStarted());
}

TEST_F(SoftwareUpdaterTest, ScheduledChecksFollowTheGateAndTheSkippedVersion)
{
    const QByteArray feed = feedOf("10100");
    serve(feed, key.sign(feed));
    const SoftwareUpdateItem item = *check()->item;
    // Tells the delegate as well as the updater, so the skipped list holds this one version.
    updater.skipVersion(item);
    EXPECT_EQ(delegate.skipped, QStringList{QStringLiteral("10100")});

    // The feed still offers 10100, but a scheduled check reports a skipped version as UpToDate.
    EXPECT_EQ(check(SoftwareUpdateCheckKind::Scheduled)->outcome, Outcome::UpToDate);
    EXPECT_EQ(check(SoftwareUpdateCheckKind::UserInitiated)->outcome, Outcome::UpdateAvailable)
        << "the user's own check still offers a skipped version";

    delegate.scheduledChecksAllowed = false;
    // Earlier checks have already made requests, so the count is compared with this value and not
    // with zero.
    const qsizetype before = server.requests().size();
    bool answered = false;
    updater.check(SoftwareUpdateCheckKind::Scheduled,
                  [&](const SoftwareUpdateCheckResult&) { answered = true; });
    // A refused check returns at once, with nothing queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
    EXPECT_EQ(server.requests().size(), before);
}
