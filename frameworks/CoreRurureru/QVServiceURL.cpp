/*
 * Decides which service addresses may be used, looks one up and fetches it within limits.
 * configured() takes the user default before the bundled table and passes the result through
 * isAllowed(); get() does no such check, so callers hand it a URL that has already passed.
 */
#include "frameworks/CoreRurureru/QVServiceURL.h"

#include "frameworks/CoreRurureru/CloudServerConfiguration.h"
#include "frameworks/CoreRurureru/QVBundledURLHandler.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace rr::QVServiceURL {

bool isAllowed(const QUrl& url)
{
    // A user name or password in the address rules it out, even over HTTPS.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && CloudServerConfiguration::isLoopbackHost(url.host());
}

QUrl configured(const QString& key, const UserDefaults& defaults, const QVBundledURLHandler& table)
{
    QString text = defaults.stringForKey(key);
    if (text.isEmpty())
        text = table.stringForKey(key);
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    // A refused user default ends the lookup: the table's value is not tried in its place.
    if (!isAllowed(url)) {
        QVLog(QStringLiteral("Ignoring the address under %1: only HTTPS is allowed, or HTTP to localhost")
                  .arg(key));
        return {};
    }
    return url;
}

QNetworkReply* get(QNetworkAccessManager& network, const QUrl& url, qint64 maximumBytes, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Rurureru"));
    QNetworkReply* reply = network.get(request);
    // With a limit of 1000, an answer of exactly 1000 bytes is kept and the 1001st aborts it.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maximumBytes](qint64 received, qint64) {
                         if (received > maximumBytes)
                             reply->abort();
                     });
    return reply;
}

} // namespace rr::QVServiceURL
