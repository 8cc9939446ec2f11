#pragma once

#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace rr {

class QVBundledURLHandler;
class UserDefaults;

// Addresses of the web services the framework talks to (the breach check, remote notices).
namespace QVServiceURL {

// HTTPS to any host; plain HTTP only to this computer (a test server or a local proxy).
bool isAllowed(const QUrl& url);

// The service's address: the user default under key when set, else the help-link table's value
// of the same key. Invalid when neither gives an allowed address.
QUrl configured(const QString& key, const UserDefaults& defaults, const QVBundledURLHandler& table);

// A GET of url that gives up after timeoutMs and is aborted once the answer grows past
// maximumBytes, so that no service can make us hold more than that.
QNetworkReply* get(QNetworkAccessManager& network, const QUrl& url, qint64 maximumBytes, int timeoutMs);

} // namespace QVServiceURL

} // namespace rr
