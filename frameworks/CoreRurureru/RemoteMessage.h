#pragma once

#include "frameworks/CoreRurureru/RemoteMessageText.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace rr {

// A notice from the maker, shown once after a login: title, text, an optional link and the
// platforms it is meant for.
class RemoteMessage {
  public:
    static constexpr int kMaximumTitleLength = 200;
    static constexpr int kMaximumTextLength = 4000;

    // Nothing when the object has no identifier. A link that is not HTTPS is dropped, so that
    // nothing else can be opened from a notice; over-long texts are cut.
    static std::optional<RemoteMessage> fromJson(const QJsonObject& object);

    const QString& identifier() const { return m_identifier; }
    const QStringList& platforms() const { return m_platforms; }
    bool isForPlatform(const QString& platform) const
    {
        return m_platforms.contains(platform, Qt::CaseInsensitive);
    }
    const RemoteMessageText& title() const { return m_title; }
    const RemoteMessageText& message() const { return m_message; }
    const QUrl& url() const { return m_url; }

  private:
    QString m_identifier;
    QStringList m_platforms;
    RemoteMessageText m_title;
    RemoteMessageText m_message;
    QUrl m_url;
};

} // namespace rr
