/*
 * Runs the password breach check against a scripted local server, looking both at the bytes that
 * leave and at how answers are read. The request names the first five hex digits of the password's
 * SHA-1, and the remaining 35 are matched here against the lines that come back. The fixture turns
 * the callback into a return value by waiting for it. The last test puts the check behind the
 * suggestion loader, where its warning has to come first.
 */
#include "frameworks/CoreRurureru/QVAutoCompleteSuggestionLoader.h"
#include "frameworks/CoreRurureru/QVPasswordBreachCheck.h"

#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "tests/frameworks/CoreRurureru/LoopbackHTTPServer.h"
#include "tests/frameworks/CoreRurureru/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace rr;

namespace {

const QString kPassword = QStringLiteral("P@ssw0rd");
// SHA-1 of kPassword, upper case: prefix 21BD1 and the rest.
const QByteArray kHash = "21BD12DC183F740EE76F27B78EB39C8AD972A757";

class BreachCheckTest : public ::testing::Test {
  protected:
    QVPasswordBreachCheck::Result check(const QString& password)
    {
        // The optional tells "no answer yet" from a real result. When the wait runs out, the test
        // is marked as failed and a default result is returned.
        std::optional<QVPasswordBreachCheck::Result> answer;
        breachCheck.check(password, [&](const QVPasswordBreachCheck::Result& result) { answer = result; });
        EXPECT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        return answer.value_or(QVPasswordBreachCheck::Result{});
    }

    // The server must be declared first, because the check below takes its address, with the port,
    // while being built.
    test::LoopbackHTTPServer server;
    QVPasswordBreachCheck breachCheck{server.url(QStringLiteral("/range"))};
};

} // namespace

TEST_F(BreachCheckTest, OnlyTheFiveDigitPrefixLeavesTheMachine)
{
    // Later expectations are cut out of kHash, so a wrong constant has to stop the test here.
    ASSERT_EQ(QVPasswordBreachCheck::sha1Hex(kPassword), kHash);
    // The first line belongs to another password, the second is ours without its five digits. The
    // count must come from the matching line, not from the first.
    server.setAnswer({200, "0018A45C4D1DEF81644B54AB7F969B88D65:1\r\n" + kHash.mid(5) + ":3303003\r\n", {}});
    const QVPasswordBreachCheck::Result result = check(kPassword);
    EXPECT_EQ(result.status, QVPasswordBreachCheck::Result::Found);
    EXPECT_EQ(result.count, 3303003);

    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray request = server.requests().first();
    // The fixture's address ends without a slash, and the prefix must still become a path segment
    // of its own.
    EXPECT_EQ(server.paths().first(), QByteArray("/range/21BD1"));
    EXPECT_TRUE(request.contains("Add-Padding: true"));
    // Searches the whole raw request, headers included, for the next eight digits in either case
    // and for the password itself.
    for (const QByteArray& secret : {kHash.mid(5, 8), kHash.mid(5, 8).toLower(), kPassword.toUtf8()})
        EXPECT_FALSE(request.contains(secret))
            << "the request holds more than the prefix: " << secret.constData();
}

TEST_F(BreachCheckTest, AnswersAreReadAsCountsOrFailures)
{
    struct Case {
        const char* name;
        test::LoopbackHTTPServer::Answer answer;
        QVPasswordBreachCheck::Result::Status status;
        qint64 count;
    };
    const QByteArray otherSuffix = "0018A45C4D1DEF81644B54AB7F969B88D65";
    // A count of 0 marks a padding line, so our own suffix with 0 means not found. A page without
    // range lines is a failure even with status 200, since reading it as "not found" would pass a
    // password nobody checked.
    const Case cases[] = {
        {"absent", {200, otherSuffix + ":12\n", {}}, QVPasswordBreachCheck::Result::NotFound, 0},
        {"padding line for it",
         {200, otherSuffix + ":12\r\n" + kHash.mid(5).toLower() + ":0\r\n", {}},
         QVPasswordBreachCheck::Result::NotFound,
         0},
        {"server error", {503, "busy", {}}, QVPasswordBreachCheck::Result::Failed, 0},
        {"not a range answer",
         {200, "<html>captive portal</html>", {}},
         QVPasswordBreachCheck::Result::Failed,
         0},
        {"redirect elsewhere",
         {302, "", {{"Location", "http://127.0.0.1:9/range/21BD1"}}},
         QVPasswordBreachCheck::Result::Failed,
         0},
    };
    for (const Case& c : cases) {
        server.setAnswer(c.answer);
        const QVPasswordBreachCheck::Result result = check(kPassword);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.count, c.count) << c.name;
    }
    // Five cases make five requests, so no case was answered from an earlier result for the same
    // prefix.
    EXPECT_EQ(server.requests().size(), 5) << "the redirect was not followed";
}

TEST_F(BreachCheckTest, RefusesPlainHTTPToOtherHostsAndEmptyPasswords)
{
    QVPasswordBreachCheck remote(QUrl(QStringLiteral("http://breaches.example.net/range/")));
    std::optional<QVPasswordBreachCheck::Result> answer;
    remote.check(kPassword, [&](const QVPasswordBreachCheck::Result& result) { answer = result; });
    ASSERT_TRUE(answer) << "refused at once, nothing sent";
    EXPECT_EQ(answer->status, QVPasswordBreachCheck::Result::Failed);
    EXPECT_EQ(check(QString()).status, QVPasswordBreachCheck::Result::Failed);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BreachCheckTest, PasswordSuggestionsPutTheBreachAnswerFirst)
{
    server.setAnswer({200, kHash.mid(5) + ":42\r\n", {}});
    VeilDBManager unusedVault;
    QVAutoCompleteSuggestionLoader loader(
        unusedVault, std::make_shared<QVPasswordBreachCheck>(server.url(QStringLiteral("/range/"))));
    std::optional<QList<QVCompletionResult>> results;
    const auto load = [&] {
        // Without this reset the wait would be satisfied at once by the previous list.
        results.reset();
        loader.loadDataForCompleteType(QVAutoCompleteSuggestionLoader::PasswordTyping, nullptr, kPassword,
                                       [&](const QList<QVCompletionResult>& list) { results = list; });
        EXPECT_TRUE(test::waitUntil([&] { return results.has_value(); }));
    };

    load();
    ASSERT_FALSE(results->isEmpty());
    EXPECT_FALSE(results->first().isPwnedWarning()) << "no breach check unless asked for";
    EXPECT_TRUE(server.requests().isEmpty());

    loader.setShowPwnedWarnings(true);
    load();
    // At least two results are needed, as the second one is read below.
    ASSERT_GE(results->size(), 2);
    EXPECT_EQ(results->first().type(), QVCompletionResult::BreachFound);
    EXPECT_TRUE(results->first().value().contains(QStringLiteral("42")));
    EXPECT_EQ(results->at(1).type(), QVCompletionResult::Plain) << "the weakness warnings follow";
}
