/*
 * Translates between lines of JSON and the request and answer types of the credential provider.
 * parse() stops at the first fault and reports it in the result; it reads the id before it checks
 * the request, so a refused request still carries the id that errorLine() takes. answerLine() and
 * errorLine() write the way back. The functions share no state.
 */
#include "platform/linux/AutoFillRequestLine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rr {

namespace {

// Accepts a plain string, which is the identifier itself, or an object with "identifier" and an
// optional "type". Any other value, an unknown type or an empty identifier gives nothing.
std::optional<CredentialServiceIdentifier> serviceFrom(const QJsonValue& value)
{
    CredentialServiceIdentifier service;
    if (value.isString()) {
        service.identifier = value.toString();
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (!object.value(QStringLiteral("identifier")).isString())
            return std::nullopt;
        service.identifier = object.value(QStringLiteral("identifier")).toString();
        // A type that is missing or not a string counts as URL, and service.type then keeps the
        // value it was constructed with.
        const QString type = object.value(QStringLiteral("type")).toString(QStringLiteral("URL"));
        if (type == QStringLiteral("domain"))
            service.type = CredentialServiceIdentifier::Type::Domain;
        else if (type != QStringLiteral("URL"))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (service.identifier.isEmpty())
        return std::nullopt;
    return service;
}

} // namespace

AutoFillRequestLine::Parsed AutoFillRequestLine::parse(const QByteArray& line)
{
    Parsed parsed;
    QJsonParseError jsonError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &jsonError);
    // Text that does not parse gives a null document, so this one test refuses broken JSON as well
    // as an array. The id stays empty in both cases.
    if (!document.isObject()) {
        parsed.error = QStringLiteral("not a JSON object");
        return parsed;
    }
    const QJsonObject object = document.object();
    const QJsonValue id = object.value(QStringLiteral("id"));
    // The id is kept as text: the number 7 comes back in the answer as "7". A missing id becomes
    // an empty string.
    parsed.id = id.isDouble() ? QString::number(id.toDouble()) : id.toString();

    using Kind = CredentialProviderRequest::Kind;
    CredentialProviderRequest request;
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == QStringLiteral("credentialList")) {
        request.kind = Kind::CredentialList;
        const QJsonValue services = object.value(QStringLiteral("services"));
        if (!services.isArray()) {
            parsed.error = QStringLiteral("\"services\" must be an array");
            return parsed;
        }
        // One bad service refuses the whole request, while an empty array is accepted.
        for (const QJsonValue& value : services.toArray()) {
            auto service = serviceFrom(value);
            if (!service) {
                parsed.error =
                    QStringLiteral("a service needs a non-empty \"identifier\" of type URL or domain");
                return parsed;
            }
            request.services.append(*service);
        }
    } else if (type == QStringLiteral("identity") || type == QStringLiteral("identityWithoutInterface")) {
        request.kind = type == QStringLiteral("identity") ? Kind::Identity : Kind::IdentityWithoutInterface;
        // An identity that is missing or not an object becomes an empty object here and is refused
        // below for its missing "recordIdentifier".
        const QJsonObject identity = object.value(QStringLiteral("identity")).toObject();
        request.identity.recordIdentifier = identity.value(QStringLiteral("recordIdentifier")).toString();
        request.identity.user = identity.value(QStringLiteral("user")).toString();
        // The service may be left out, but one that is given must be valid.
        if (identity.contains(QStringLiteral("service"))) {
            auto service = serviceFrom(identity.value(QStringLiteral("service")));
            if (!service) {
                parsed.error = QStringLiteral("the identity's \"service\" is not a service");
                return parsed;
            }
            request.identity.serviceIdentifier = *service;
        }
        if (request.identity.recordIdentifier.isEmpty()) {
            parsed.error = QStringLiteral("an identity needs a \"recordIdentifier\"");
            return parsed;
        }
    } else if (type == QStringLiteral("configuration")) {
        request.kind = Kind::Configuration;
    } else {
        parsed.error = QStringLiteral("unknown request type");
        return parsed;
    }
    // Set only once the checks have passed, so a result holds either a request or an error.
    parsed.request = request;
    return parsed;
}

QByteArray AutoFillRequestLine::answerLine(const QString& id, const CredentialProviderAnswer& answer)
{
    using Ending = CredentialProviderAnswer::Ending;
    QJsonObject object{{QStringLiteral("id"), id}};
    switch (answer.ending) {
    case Ending::Credential:
        object.insert(QStringLiteral("answer"), QStringLiteral("credential"));
        // Both members are written even when the answer holds no credential; they are then empty
        // strings.
        object.insert(QStringLiteral("user"), answer.credential ? answer.credential->user : QString());
        object.insert(QStringLiteral("password"),
                      answer.credential ? answer.credential->password : QString());
        break;
    case Ending::Cancel:
        object.insert(QStringLiteral("answer"), QStringLiteral("cancel"));
        object.insert(QStringLiteral("code"), static_cast<int>(answer.error));
        break;
    case Ending::Configured:
        object.insert(QStringLiteral("answer"), QStringLiteral("configured"));
        break;
    // An answer that was never given an ending goes out as a cancel with the Failed code, so the
    // reader needs no extra case for it.
    case Ending::None:
        object.insert(QStringLiteral("answer"), QStringLiteral("cancel"));
        object.insert(QStringLiteral("code"), static_cast<int>(ExtensionErrorCode::Failed));
        break;
    }
    // The compact form has no line breaks of its own, and JSON escapes those inside strings, so
    // the answer stays on one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray AutoFillRequestLine::errorLine(const QString& id, const QString& message)
{
    const QJsonObject object{{QStringLiteral("id"), id},
                             {QStringLiteral("answer"), QStringLiteral("error")},
                             {QStringLiteral("message"), message}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace rr
