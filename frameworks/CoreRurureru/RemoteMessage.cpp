/*
 * Builds a notice from one JSON object and is lenient about everything but the identifier: a field
 * that is missing or of the wrong type ends up empty and does not reject the notice. Title and
 * text both go through textFrom, which accepts one plain string or an object keyed by language.
 */
#include "frameworks/CoreRurureru/RemoteMessage.h"

#include <QJsonArray>

namespace rr {

namespace {
RemoteMessageText textFrom(const QJsonValue& value, int maximumLength)
{
    QMap<QString, QString> translations;
    // Codes are cut to two letters, so "en-GB" and "en" share the key "en" and the one read later
    // replaces the other. Blank texts are not stored, which lets the lookup fall back to English.
    const auto add = [&](const QString& code, const QJsonValue& text) {
        if (text.isString() && !text.toString().trimmed().isEmpty())
            translations.insert(code.left(2).toLower(), text.toString().left(maximumLength));
    };
    if (value.isString())
        add(QStringLiteral("en"), value);
    const QJsonObject byLanguage = value.toObject();
    for (auto it = byLanguage.begin(); it != byLanguage.end(); ++it)
        add(it.key(), it.value());
    return RemoteMessageText(translations);
}
} // namespace

std::optional<RemoteMessage> RemoteMessage::fromJson(const QJsonObject& object)
{
    RemoteMessage message;
    message.m_identifier = object.value(QStringLiteral("id")).toString().trimmed();
    // A number as id also ends here, because toString() yields an empty text for it.
    if (message.m_identifier.isEmpty())
        return std::nullopt;
    for (const QJsonValue& platform : object.value(QStringLiteral("platforms")).toArray()) {
        if (platform.isString())
            message.m_platforms.append(platform.toString().toLower());
    }
    message.m_title = textFrom(object.value(QStringLiteral("title")), kMaximumTitleLength);
    message.m_message = textFrom(object.value(QStringLiteral("message")), kMaximumTextLength);
    const QUrl url(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty() &&
        url.userInfo().isEmpty())
        message.m_url = url;
    return message;
}

} // namespace rr
