#pragma once

#include "cloudserver/CloudStore.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QUrl>
#include <memory>

namespace rr::cloudserver {

struct ServerSettings {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 4000;
    QString certificatePath;
    QString keyPath;
    QString databasePath;
    QString outboxPath; // sign-in link mails are written here, one file each
    QUrl linkBase;      // scheme, host and port of mailed links; this server by default
    qint64 tokenLifetimeSeconds = 3600;
    qint64 quotaBytes = 256ll << 20; // per account
};

struct Request {
    QByteArray method;
    QString path;
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct Response {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};

// The reference cloud server: HTTPS only, one request per connection, accounts and their
// sealed files in the store. It never sees a password or a sync key.
class CloudServer : public QObject {
    Q_OBJECT
  public:
    explicit CloudServer(ServerSettings settings);
    bool start(QString* error);
    quint16 port() const { return m_server.serverPort(); }

    Response handle(const Request& request);

  private:
    void accept();
    void readFrom(QSslSocket* socket);
    Response error(int status, const QString& message, bool halting = false) const;
    std::optional<qint64> authorizedAccount(const Request& request);
    Response issueSession(qint64 accountId);
    Response createAccount(const QJsonObject& body);
    Response lookUpAccount(const QJsonObject& body);
    Response challenge(const QJsonObject& body);
    Response signIn(const QJsonObject& body);
    Response sendLink(const QJsonObject& body);
    Response redeemLink(const QJsonObject& body);
    Response files(const Request& request, qint64 accountId, const QString& name);

    ServerSettings m_settings;
    CloudStore m_store;
    QSslServer m_server;
    QHash<QSslSocket*, QByteArray> m_buffers;
};

} // namespace rr::cloudserver
