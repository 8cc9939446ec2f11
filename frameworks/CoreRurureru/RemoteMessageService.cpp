/*
 * Downloads a JSON answer, picks the first notice in it that fits this platform and was not
 * viewed, and keeps the list of viewed identifiers in the user defaults. Fetching does not mark a
 * notice as viewed: until markViewed is called with it, the next fetch can answer the same one
 * again.
 */
#include "frameworks/CoreRurureru/RemoteMessageService.h"

#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "frameworks/CoreRurureru/QVServiceURL.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace rr {

RemoteMessageService& RemoteMessageService::shared()
{
    static RemoteMessageService* service =
        new RemoteMessageService(QVServiceURL::configured(URLKey, UserDefaults::standardUserDefaults(),
                                                          QVBundledURLHandler::sharedHandler()),
                                 UserDefaults::standardUserDefaults());
    return *service;
}

RemoteMessageService::RemoteMessageService(QUrl url, UserDefaults& defaults)
    : m_url(std::move(url)), m_defaults(defaults), m_network(new QNetworkAccessManager(this))
{
    // With redirects left unfollowed, a 3xx answer arrives as it is and fails the test for status
    // 200 in fetchMessage.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

void RemoteMessageService::fetchMessage(Completion completion)
{
    // The completion runs from the event loop even when the address is refused at once, so it is
    // never called before fetchMessage returns. The timer is bound to this object, so a destroyed
    // service drops the call.
    const auto answer = [this, completion](const std::optional<RemoteMessage>& message) {
        if (completion)
            QTimer::singleShot(0, this, [completion, message] { completion(message); });
    };
    if (!QVServiceURL::isAllowed(m_url)) {
        answer(std::nullopt);
        return;
    }
    QNetworkReply* reply = QVServiceURL::get(*m_network, m_url, kMaximumAnswerBytes, kTimeoutMs);
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] {
        reply->deleteLater();
        // Without an HTTP answer the attribute is empty and the status becomes 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            QVLog(QStringLiteral("No remote notice: the request failed (%1)").arg(status));
            answer(std::nullopt);
            return;
        }
        answer(firstNewMessage(reply->read(kMaximumAnswerBytes)));
    });
}

std::optional<RemoteMessage> RemoteMessageService::firstNewMessage(const QByteArray& answer) const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError) {
        QVLog(QStringLiteral("No remote notice: the answer is not JSON"));
        return std::nullopt;
    }
    // Two forms are accepted: an object with a "messages" array, or a single notice as the
    // top-level object. If "messages" is present but not an array, there are no candidates.
    QJsonArray candidates = document.object().value(QStringLiteral("messages")).toArray();
    if (document.isObject() && !document.object().contains(QStringLiteral("messages")))
        candidates.append(document.object());
    for (const QJsonValue& candidate : candidates) {
        const std::optional<RemoteMessage> message = RemoteMessage::fromJson(candidate.toObject());
        if (message && message->isForPlatform(ThisPlatform) && !wasViewed(message->identifier()))
            return message;
    }
    return std::nullopt;
}

bool RemoteMessageService::wasViewed(const QString& identifier) const
{
    return m_defaults.arrayForKey(ViewedMessagesKey).contains(identifier);
}

void RemoteMessageService::markViewed(const RemoteMessage& message)
{
    QVariantList viewed = m_defaults.arrayForKey(ViewedMessagesKey);
    // An identifier already listed keeps its place, so viewing it again does not delay its
    // removal.
    if (viewed.contains(message.identifier()))
        return;
    viewed.append(message.identifier());
    // The oldest identifiers go first: with 100 remembered, the 101st pushes out the first, and
    // that notice would count as new again if it were still being served.
    while (viewed.size() > kRememberedViews)
        viewed.removeFirst();
    m_defaults.setObject(viewed, ViewedMessagesKey);
}

} // namespace rr
