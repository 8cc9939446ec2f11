/*
 * Tests the line format through which AutoFill requests arrive and answers leave, one JSON object
 * per line. Parsing gives either a typed request with its id or an error text, and the id is
 * passed back in when the answer is written, so a reply can be matched to its request.
 */
#include "platform/linux/AutoFillRequestLine.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace rr {
namespace {

using Kind = CredentialProviderRequest::Kind;

TEST(AutoFillRequestLine, RequestsOfEachKindAreRead)
{
    // Covers the loose forms a request may take: the number 7 as id becomes the text "7", a
    // service given as a bare string is taken as a URL, and an object states its own type.
    auto list = AutoFillRequestLine::parse(
        R"({"id":7,"type":"credentialList","services":["https://a.test/x",{"identifier":"b.test","type":"domain"}]})");
    ASSERT_TRUE(list.request) << list.error.toStdString();
    EXPECT_EQ(list.id, QStringLiteral("7"));
    EXPECT_EQ(list.request->kind, Kind::CredentialList);
    ASSERT_EQ(list.request->services.size(), 2);
    EXPECT_EQ(list.request->services.at(0).type, CredentialServiceIdentifier::Type::URL);
    EXPECT_EQ(list.request->services.at(1).identifier, QStringLiteral("b.test"));
    EXPECT_EQ(list.request->services.at(1).type, CredentialServiceIdentifier::Type::Domain);

    auto identity = AutoFillRequestLine::parse(
        R"({"id":"q","type":"identity","identity":{"recordIdentifier":"K1","user":"me","service":"https://a.test"}})");
    ASSERT_TRUE(identity.request);
    EXPECT_EQ(identity.request->kind, Kind::Identity);
    EXPECT_EQ(identity.request->identity.recordIdentifier, QStringLiteral("K1"));
    EXPECT_EQ(identity.request->identity.serviceIdentifier.identifier, QStringLiteral("https://a.test"));

    EXPECT_EQ(AutoFillRequestLine::parse(R"({"type":"configuration"})").request->kind, Kind::Configuration);
}

TEST(AutoFillRequestLine, LinesThatAreNoRequestSayWhy)
{
    // In order: nothing at all, not an object, no type, no services, an empty identifier, an
    // unknown service type, a service that is neither text nor object, and an identity without
    // fields.
    const char* lines[] = {
        "",
        "[1,2]",
        R"({"id":"1"})",
        R"({"type":"credentialList"})",
        R"({"type":"credentialList","services":[{"identifier":""}]})",
        R"({"type":"credentialList","services":[{"identifier":"a.test","type":"app"}]})",
        R"({"type":"credentialList","services":[42]})",
        R"({"type":"identityWithoutInterface","identity":{}})",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const auto parsed = AutoFillRequestLine::parse(line);
        EXPECT_FALSE(parsed.request);
        EXPECT_FALSE(parsed.error.isEmpty());
    }
}

TEST(AutoFillRequestLine, AnswersAreOneLineOfJsonWithTheRequestsId)
{
    CredentialProviderAnswer credential;
    credential.ending = CredentialProviderAnswer::Ending::Credential;
    // The password contains a quote and a line break. JSON has to escape both, since a raw line
    // break would cut the answer in two.
    credential.credential = PasswordCredential{QStringLiteral("me"), QStringLiteral("p\"w\nx")};
    const QByteArray line = AutoFillRequestLine::answerLine(QStringLiteral("3"), credential);
    EXPECT_FALSE(line.contains('\n'));
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), QStringLiteral("3"));
    EXPECT_EQ(object.value(QStringLiteral("password")).toString(), QStringLiteral("p\"w\nx"));

    CredentialProviderAnswer cancel;
    cancel.ending = CredentialProviderAnswer::Ending::Cancel;
    cancel.error = ExtensionErrorCode::CredentialIdentityNotFound;
    // Comparing exact text works because QJsonObject keeps its keys sorted: answer, code, id.
    EXPECT_EQ(AutoFillRequestLine::answerLine(QStringLiteral("4"), cancel),
              R"({"answer":"cancel","code":101,"id":"4"})");
}

} // namespace
} // namespace rr
