/*
 * Runs RemoteMessageService against a loopback server to check which notice of a fetched JSON
 * document it offers, and when it offers none. Each fetch answers with one notice or nothing, and
 * marking a notice as viewed makes the next fetch move on. The settings file lies in a temporary
 * home, so viewed marks do not carry over between tests.
 */
#include "frameworks/CoreRurureru/RemoteMessageService.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/frameworks/CoreRurureru/LoopbackHTTPServer.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace rr;

namespace {
// The first entry is for another platform and must be passed over. The others cover both title
// forms, a map by language and a plain string, as well as a plain HTTP and an HTTPS link.
const QByteArray kNotices = R"({"messages": [
  {"id": "mac-only", "platforms": ["macos"], "title": {"en": "For the other one"}},
  {"id": "2026-12-outage", "platforms": ["linux", "macos"],
   "title": {"en": "Planned maintenance", "de": "Geplante Wartung"},
   "message": "Sync pauses on Sunday.", "url": "http://status.example.net/"},
  {"id": "2026-12-survey", "platforms": ["linux"], "title": "Tell us", "url": "https://survey.example.net/a"}
]})";

class RemoteMessageServiceTest : public ::testing::Test {
  protected:
    std::optional<RemoteMessage> fetch(RemoteMessageService& service)
    {
        // An empty result is a valid answer, so a separate flag tells it from no answer at all.
        bool answered = false;
        std::optional<RemoteMessage> result;
        service.fetchMessage([&](const std::optional<RemoteMessage>& message) {
            result = message;
            answered = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return answered; }));
        return result;
    }

    // The order matters: defaults builds its path from home, so home has to be constructed first.
    test::TemporaryHome home;
    UserDefaults defaults{home.path() + QStringLiteral("/notices.conf")};
    test::LoopbackHTTPServer server;
};
} // namespace

TEST_F(RemoteMessageServiceTest, AnswersEachNoticeForThisPlatformOnce)
{
    RemoteMessageService service(server.url(QStringLiteral("/notices.json")), defaults);
    server.setAnswer({200, kNotices, {}});

    const std::optional<RemoteMessage> first = fetch(service);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->identifier(), QStringLiteral("2026-12-outage"));
    EXPECT_EQ(first->title().translationForLanguageCode(QStringLiteral("de")),
              QStringLiteral("Geplante Wartung"));
    // There is no French title, so the lookup falls back to the English one.
    EXPECT_EQ(first->title().translationForLanguageCode(QStringLiteral("fr")),
              QStringLiteral("Planned maintenance"));
    EXPECT_EQ(first->message().translationForLanguageCode(QStringLiteral("en")),
              QStringLiteral("Sync pauses on Sunday."));
    EXPECT_TRUE(first->url().isEmpty()) << "a link that is not HTTPS is never offered";

    service.markViewed(*first);
    const std::optional<RemoteMessage> second = fetch(service);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->identifier(), QStringLiteral("2026-12-survey"));
    EXPECT_EQ(second->url(), QUrl(QStringLiteral("https://survey.example.net/a")));
    EXPECT_TRUE(second->message().isEmpty());

    service.markViewed(*second);
    // Both Linux notices are viewed by now, and the macOS one does not fill the gap.
    EXPECT_FALSE(fetch(service));
}

TEST_F(RemoteMessageServiceTest, NothingWithoutAnAllowedAddressOrAUsableAnswer)
{
    // Runs before any fetch from the server, so that its request list must still be empty after
    // the loop.
    for (const QUrl& url : {QUrl(), QUrl(QStringLiteral("http://notices.example.net/")),
                            QUrl(QStringLiteral("file:///tmp/notices.json"))}) {
        RemoteMessageService service(url, defaults);
        EXPECT_FALSE(fetch(service)) << url.toString().toStdString();
    }
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is fetched from an address that is not allowed";

    RemoteMessageService service(server.url(), defaults);
    // Each answer has one fault: a good body with status 500, status 200 with broken JSON, and a
    // redirect. All of them end in an empty result, not in a missing callback.
    for (const test::LoopbackHTTPServer::Answer& answer :
         {test::LoopbackHTTPServer::Answer{500, kNotices, {}},
          test::LoopbackHTTPServer::Answer{200, "{not json", {}},
          test::LoopbackHTTPServer::Answer{302, "", {{"Location", "https://elsewhere.example.net/"}}}}) {
        server.setAnswer(answer);
        EXPECT_FALSE(fetch(service)) << answer.status;
    }
}
